// The proprietary binary data transfer.
#pragma once

#include "Port/CAN/can_types.h"

void vL_BDT(struct tag_CanReceive* pMsg, const CAN_BUS_SEL eBusSelect);
