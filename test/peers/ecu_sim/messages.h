// Engine-controller messages for scripts: a few broadcast values, trouble
// codes (DM1/DM2, as a single frame or as a broadcast announce transfer),
// requests, and any payload sent through the broadcast transport.
//
//   eec1:SA:RPM                 EEC1 (61444), engine speed in rpm
//   et1:SA:DEGC                 ET1 (65262), coolant temperature in deg C
//   dm1:SA:LAMPS:CODE[,CODE]    DM1 (65226); LAMPS four hex digits (lamp
//   dm2:SA:LAMPS:CODE[,CODE]    status byte, flash byte), CODE SPN/FMI/OC
//                               in decimal; more than one code goes as BAM
//   rqst:SA:DA:PGN              request (59904) for PGN (decimal) to DA
//   bam:PRIO:PGN:SA#DATA        DATA (hex, 9 to 1785 bytes) through TP.CM
//                               BAM (60416 to 255) and TP.DT (60160 to 255)
//
// Numbers are hexadecimal where the J1939 notation is (SA, DA, PRIO, PGN of
// bam), decimal for physical values and trouble codes. The packets of a
// transfer follow its announcement 50 ms apart.
#pragma once

#include <string>
#include <vector>

#include "j1939.h"

namespace ecu {

struct Timed {
  long long offsetMs;  // after the line's own time
  Frame frame;
};

// TRUE when the text is one of the forms above (then *pOut holds its
// frames); FALSE for text that is not, with a reason in *pWhy.
bool parse_message(const std::string& text, std::vector<Timed>* pOut, std::string* pWhy);

// The frames of a broadcast announce transfer of a payload.
std::vector<Timed> bam_frames(unsigned priority, uint32_t pgn, unsigned source, const std::vector<uint8_t>& payload);

}  // namespace ecu
