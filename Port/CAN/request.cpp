#include "Port/CAN/request.h"

#include "Port/CAN/address_claim.h"
#include "Port/App/fault_messages.h"
#include "Port/System/database.h"

namespace {

constexpr U8 RQST_GLOBAL_ADDRESS = 255;

// A request that clears data is honoured only when it is meant for the
// panel: addressed to its own address or to all.
BOOL _bAddressedToPanel(const struct tag_CanReceive* pMsg) {
  const U8 u8Destination = static_cast<U8>(pMsg->u18Identifier & 0xFFu);
  if (u8Destination == RQST_GLOBAL_ADDRESS) return TRUE;
  U32 u32OurAddress = 0;
  if (!H_DATABASE_bFetchU32(NV_OUR_ADDRESS, &u32OurAddress)) return FALSE;
  return u32OurAddress == u8Destination ? TRUE : FALSE;
}

}  // namespace

void vRQST(struct tag_CanReceive* pMsg) {
  if (pMsg == nullptr) return;
  const U32 u32PGN = static_cast<U32>(pMsg->au8Data[0]) | (static_cast<U32>(pMsg->au8Data[1]) << 8) |
                     (static_cast<U32>(pMsg->au8Data[2]) << 16);
  switch (u32PGN) {
    case RQST_PGN_DM2:
      t_FaultMessages_vRequestDM2Message();
      break;
    case RQST_PGN_DM3:
      if (_bAddressedToPanel(pMsg)) t_FaultMessage_vClearAllFaults();
      break;
    case RQST_PGN_ADDRESS_CLAIMED:
      H_CLAIMADDRESS_vSendAllClaimedAddresses();
      break;
    default:
      break;  // not served, no acknowledgement
  }
}
