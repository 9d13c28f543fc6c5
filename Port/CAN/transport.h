// Transport protocol reception (broadcast announce message and its data).
#pragma once

#include "Port/CAN/can_types.h"

void vDecodeTPCM(struct tag_CanReceive* pMsg);
void vDecodeTPDT(struct tag_CanReceive* pMsg);
