// J1939 identifiers and the candump text notation of frames.
#pragma once

#include <cstdint>
#include <string>

namespace ecu {

// One classic CAN frame as the simulator handles it.
struct Frame {
  uint32_t id = 0;      // 11 or 29 bits, no flags
  bool extended = false;
  bool remote = false;
  uint8_t len = 0;
  uint8_t data[8] = {0};
};

// The fields of a 29-bit J1939 identifier:
//   bits 26-28 priority, bit 25 extended data page, bit 24 data page,
//   bits 16-23 PDU format (PF), bits 8-15 PDU specific (PS), bits 0-7 source.
// PF below 240 (PDU1): PS is the destination and not part of the parameter
// group number; PF 240 and above (PDU2): PS is the group extension.
struct J1939Id {
  unsigned priority = 6;
  uint32_t pgn = 0;         // 18 bits; for PDU1 its low byte is 0
  unsigned destination = 255;  // PDU1 only (255 = global)
  unsigned source = 0;
};

uint32_t j1939_identifier(const J1939Id& fields);
J1939Id j1939_fields(uint32_t identifier);

// "<id-hex>#<data-hex>" (candump): 3 hex digits standard, more extended;
// "<id>#R" a remote frame. FALSE for text that is no frame.
bool parse_candump(const std::string& text, Frame* pFrame);
// "1CFEEE00#1122334455667788" (upper case; 8 digits extended, 3 standard).
std::string format_candump(const Frame& frame);

// "PRIO:PGN:SA[:DA]#DATA" (numbers in hex) into a J1939 frame.
bool parse_j1939(const std::string& text, Frame* pFrame);

}  // namespace ecu
