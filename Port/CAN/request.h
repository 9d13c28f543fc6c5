// The J1939 request handler: DM2 (65227) has the fault task send the
// previously active faults, DM3 (65228) clears the fault list when the
// request is addressed to the panel or to all (255), and the address-claimed
// request (60928) has every claimed address sent. Other groups are ignored.
#pragma once

#include "Port/CAN/can_types.h"

#define RQST_PGN_DM2 65227u
#define RQST_PGN_DM3 65228u
#define RQST_PGN_ADDRESS_CLAIMED 60928u

void vRQST(struct tag_CanReceive* pMsg);
