// Least form of the transport protocol reception: announcements and data
// packets are taken and nothing is reassembled yet.
#include "Port/CAN/transport.h"

void vDecodeTPCM(struct tag_CanReceive* pMsg) { (void)pMsg; }
void vDecodeTPDT(struct tag_CanReceive* pMsg) { (void)pMsg; }
