// Helpers of the fault list and DM tests: the panel root of the test
// program, the database entries the list reads, a capture of the frames
// queued for the engine bus, and a fixture that starts every test from an
// empty list and an empty data folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platforms/K10/platform_types.h"
#include "Port/App/dm_transmit.h"
#include "Port/App/fault_messages.h"
#include "Port/CAN/can_types.h"
#include "Port/System/database.h"

namespace faulttest
{

constexpr U8 kOurAddress = 0x80;
constexpr U32 kHours = 12345;
constexpr U32 kEpoch = 1700000000;

// The folder of the fault file under the test program's panel root.
std::string DataDir();
std::string FaultFile();
void FreshDataDir();

// Database entries: Set writes value (valid, never lapses) whatever held
// the entry before; Invalidate makes it lapsed.
void Set(DBINDEX index, U32 value);
void Invalidate(DBINDEX index);
bool Fetch(DBINDEX index, U32* value);

// One frame queued for the engine bus.
struct Frame
{
    U32 pgn;       // identifier bits 8-25
    U8 priority;   // identifier bits 26-28
    U8 source;     // identifier bits 0-7
    std::vector<U8> data;
};

// Takes every frame queued since the last call.
std::vector<Frame> Drain();

// One pass of the fault task; the frames it queued.
std::vector<Frame> Pass();

class FaultFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Slots used by a fault with that code, or nullptr.
    static const FAULTMESSAGESS* Find(U32 spn, U8 fmi, FAULTSOURCE source, U8 sa = 0xFF);
    static int FindSlot(U32 spn, U8 fmi, FAULTSOURCE source, U8 sa = 0xFF);
};

}  // namespace faulttest
