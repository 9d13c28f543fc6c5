// The source addresses the panel uses on the engine bus. Each setter keeps
// the low byte of its argument; the panel sends no address claim, so the
// claim sender does nothing.
#pragma once

#include "Platforms/K10/platform_types.h"

#define CLAIMADDRESS_NONE 254

// Throttle (TSC1) address; claimed with function 144.
void H_CLAIMADDRESS_vThrottle(const U16 u16Tsc1Address);
// Regeneration-controller, own, configuration and lockout addresses;
// claimed with function 37.
void H_CLAIMADDRESS_vRegenController(const U16 u16Address);
void H_CLAIMADDRESS_vOurAddress(const U16 u16Address);
void H_CLAIMADDRESS_vConfigAddress(const U16 u16Address);
void H_CLAIMADDRESS_vLockout(const U16 u16Address);

// Calls the claim sender for every stored address other than 254.
void H_CLAIMADDRESS_vSendAllClaimedAddresses(void);
// Sends nothing.
void H_CLAIMADDRESS_vSendClaimAddressPGN(const U8 u8ClaimedAddress, const U8 u8Function, const U8 u8FunctionInstance);

// The stored addresses (254 until set), for diagnosis.
U8 H_CLAIMADDRESS_u8Throttle(void);
U8 H_CLAIMADDRESS_u8RegenController(void);
U8 H_CLAIMADDRESS_u8OurAddress(void);
U8 H_CLAIMADDRESS_u8ConfigAddress(void);
U8 H_CLAIMADDRESS_u8Lockout(void);
