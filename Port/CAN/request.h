// The J1939 request handler.
#pragma once

#include "Port/CAN/can_types.h"

void vRQST(struct tag_CanReceive* pMsg);
