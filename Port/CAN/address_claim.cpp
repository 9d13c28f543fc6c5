/*
 * Keeps five one-byte source addresses and passes a new one to the claim sender when it differs
 * from the stored one. The setters share one helper, which narrows the argument, swaps it into its
 * atomic and calls the sender on a change. The resend function walks the same five atomics and
 * skips those still at CLAIMADDRESS_NONE. Each address is atomic by itself, but nothing ties the
 * five together as one consistent set.
 */
#include "Port/CAN/address_claim.h"

#include <atomic>

namespace {

constexpr U8 CLAIM_FUNCTION_THROTTLE = 144;
constexpr U8 CLAIM_FUNCTION_OTHER = 37;

// Set from several threads, one byte each.
std::atomic<U8> s_u8Throttle{CLAIMADDRESS_NONE};
std::atomic<U8> s_u8RegenController{CLAIMADDRESS_NONE};
std::atomic<U8> s_u8OurAddress{CLAIMADDRESS_NONE};
std::atomic<U8> s_u8ConfigAddress{CLAIMADDRESS_NONE};
std::atomic<U8> s_u8Lockout{CLAIMADDRESS_NONE};

void _vClaim(std::atomic<U8>& stored, U16 u16Address, U8 u8Function) {
  // Only the low byte counts: 0x1221 is stored as 0x21, the same as a plain 0x21.
  const U8 u8Address = static_cast<U8>(u16Address & 0xFFu);
  // The exchange stores and compares in one atomic step, so two threads setting the same new
  // address cause one sender call, not two.
  if (stored.exchange(u8Address) != u8Address) H_CLAIMADDRESS_vSendClaimAddressPGN(u8Address, u8Function, 0);
}

}  // namespace

void H_CLAIMADDRESS_vThrottle(const U16 u16Tsc1Address) { _vClaim(s_u8Throttle, u16Tsc1Address, CLAIM_FUNCTION_THROTTLE); }
void H_CLAIMADDRESS_vRegenController(const U16 u16Address) { _vClaim(s_u8RegenController, u16Address, CLAIM_FUNCTION_OTHER); }
void H_CLAIMADDRESS_vOurAddress(const U16 u16Address) { _vClaim(s_u8OurAddress, u16Address, CLAIM_FUNCTION_OTHER); }
void H_CLAIMADDRESS_vConfigAddress(const U16 u16Address) { _vClaim(s_u8ConfigAddress, u16Address, CLAIM_FUNCTION_OTHER); }
void H_CLAIMADDRESS_vLockout(const U16 u16Address) { _vClaim(s_u8Lockout, u16Address, CLAIM_FUNCTION_OTHER); }

void H_CLAIMADDRESS_vSendAllClaimedAddresses(void) {
  // Pairs each address with the function code its setter uses; a new address needs a row here as
  // well as a setter.
  const struct {
    const std::atomic<U8>* pAddress;
    U8 u8Function;
  } astClaims[] = {
      {&s_u8Throttle, CLAIM_FUNCTION_THROTTLE}, {&s_u8RegenController, CLAIM_FUNCTION_OTHER},
      {&s_u8OurAddress, CLAIM_FUNCTION_OTHER},  {&s_u8ConfigAddress, CLAIM_FUNCTION_OTHER},
      {&s_u8Lockout, CLAIM_FUNCTION_OTHER},
  };
  for (const auto& claim : astClaims) {
    // Loaded once into a local, so the value tested against CLAIMADDRESS_NONE is the value sent
    // even if a setter runs in between.
    const U8 u8Address = claim.pAddress->load();
    if (u8Address != CLAIMADDRESS_NONE) H_CLAIMADDRESS_vSendClaimAddressPGN(u8Address, claim.u8Function, 0);
  }
}

// The panel keeps a fixed address and sends no address claim.
void H_CLAIMADDRESS_vSendClaimAddressPGN(const U8 u8ClaimedAddress, const U8 u8Function, const U8 u8FunctionInstance) {
  (void)u8ClaimedAddress;
  (void)u8Function;
  (void)u8FunctionInstance;
}

U8 H_CLAIMADDRESS_u8Throttle(void) { return s_u8Throttle.load(); }
U8 H_CLAIMADDRESS_u8RegenController(void) { return s_u8RegenController.load(); }
U8 H_CLAIMADDRESS_u8OurAddress(void) { return s_u8OurAddress.load(); }
U8 H_CLAIMADDRESS_u8ConfigAddress(void) { return s_u8ConfigAddress.load(); }
U8 H_CLAIMADDRESS_u8Lockout(void) { return s_u8Lockout.load(); }
