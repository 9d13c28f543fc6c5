// Least form of the binary data transfer: requests are not answered yet.
#include "Port/CAN/binary_data_transfer.h"

void vL_BDT(struct tag_CanReceive* pMsg, const CAN_BUS_SEL eBusSelect) {
  (void)pMsg;
  (void)eBusSelect;
}
