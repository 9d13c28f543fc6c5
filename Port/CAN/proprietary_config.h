// The proprietary configuration messages (65520) and the 32-bit database
// command (65525).
#pragma once

#include "Port/CAN/can_types.h"

void v65520KovaConfigMode(struct tag_CanReceive* pMsg, const CAN_BUS_SEL eBusSelect);
void vRotaryEncoder2_Request_ADC_Counts(struct tag_CanReceive* pMsg);
void h_65525_DatabaseCommand(struct tag_CanReceive* pMsg, const CAN_BUS_SEL eBusSelect);
