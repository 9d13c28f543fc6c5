// Least forms of the proprietary configuration messages: commands are not
// acted on yet.
#include "Port/CAN/proprietary_config.h"

void v65520KovaConfigMode(struct tag_CanReceive* pMsg, const CAN_BUS_SEL eBusSelect) {
  (void)pMsg;
  (void)eBusSelect;
}

void vRotaryEncoder2_Request_ADC_Counts(struct tag_CanReceive* pMsg) { (void)pMsg; }

void h_65525_DatabaseCommand(struct tag_CanReceive* pMsg, const CAN_BUS_SEL eBusSelect) {
  (void)pMsg;
  (void)eBusSelect;
}
