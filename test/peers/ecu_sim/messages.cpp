/*
 * Turns the text of one message into J1939 frames with time offsets; nothing is sent or waited for
 * here. The word before the first colon picks the message, whose fields are then split,
 * range-checked and packed into bytes, low byte first for numbers wider than a byte. Payloads too
 * long for one frame go through the broadcast transfer, which adds an announcement and numbered
 * packets. Frames gather in a local list that reaches the caller only on success, so a refused
 * text changes nothing but the reason string.
 */
#include "messages.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace ecu {

namespace {

constexpr uint32_t kRequest = 0xEA00;
constexpr uint32_t kTpCm = 0xEC00;
constexpr uint32_t kTpDt = 0xEB00;
constexpr long long kPacketGapMs = 50;

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, sep)) parts.push_back(part);
  // getline yields no empty part after a final separator, so it is added here; "80:" thus counts
  // as two fields. Empty text gives no parts at all.
  if (!text.empty() && text.back() == sep) parts.push_back("");
  return parts;
}

bool number(const std::string& text, int base, unsigned long max, unsigned long* pValue) {
  if (text.empty()) return false;
  for (char c : text) {
    if (base == 16 ? !std::isxdigit(static_cast<unsigned char>(c)) : !std::isdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  // Leading zeros count towards the ten characters. Ten hex digits can overflow a 32-bit unsigned
  // long, but strtoul then returns its largest value, which the check against max refuses.
  if (text.size() > 10) return false;
  unsigned long v = std::strtoul(text.c_str(), nullptr, base);
  if (v > max) return false;
  *pValue = v;
  return true;
}

// Appends to what pOut already holds. Empty text succeeds and adds nothing; a bad pair fails but
// leaves the pairs before it in pOut.
bool hexBytes(const std::string& text, std::vector<uint8_t>* pOut) {
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned long b = 0;
    if (!number(text.substr(i, 2), 16, 0xFF, &b)) return false;
    pOut->push_back(static_cast<uint8_t>(b));
  }
  return true;
}

// The destination shows up in the identifier only for PDU1 groups; for the others j1939_identifier
// ignores it. Data beyond eight bytes is cut off.
Frame j1939Frame(unsigned priority, uint32_t pgn, unsigned source, unsigned destination,
                 const std::vector<uint8_t>& data) {
  J1939Id id;
  id.priority = priority;
  id.pgn = pgn;
  id.source = source;
  id.destination = destination;
  Frame f;
  f.extended = true;
  f.id = j1939_identifier(id);
  f.len = static_cast<uint8_t>(data.size() > 8 ? 8 : data.size());
  for (uint8_t i = 0; i < f.len; ++i) f.data[i] = data[i];
  return f;
}

// SPN/FMI/OC into the four bytes of a trouble code (conversion method 0).
bool troubleCode(const std::string& text, std::vector<uint8_t>* pOut) {
  std::vector<std::string> p = split(text, '/');
  unsigned long spn = 0, fmi = 0, oc = 0;
  if (p.size() != 3 || !number(p[0], 10, 0x7FFFF, &spn) || !number(p[1], 10, 31, &fmi) ||
      !number(p[2], 10, 126, &oc)) {
    return false;
  }
  pOut->push_back(static_cast<uint8_t>(spn));
  pOut->push_back(static_cast<uint8_t>(spn >> 8));
  // The top three bits of the 19-bit SPN share this byte with the five-bit FMI: 520200/3/1 (SPN
  // 7F008 hex) becomes 08 F0 E3 01.
  pOut->push_back(static_cast<uint8_t>(((spn >> 16) << 5) | fmi));
  pOut->push_back(static_cast<uint8_t>(oc));
  return true;
}

}  // namespace

std::vector<Timed> bam_frames(unsigned priority, uint32_t pgn, unsigned source, const std::vector<uint8_t>& payload) {
  std::vector<Timed> out;
  // Rounds up to packets of seven bytes: 9 bytes need 2 packets, 1785 need 255, the most the
  // one-byte count and sequence number can hold. The payload must therefore not exceed 1785 bytes;
  // the callers in parse_message check this.
  const size_t packets = (payload.size() + 6) / 7;
  std::vector<uint8_t> cm = {0x20,
                             static_cast<uint8_t>(payload.size()),
                             static_cast<uint8_t>(payload.size() >> 8),
                             static_cast<uint8_t>(packets),
                             0xFF,
                             static_cast<uint8_t>(pgn),
                             static_cast<uint8_t>(pgn >> 8),
                             static_cast<uint8_t>(pgn >> 16)};
  out.push_back({0, j1939Frame(priority, kTpCm, source, 255, cm)});
  for (size_t seq = 1; seq <= packets; ++seq) {
    std::vector<uint8_t> dt = {static_cast<uint8_t>(seq)};
    // Byte 0 is the sequence number, starting at 1. The last packet is filled up with FF, which
    // the size in the announcement lets a receiver tell from data: 9 bytes leave two in packet 2,
    // followed by five FF.
    for (size_t i = 0; i < 7; ++i) {
      size_t at = (seq - 1) * 7 + i;
      dt.push_back(at < payload.size() ? payload[at] : 0xFF);
    }
    // Offsets count from the announcement, so packet 3 is due at 150 ms.
    out.push_back({static_cast<long long>(seq) * kPacketGapMs, j1939Frame(priority, kTpDt, source, 255, dt)});
  }
  return out;
}

bool parse_message(const std::string& text, std::vector<Timed>* pOut, std::string* pWhy) {
  std::vector<Timed> out;
  const size_t colon = text.find(':');
  const std::string kind = colon == std::string::npos ? text : text.substr(0, colon);
  const std::string rest = colon == std::string::npos ? "" : text.substr(colon + 1);
  unsigned long sa = 0;

  if (kind == "eec1" || kind == "et1") {
    std::vector<std::string> p = split(rest, ':');
    unsigned long value = 0;
    // The limits keep the raw values inside the J1939 range for valid data: 8031 rpm gives FAF8
    // and 210 deg C gives FA (hex). Only digits pass, so temperatures below zero are refused.
    if (p.size() != 2 || !number(p[0], 16, 0xFF, &sa) || !number(p[1], 10, kind == "eec1" ? 8031 : 210, &value)) {
      *pWhy = kind + ":SA:VALUE expected";
      return false;
    }
    // FF means "not available" in J1939, so the values not set below are reported as absent.
    std::vector<uint8_t> d(8, 0xFF);
    uint32_t pgn = 0;
    unsigned prio = 6;
    if (kind == "eec1") {
      pgn = 0xF004;
      prio = 3;
      const unsigned long raw = value * 8;  // 0.125 rpm per bit
      d[1] = 125;                          // driver's demand 0 %
      d[2] = 125;                          // actual torque 0 %
      // Low byte first: 1500 rpm is raw 12000, 2EE0 hex, sent as E0 2E.
      d[3] = static_cast<uint8_t>(raw);
      d[4] = static_cast<uint8_t>(raw >> 8);
    } else {
      pgn = 0xFEEE;
      d[0] = static_cast<uint8_t>(value + 40);  // 1 deg C per bit, offset -40
    }
    out.push_back({0, j1939Frame(prio, pgn, static_cast<unsigned>(sa), 255, d)});
  } else if (kind == "dm1" || kind == "dm2") {
    std::vector<std::string> p = split(rest, ':');
    std::vector<uint8_t> payload;
    // Exactly four digits make the two lamp bytes that must lead the payload; the trouble codes
    // are appended behind them.
    if (p.size() != 3 || !number(p[0], 16, 0xFF, &sa) || p[1].size() != 4 || !hexBytes(p[1], &payload)) {
      *pWhy = kind + ":SA:LAMPS:SPN/FMI/OC[,...] expected";
      return false;
    }
    // An empty code field, as in "dm1:00:0000:", yields no parts and gives a message with lamps
    // only. A trailing comma yields an empty code and is refused.
    for (const std::string& code : split(p[2], ',')) {
      if (!troubleCode(code, &payload)) {
        *pWhy = "trouble code " + code + " is not SPN/FMI/OC";
        return false;
      }
    }
    // With 2 lamp bytes and 4 per code, 445 codes (1782 bytes) still fit.
    if (payload.size() > 1785) {
      *pWhy = "too many trouble codes";
      return false;
    }
    const uint32_t pgn = kind == "dm1" ? 65226 : 65227;
    // One code makes 6 bytes and is padded into a single frame; two make 10 and need the transfer.
    if (payload.size() <= 8) {
      payload.resize(8, 0xFF);
      out.push_back({0, j1939Frame(6, pgn, static_cast<unsigned>(sa), 255, payload)});
    } else {
      out = bam_frames(7, pgn, static_cast<unsigned>(sa), payload);
    }
  } else if (kind == "rqst") {
    std::vector<std::string> p = split(rest, ':');
    unsigned long da = 0, pgn = 0;
    if (p.size() != 3 || !number(p[0], 16, 0xFF, &sa) || !number(p[1], 16, 0xFF, &da) ||
        !number(p[2], 10, 0x3FFFF, &pgn)) {
      *pWhy = "rqst:SA:DA:PGN expected";
      return false;
    }
    // The requested PGN travels as data, low byte first and without padding: 65226 becomes CA FE
    // 00 in a three-byte frame.
    std::vector<uint8_t> d = {static_cast<uint8_t>(pgn), static_cast<uint8_t>(pgn >> 8), static_cast<uint8_t>(pgn >> 16)};
    out.push_back({0, j1939Frame(6, kRequest, static_cast<unsigned>(sa), static_cast<unsigned>(da), d)});
  } else if (kind == "bam") {
    const size_t hash = rest.find('#');
    std::vector<std::string> p = split(rest.substr(0, hash == std::string::npos ? rest.size() : hash), ':');
    unsigned long prio = 0, pgn = 0;
    std::vector<uint8_t> payload;
    if (hash == std::string::npos || p.size() != 3 || !number(p[0], 16, 7, &prio) || !number(p[1], 16, 0x3FFFF, &pgn) ||
        !number(p[2], 16, 0xFF, &sa) || !hexBytes(rest.substr(hash + 1), &payload) || payload.size() < 9 ||
        payload.size() > 1785) {
      *pWhy = "bam:PRIO:PGN:SA#DATA with 9 to 1785 bytes expected";
      return false;
    }
    out = bam_frames(static_cast<unsigned>(prio), static_cast<uint32_t>(pgn), static_cast<unsigned>(sa), payload);
  } else {
    *pWhy = "unknown message " + kind;
    return false;
  }
  *pOut = out;
  return true;
}

}  // namespace ecu
