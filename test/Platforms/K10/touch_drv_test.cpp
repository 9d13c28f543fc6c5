// The touch dispatcher, the tslib variant over a scripted sample source,
// and the five-point calibration.
#include <gtest/gtest.h>
#include <tslib.h>

#include <deque>

#include "Platforms/K10/lcd_drv.h"
#include "Platforms/K10/touch_drv.h"
#include "test/Platforms/K10/lcd_test_support.h"

using drvtest::ReadFile;
using drvtest::RunInFreshRoot;

namespace {

// A scripted touch device: each read hands out the next queued sample.
std::deque<ts_sample> gQueue;
// Read by FakeOpen, so a test must set it before touch_init. StartFakeTouch puts it back to false,
// which is why the test of a failing open does not use that helper.
bool gOpenFails = false;
// Counts the calls of FakeOpen and is not reset here. The expected values 0 and 1 therefore count
// from the start of the process that runs the test body.
int gOpens = 0;
// The fakes never dereference this handle. Only its being non-null matters, because that is how a
// successful open is told from a failed one.
struct tsdev* const kDevice = reinterpret_cast<struct tsdev*>(0x1000);

struct tsdev* FakeOpen(const char*, int)
{
    gOpens++;
    return gOpenFails ? nullptr : kDevice;
}
int FakeConfig(struct tsdev*) { return 0; }
// Follows the ts_read convention of returning the number of samples delivered, here 1 or 0. On an
// empty queue pSample is left unwritten, so a caller must look at the result before it uses the
// sample.
int FakeRead(struct tsdev*, struct ts_sample* pSample, int)
{
    if (gQueue.empty()) return 0;
    *pSample = gQueue.front();
    gQueue.pop_front();
    return 1;
}
int FakeFd(struct tsdev*) { return -1; }
int FakeClose(struct tsdev*) { return 0; }
// FakeRead fills both read slots, so samples come from the one queue whichever of the two the
// driver calls.
const TOUCH_TSLIB_CALLS_T kFakeCalls = {FakeOpen, FakeConfig, FakeRead, FakeRead, FakeFd, FakeClose};

// The value-initialisation zeroes the fields of ts_sample that are not set here, so no test
// depends on leftover stack contents.
ts_sample Sample(int x, int y, unsigned pressure)
{
    ts_sample s{};
    s.x = x;
    s.y = y;
    s.pressure = pressure;
    return s;
}

// The fake calls have to be installed before touch_init, because that is where the device is
// opened. Tests queue their samples afterwards, since this clears the queue.
void StartFakeTouch()
{
    gQueue.clear();
    gOpenFails = false;
    _touch_tslib_set_calls(&kFakeCalls);
    touch_init();
}

TEST(Touch, KeyedPanelAnswersAsWithoutTouch)
{
    RunInFreshRoot(0, [](const std::string&) {
        _touch_tslib_set_calls(&kFakeCalls);
        touch_init();
        // The fake calls are installed, yet init does not open the device. The later answers
        // therefore come from the variant without touch and not from a failed open.
        EXPECT_EQ(gOpens, 0);
        // The values differ from anything the driver would set by default, so a field it
        // overwrites can be told from one it leaves alone.
        TOUCHSTATE_T state = {7, 8, TOUCH_PRESSED};
        touch_get_state(&state);
        EXPECT_EQ(state.state, TOUCH_NONE);
        EXPECT_EQ(state.x, 7) << "only the state is set";
        EXPECT_TRUE(touch_is_calibrated());
        TOUCHCALIBRATION_T cal{};
        EXPECT_FALSE(touch_start_calibration());
        EXPECT_FALSE(touch_calibration_sample(&cal, 1, 2));
        EXPECT_FALSE(touch_calibrate(&cal));
        EXPECT_FALSE(touch_end_calibration());
    });
}

TEST(Touch, EachPollTakesOneSampleAndReleaseKeepsThePosition)
{
    RunInFreshRoot(256, [](const std::string&) {
        StartFakeTouch();
        EXPECT_EQ(gOpens, 1);
        EXPECT_FALSE(touch_is_calibrated()) << "no calibration file";
        TOUCHSTATE_T state;
        // The state was left uninitialised on purpose of the check below: with an empty queue the
        // driver itself has to fill in TOUCH_NONE.
        touch_get_state(&state);
        EXPECT_EQ(state.state, TOUCH_NONE);
        // The release sample carries position 0,0, but the expected position stays 10,20. A sample
        // without pressure changes only the state. The third poll finds the queue empty and
        // repeats the released state.
        gQueue = {Sample(10, 20, 50), Sample(0, 0, 0)};
        struct Expect {
            S32 x, y;
            TOUCHSTATUS_T state;
        };
        for (const Expect& e : {Expect{10, 20, TOUCH_PRESSED}, Expect{10, 20, TOUCH_RELEASED},
                                Expect{10, 20, TOUCH_RELEASED}}) {
            touch_get_state(&state);
            EXPECT_EQ(state.x, e.x);
            EXPECT_EQ(state.y, e.y);
            EXPECT_EQ(state.state, e.state);
        }
    });
}

TEST(Touch, DeviceThatCannotBeOpenedKeepsTheInitialState)
{
    RunInFreshRoot(256, [](const std::string&) {
        gOpenFails = true;
        _touch_tslib_set_calls(&kFakeCalls);
        testing::internal::CaptureStderr();
        touch_init();
        EXPECT_NE(testing::internal::GetCapturedStderr().find("ts_open"), std::string::npos);
        // A sample is made available although the open failed. It must still be queued at the end,
        // which shows that the driver does not read without a device.
        gQueue = {Sample(10, 20, 50)};
        TOUCHSTATE_T state = {1, 1, TOUCH_PRESSED};
        touch_get_state(&state);
        EXPECT_EQ(state.x, 0);
        EXPECT_EQ(state.y, 0);
        EXPECT_EQ(state.state, TOUCH_NONE);
        EXPECT_EQ(gQueue.size(), 1u);
    });
}

TEST(Touch, CalibrationPointIsTheMedianOfAtMost127Samples)
{
    struct Case {
        std::vector<ts_sample> touch;
        S32 x, y;
    };
    std::vector<ts_sample> longTouch;
    // x rises from 0 while y falls from 1000. Of the first 127 samples x covers 0..126 with the
    // middle value 63, and y covers 1000..874 with the middle value 937. Using all 200 would give
    // other medians.
    for (int i = 0; i < 200; i++) longTouch.push_back(Sample(i, 1000 - i, 10));
    // The two axes are sorted independently. In the second case x sorts to 10, 20, 30, 40 and the
    // middle pair gives (20 + 30) / 2 = 25, while y sorts to 5, 6, 7, 9 and (6 + 7) / 2 is cut to
    // 6. The third case has an odd count, so its middle values 2 and 5 are taken directly.
    const std::vector<Case> cases = {
        {longTouch, 63, 937},  // the first 127: 0..126
        {{Sample(30, 5, 1), Sample(10, 7, 1), Sample(40, 6, 1), Sample(20, 9, 1)}, 25, 6},
        {{Sample(3, 8, 1), Sample(1, 2, 1), Sample(2, 5, 1)}, 2, 5},
    };
    RunInFreshRoot(256, [&](const std::string&) {
        StartFakeTouch();
        TOUCHCALIBRATION_T cal{};
        EXPECT_TRUE(touch_start_calibration());
        for (size_t i = 0; i < cases.size(); i++) {
            // Assigning replaces whatever the case before left in the queue, so each touch starts
            // with its own first sample.
            gQueue.assign(cases[i].touch.begin(), cases[i].touch.end());
            // The sample without pressure ends the touch. It is not part of the median or of the
            // printed count.
            gQueue.push_back(Sample(0, 0, 0));
            testing::internal::CaptureStdout();
            // No index is passed: the driver itself moves on to the next of the five slots after
            // each point, so call i must fill slot i.
            EXPECT_TRUE(touch_calibration_sample(&cal, 100 + i, 200 + i));
            const std::string out = testing::internal::GetCapturedStdout();
            const size_t counted = std::min<size_t>(cases[i].touch.size(), 127);
            EXPECT_EQ(out, "Took " + std::to_string(counted) + " samples...\n");
            EXPECT_EQ(cal.x[i], cases[i].x) << i;
            EXPECT_EQ(cal.y[i], cases[i].y) << i;
            EXPECT_EQ(cal.xs[i], static_cast<S32>(100 + i));
            EXPECT_EQ(cal.ys[i], static_cast<S32>(200 + i));
        }
        gQueue = {Sample(5, 5, 0)};
        EXPECT_FALSE(touch_calibration_sample(&cal, 1, 1)) << "a sample without pressure is no point";
        EXPECT_FALSE(touch_calibration_sample(&cal, 1, 1)) << "no sample";

        // get_state is frozen during the calibration.
        gQueue = {Sample(9, 9, 9)};
        TOUCHSTATE_T state;
        touch_get_state(&state);
        // The sample is still queued, so the frozen call did not read the device. Once the
        // calibration ends, the same sample is delivered as a press.
        EXPECT_EQ(gQueue.size(), 1u);
        EXPECT_TRUE(touch_end_calibration());
        touch_get_state(&state);
        EXPECT_EQ(state.state, TOUCH_PRESSED);
    });
}

TEST(Touch, CalibrationFitsAnAffineMapAndWritesTheTslibFile)
{
    RunInFreshRoot(256, [](const std::string& root) {
        StartFakeTouch();
        // The screen size does not enter the fit checked below. It shows up as the last two
        // numbers of the calibration file.
        gScreenWidth = 800;
        gScreenHeight = 480;
        // Raw = 2 x screen + 100 in x, 3 x screen + 50 in y.
        TOUCHCALIBRATION_T cal{};
        // Four corners and the centre of an 800 x 480 screen. They do not lie on one line, so the
        // fit has a unique solution.
        const S32 sx[5] = {50, 750, 750, 50, 400};
        const S32 sy[5] = {50, 50, 430, 430, 240};
        for (int i = 0; i < 5; i++) {
            cal.xs[i] = sx[i];
            cal.ys[i] = sy[i];
            cal.x[i] = 2 * sx[i] + 100;
            cal.y[i] = 3 * sy[i] + 50;
        }
        const std::string file = root + "/pointercal";
        setenv("TSLIB_CALIBFILE", file.c_str(), 1);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(touch_calibrate(&cal));
        testing::internal::GetCapturedStdout();
        // screen x = (raw x - 100) / 2: a0 = -50, a1 = 0.5, a2 = 0 (16 fraction bits).
        const S32 expected[7] = {-50 * 65536, 32768, 0, static_cast<S32>(-50.0 / 3 * 65536), 0, 21845, 65536};
        // For y the inverse is (raw y - 50) / 3, so a3 is -50/3 and a5 is 1/3, which is 21845.33
        // in 16 fraction bits. The tolerance of 64 is about 0.001 in that scale and absorbs such
        // rounding.
        for (int j = 0; j < 7; j++) EXPECT_NEAR(cal.a[j], expected[j], 64) << j;
        char line[160];
        // The file order differs from the array order: within each axis the two factors come first
        // and the offset last. The line is built from the computed values, so the comparison can
        // be exact despite the tolerance above.
        snprintf(line, sizeof(line), "%d %d %d %d %d %d %d 800 480\n", cal.a[1], cal.a[2], cal.a[0], cal.a[4],
                 cal.a[5], cal.a[3], cal.a[6]);
        EXPECT_EQ(ReadFile(file), line);

        touch_end_calibration();
        EXPECT_TRUE(touch_is_calibrated()) << "the calibration file is readable now";
    });
}

TEST(Touch, CollinearPointsFailAndLeaveTheFileAlone)
{
    RunInFreshRoot(256, [](const std::string& root) {
        StartFakeTouch();
        TOUCHCALIBRATION_T cal{};
        for (int i = 0; i < 5; i++) {
            // Every raw point satisfies y = x / 2, so the points cannot determine a plane and the
            // determinant is zero.
            cal.x[i] = 100 * i;
            cal.y[i] = 50 * i;
            cal.xs[i] = 10 * i;
            cal.ys[i] = 5 * i;
        }
        const std::string file = root + "/pointercal";
        drvtest::WriteFile(file, "old");
        setenv("TSLIB_CALIBFILE", file.c_str(), 1);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(touch_calibrate(&cal));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("ts_calibrate: determinant is too small -- "), std::string::npos) << out;
        EXPECT_NE(out.find("Calibration failed."), std::string::npos) << out;
        EXPECT_EQ(ReadFile(file), "old");

        unsetenv("TSLIB_CALIBFILE");
        // The raw y values become 0, 7, 28, 63 and 112, which are no longer on a line with x. The
        // failure must now come from the unset variable and not from the determinant.
        for (int i = 0; i < 5; i++) cal.y[i] = (i * i) * 7;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(touch_calibrate(&cal));
        EXPECT_NE(testing::internal::GetCapturedStdout().find("Could not calibrate, no calibration file"),
                  std::string::npos);
    });
}

}  // namespace
