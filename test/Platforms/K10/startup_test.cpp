// The start-up's version gate, slow-down setting, colour fill, signal
// thread and platform shut-down.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Platforms/K10/event_drv.h"
#include "Platforms/K10/platform.h"
#include "Platforms/K10/startup.h"
#include "Platforms/K10/timer_drv.h"
#include "test/Platforms/host/host_test_support.h"

using hosttest::ReadFile;
using hosttest::RunInFreshRoot;
using hosttest::WriteFile;

namespace {

// Checks the condition every 10 ms, 1000 times with the default limit, and once more after the
// last sleep. A limit below 10 ms gives that single check.
bool WaitFor(const std::function<bool()>& cond, int ms = 10000)
{
    for (int i = 0; i < ms / 10; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

// Joins two bytes, low byte first, into the pixel at a pixel index, not a byte index. The U8 casts
// matter where char is signed: 0xF8 would otherwise extend to a negative number and spoil the
// result.
U16 Pixel(const std::string& fb, size_t index)
{
    return (U16)((U8)fb[index * 2] | ((U8)fb[index * 2 + 1] << 8));
}

}  // namespace

TEST(StartupVersionGate, KernelBelow101OrRootfsBelow100KeepsTheApplicationOff)
{
    struct Case
    {
        U32 kernel, rootfs;
        BOOL start;
    };
    // Both minimums are inclusive, and either version being too low is enough to refuse: 101 with
    // 100 starts, 100 with 100 and 101 with 99 do not.
    const std::vector<Case> cases = {
        {101, 100, TRUE}, {100, 100, FALSE}, {101, 99, FALSE}, {0, 0, FALSE},
        {0, 100, FALSE},  {101, 0, FALSE},   {250, 300, TRUE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_bVersionsAccepted(c.kernel, c.rootfs), c.start) << c.kernel << " " << c.rootfs;
    }
}

TEST(StartupSlowMs, DecimalMillisecondsOrNothing)
{
    struct Case
    {
        const char* value;  // nullptr: unset
        U32 expected;
    };
    // Leading digits count and the rest is dropped, so "15ms" gives 15. A sign, with or without a
    // space before it, gives 0 instead of wrapping to a huge unsigned value, and so does a number
    // too large to hold.
    const std::vector<Case> cases = {
        {nullptr, 0}, {"", 0}, {"20", 20}, {"0", 0}, {"abc", 0}, {"-5", 0}, {" -5", 0}, {"15ms", 15},
        {"99999999999999999999", 0},
    };
    for (const Case& c : cases) {
        if (c.value == nullptr) {
            // Removes the value set by an earlier case; setenv cannot express an unset variable.
            unsetenv("SLOWMS");
        } else {
            setenv("SLOWMS", c.value, 1);
        }
        EXPECT_EQ(_u32ReadSlowMs(), c.expected) << (c.value ? c.value : "(unset)");
    }
    unsetenv("SLOWMS");
}

TEST(StartupLcdFill, FillsThePlainFileFramebufferPageZeroOnly)
{
    struct Case
    {
        U32 productId;
        size_t width, height;
    };
    for (const Case c : {Case{0, 320, 240}, Case{256, 800, 480}}) {
        RunInFreshRoot([&](const std::string& root) {
            std::filesystem::remove_all(root + "/sys");
            std::string id(16, '\0');
            // The product id sits in bytes 4 and 5, low byte first: 256 is stored as 0 and 1.
            id[4] = (char)(c.productId & 0xFF);
            id[5] = (char)(c.productId >> 8);
            WriteFile(root + "/sys/uid/otp/id.bin", id);
            // Comes after the id file is written, so that whatever is looked up from here on can
            // find the new id.
            _PlatformInfoReset();
            WriteFile(root + "/dev/fb0", "");
            WriteFile(root + "/dev/fb0.pan", std::to_string(c.height * 2) + "\n");

            _lcdFill(0xF800);
            std::string fb = ReadFile(root + "/dev/fb0");
            const size_t page = c.width * c.height;
            // The empty file must have grown to three pages of two bytes per pixel: 320 x 240 x 2
            // x 3 is 460800 bytes.
            ASSERT_EQ(fb.size(), page * 2 * 3);
            // Samples every 97th pixel to keep the loop short; the checks after it cover the exact
            // end of the page.
            for (size_t i = 0; i < page; i += 97) ASSERT_EQ(Pixel(fb, i), 0xF800) << i;
            EXPECT_EQ(Pixel(fb, page - 1), 0xF800);
            EXPECT_EQ(Pixel(fb, page), 0x0000);  // page 1 untouched
            EXPECT_EQ(std::stoi(ReadFile(root + "/dev/fb0.pan")), 0);  // panned back to page 0

            _lcdFill(0xFFFF);
            fb = ReadFile(root + "/dev/fb0");
            EXPECT_EQ(Pixel(fb, 0), 0xFFFF);
            EXPECT_EQ(Pixel(fb, page - 1), 0xFFFF);
            EXPECT_EQ(Pixel(fb, page), 0x0000);
        });
    }
}

TEST(StartupLcdFill, NoFramebufferDoesNothing)
{
    RunInFreshRoot([](const std::string& root) {
        // Without the dev folder the fill has nothing to open, and it must not create the file
        // itself.
        std::filesystem::remove_all(root + "/dev");
        _lcdFill(0xF800);
        EXPECT_FALSE(std::filesystem::exists(root + "/dev/fb0"));
    });
}

namespace {
// The counters are atomic because the callbacks change them while the test thread polls them.
std::atomic<int> g_ticks{0};
std::atomic<int> g_event1{0};
std::atomic<int> g_event2{0};
void Tick() { ++g_ticks; }
void OnEvent(EVENTID_T id)
{
    if (id == EVENTID_EVENT1) ++g_event1;
    if (id == EVENTID_EVENT2) ++g_event2;
}
}  // namespace

TEST(StartupSignalThread, TimersOnlyOnceInitialisedSigtermEndsTheTicks)
{
    RunInFreshRoot([](const std::string&) {
        _PlatformInfoReset();
        // Must precede the thread start: a new thread inherits its creator's signal mask, and an
        // unblocked SIGUSR1 without a handler would end the process.
        _signalsBlock();
        ASSERT_TRUE(timer_init(10));
        ASSERT_TRUE(timer_register(Tick, 10, 10));
        event_register(OnEvent);
        ASSERT_TRUE(_signalHandlerStart());

        // Before the application is initialised: no callback, no event.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(getpid(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(g_ticks.load(), 0);
        EXPECT_EQ(g_event1.load(), 0);

        m_isPanelixInitialised = TRUE;
        EXPECT_TRUE(WaitFor([] { return g_ticks.load() >= 5; }));
        kill(getpid(), SIGUSR1);
        kill(getpid(), SIGUSR2);
        // Exactly one SIGUSR1 event is expected although the signal was sent twice: the one sent
        // before initialisation is dropped, not delivered late.
        EXPECT_TRUE(WaitFor([] { return g_event1.load() == 1 && g_event2.load() == 1; }));

        EXPECT_FALSE(IsPlatformExitSignaled());
        kill(getpid(), SIGTERM);
        EXPECT_TRUE(WaitFor([] { return IsPlatformExitSignaled() != FALSE; }));
        EXPECT_EQ(GetPlatformExitCode(), 0u);
        // Lets a tick already under way finish before the count is taken. The 300 ms after that
        // would hold about 30 ticks of the 10 ms timer if the thread were still running.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int after = g_ticks.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(g_ticks.load(), after);  // the thread has ended: no more ticks
        m_isPanelixInitialised = FALSE;
        timer_deinit();
        event_register(nullptr);
    });
}

namespace {
std::vector<int> g_order;
void First() { g_order.push_back(1); }
void Second() { g_order.push_back(2); }
}  // namespace

TEST(StartupShutdown, PrintsShutdownThenRunsTheCallbacksInOrder)
{
    RunInFreshRoot([](const std::string&) {
        _PlatformInfoReset();
        ASSERT_TRUE(PlatformShutdownRegisterCallback(First));
        ASSERT_TRUE(PlatformShutdownRegisterCallback(Second));
        ::testing::internal::CaptureStdout();
        _platformDeInit();
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Shutdown..."), std::string::npos);
        // First was registered before Second, so 1 must come before 2; running them in reverse
        // would give 2, 1.
        EXPECT_EQ(g_order, (std::vector<int>{1, 2}));
        _PlatformInfoReset();
    });
}
