/*
 * Converts J1939 identifiers between their 29-bit form and their fields, and frames between the
 * binary form and two text notations. Both text parsers use the same hex helpers, fill a local
 * frame and copy it out only once the whole text has proved valid, so a refused text leaves the
 * caller's frame untouched. The J1939 parser has its identifier packed from fields, while the
 * candump parser takes it as written.
 */
#include "j1939.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace ecu {

uint32_t j1939_identifier(const J1939Id& f) {
  uint32_t pgn = f.pgn & 0x3FFFF;
  uint32_t pf = (pgn >> 8) & 0xFF;
  // PDU1: the low byte of the PGN gives way to the destination, so priority 6, PGN EA00,
  // destination 21 and source F9 (hex) give 18EA21F9. For PF 240 and above the destination is
  // ignored.
  if (pf < 240) pgn = (pgn & 0x3FF00) | (f.destination & 0xFF);
  return ((f.priority & 7u) << 26) | (pgn << 8) | (f.source & 0xFF);
}

J1939Id j1939_fields(uint32_t identifier) {
  J1939Id f;
  f.priority = (identifier >> 26) & 7;
  f.source = identifier & 0xFF;
  uint32_t pgn = (identifier >> 8) & 0x3FFFF;
  uint32_t pf = (pgn >> 8) & 0xFF;
  if (pf < 240) {
    f.destination = pgn & 0xFF;
    pgn &= 0x3FF00;
  } else {
    f.destination = 255;
  }
  f.pgn = pgn;
  return f;
}

namespace {
bool parseHex(const std::string& text, uint32_t* pValue) {
  // Eight digits fill 32 bits exactly. The digit check keeps out the signs, blanks and "0x" that
  // strtoul would accept.
  if (text.empty() || text.size() > 8) return false;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  *pValue = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
  return true;
}

bool parseData(const std::string& text, Frame* pFrame) {
  std::string hex;
  for (char c : text) {
    if (c == '.') continue;  // candump allows dots between bytes
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    hex += c;
  }
  // An odd count would leave half a byte, and 16 digits are the eight bytes of a frame. Empty text
  // is valid and gives length 0.
  if (hex.size() % 2 != 0 || hex.size() > 16) return false;
  pFrame->len = static_cast<uint8_t>(hex.size() / 2);
  for (uint8_t i = 0; i < pFrame->len; ++i) {
    pFrame->data[i] = static_cast<uint8_t>(std::strtoul(hex.substr(i * 2, 2).c_str(), nullptr, 16));
  }
  return true;
}
}  // namespace

bool parse_candump(const std::string& text, Frame* pFrame) {
  size_t hash = text.find('#');
  if (hash == std::string::npos) return false;
  Frame frame;
  std::string idText = text.substr(0, hash);
  uint32_t id = 0;
  if (!parseHex(idText, &id)) return false;
  // The digit count decides, not the value: 7FF is standard, 000007FF is extended.
  frame.extended = idText.size() > 3;
  if ((frame.extended && id > 0x1FFFFFFF) || (!frame.extended && id > 0x7FF)) return false;
  frame.id = id;
  std::string dataText = text.substr(hash + 1);
  if (dataText == "R" || dataText == "r") {
    frame.remote = true;
  } else if (!parseData(dataText, &frame)) {
    return false;
  }
  *pFrame = frame;
  return true;
}

std::string format_candump(const Frame& frame) {
  char buf[64];
  int n = frame.extended ? std::snprintf(buf, sizeof(buf), "%08X#", frame.id & 0x1FFFFFFF)
                         : std::snprintf(buf, sizeof(buf), "%03X#", frame.id & 0x7FF);
  std::string out(buf, static_cast<size_t>(n));
  if (frame.remote) return out + "R";
  for (uint8_t i = 0; i < frame.len && i < 8; ++i) {
    std::snprintf(buf, sizeof(buf), "%02X", frame.data[i]);
    out += buf;
  }
  return out;
}

bool parse_j1939(const std::string& text, Frame* pFrame) {
  size_t hash = text.find('#');
  if (hash == std::string::npos) return false;
  std::vector<uint32_t> fields;
  std::string head = text.substr(0, hash);
  size_t start = 0;
  // The <= lets a trailing colon produce an empty last part, which parseHex refuses.
  while (start <= head.size()) {
    size_t colon = head.find(':', start);
    std::string part = head.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    uint32_t value = 0;
    if (!parseHex(part, &value)) return false;
    fields.push_back(value);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (fields.size() < 3 || fields.size() > 4) return false;
  J1939Id f;
  // Oversized fields are cut to their width, not refused: source 1FF becomes FF.
  f.priority = fields[0] & 7;
  f.pgn = fields[1] & 0x3FFFF;
  f.source = fields[2] & 0xFF;
  if (fields.size() == 4) f.destination = fields[3] & 0xFF;
  Frame frame;
  frame.extended = true;
  frame.id = j1939_identifier(f);
  if (!parseData(text.substr(hash + 1), &frame)) return false;
  *pFrame = frame;
  return true;
}

}  // namespace ecu
