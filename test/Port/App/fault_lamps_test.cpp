// The lamp requests of the fault task's pass, and the red request that goes
// with the last stop-class fault.
#include <gtest/gtest.h>

#include <vector>

#include "test/Port/App/fault_test_util.h"

namespace
{

using faulttest::FaultFixture;
using faulttest::Fetch;
using faulttest::Pass;

struct Lamp
{
    bool valid;
    U32 value;
    U8 ttl;
};

Lamp Read(DBINDEX index)
{
    Lamp l{};
    l.valid = Fetch(index, &l.value);
    l.ttl = H_DATABASE_u8FetchTTL(index);
    return l;
}

class FaultLamps : public FaultFixture
{
};

TEST_F(FaultLamps, HighestActiveCodeSetsItsLamp)
{
    struct Case
    {
        std::vector<U8> activeLamps;
        bool amberWritten;
        U32 amber;
        U32 red;  // 0 also when the pass writes red off
        U8 redTtl;
    };
    const Case cases[] = {
        {{}, true, 0, 0, 2},
        {{1}, true, 1, 0, 2},
        {{2, 1}, true, 2, 0, 2},
        {{3}, true, 3, 0, 2},
        {{4}, false, 0, 1, 255},
        {{5, 3}, false, 0, 2, 255},
        {{6, 4, 1}, false, 0, 3, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lamps " << c.activeLamps.size() << " highest red " << c.red);
        t_FaultMessage_vClearAllFaults();
        faulttest::Invalidate(AMBER_LAMP_REQUESTED_MODE);
        faulttest::Invalidate(RED_LAMP_REQUESTED_MODE);
        for (size_t i = 0; i < c.activeLamps.size(); ++i) {
            // External reports: no DM1 transport for the panel's own codes.
            t_FaultMessage_vUpdateExternalFault(0, 100 + static_cast<U32>(i), 1, 1, 25, c.activeLamps[i], TRUE, FALSE);
        }
        (void)Pass();
        const Lamp amber = Read(AMBER_LAMP_REQUESTED_MODE);
        const Lamp red = Read(RED_LAMP_REQUESTED_MODE);
        EXPECT_EQ(amber.valid, c.amberWritten);
        if (c.amberWritten) {
            EXPECT_EQ(amber.value, c.amber);
            EXPECT_EQ(amber.ttl, c.activeLamps.empty() ? 2 : 5);
        }
        EXPECT_TRUE(red.valid);
        EXPECT_EQ(red.value, c.red);
        EXPECT_EQ(red.ttl, c.redTtl);
    }
}

TEST_F(FaultLamps, RedRequestGoesWithTheLastStopClassFault)
{
    // The engine reports a stop fault and a warning; the stop fault ends.
    t_FaultMessage_vUpdateExternalFault(0, 110, 0, 1, 25, 6, TRUE, FALSE);
    t_FaultMessage_vUpdateInternalFault(520203, 2, 1, TRUE);
    (void)Pass();
    ASSERT_EQ(Read(RED_LAMP_REQUESTED_MODE).value, 3u);
    t_FaultMessage_vUpdateExternalFault(0, 0, 0, 0, 25, 0, TRUE, FALSE);  // the engine's faults are gone
    (void)Pass();
    const Lamp red = Read(RED_LAMP_REQUESTED_MODE);
    EXPECT_TRUE(red.valid);
    EXPECT_EQ(red.value, 0u);
    EXPECT_EQ(Read(AMBER_LAMP_REQUESTED_MODE).value, 1u);
}

TEST_F(FaultLamps, NoActiveFaultTurnsBothOff)
{
    t_FaultMessage_vUpdateInternalFault(5272, 11, 6, TRUE);
    (void)Pass();
    ASSERT_EQ(Read(RED_LAMP_REQUESTED_MODE).value, 3u);
    t_FaultMessage_vClearActiveFaults();
    (void)Pass();
    EXPECT_EQ(Read(RED_LAMP_REQUESTED_MODE).value, 0u);
    EXPECT_EQ(Read(AMBER_LAMP_REQUESTED_MODE).value, 0u);
    EXPECT_EQ(Read(AMBER_LAMP_REQUESTED_MODE).ttl, 2);
}

}  // namespace
