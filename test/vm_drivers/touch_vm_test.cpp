// The touch driver reading a touch screen through tslib and the kernel's
// input layer: the test makes a touch screen with uinput (an evdev device
// with absolute x, y, pressure and the touch key) and touches it; tslib
// (the machine's /etc/ts.conf: input, pressure threshold, de-jitter, linear)
// turns the events into samples, with a calibration file that moves every
// point by (100, 50). The tslib variant is driven directly: the guest has
// no identity file that would make it the touch panel for the dispatcher.
#include <fcntl.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Platforms/K10/touch_drv.h"
#include "test/vm_drivers/vm_support.h"

namespace {

class TouchScreen
{
public:
    bool create()
    {
        m_fd = open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0) return false;
        bool ok = ioctl(m_fd, UI_SET_EVBIT, EV_SYN) == 0 && ioctl(m_fd, UI_SET_EVBIT, EV_KEY) == 0 &&
                  ioctl(m_fd, UI_SET_KEYBIT, BTN_TOUCH) == 0 && ioctl(m_fd, UI_SET_EVBIT, EV_ABS) == 0 &&
                  ioctl(m_fd, UI_SET_PROPBIT, INPUT_PROP_DIRECT) == 0;
        const struct {
            U16 code;
            S32 max;
        } axes[] = {{ABS_X, 4095}, {ABS_Y, 4095}, {ABS_PRESSURE, 255}};
        for (const auto& axis : axes) {
            struct uinput_abs_setup abs;
            std::memset(&abs, 0, sizeof(abs));
            abs.code = axis.code;
            abs.absinfo.minimum = 0;
            abs.absinfo.maximum = axis.max;
            ok = ok && ioctl(m_fd, UI_SET_ABSBIT, axis.code) == 0 && ioctl(m_fd, UI_ABS_SETUP, &abs) == 0;
        }
        struct uinput_setup setup;
        std::memset(&setup, 0, sizeof(setup));
        setup.id.bustype = BUS_VIRTUAL;
        setup.id.vendor = 0x1;
        setup.id.product = 0x1;
        std::snprintf(setup.name, sizeof(setup.name), "panel test touch screen");
        ok = ok && ioctl(m_fd, UI_DEV_SETUP, &setup) == 0 && ioctl(m_fd, UI_DEV_CREATE) == 0;
        if (!ok) return false;
        // Its evdev node: /sys/devices/virtual/input/<sysname>/eventN.
        char sysname[64] = {0};
        if (ioctl(m_fd, UI_GET_SYSNAME(sizeof(sysname)), sysname) < 0) return false;
        const std::string dir = std::string("/sys/devices/virtual/input/") + sysname;
        return vmtest::WaitFor([&] {
            for (int n = 0; n < 64; n++) {
                const std::string node = "/dev/input/event" + std::to_string(n);
                if (access((dir + "/event" + std::to_string(n)).c_str(), F_OK) == 0 && access(node.c_str(), R_OK) == 0) {
                    m_node = node;
                    return true;
                }
            }
            return false;
        });
    }
    ~TouchScreen()
    {
        if (m_fd >= 0) {
            ioctl(m_fd, UI_DEV_DESTROY);
            close(m_fd);
        }
    }
    const std::string& node() const { return m_node; }
    void press(S32 x, S32 y)
    {
        emit(EV_ABS, ABS_X, x);
        emit(EV_ABS, ABS_Y, y);
        emit(EV_ABS, ABS_PRESSURE, 120);
        emit(EV_KEY, BTN_TOUCH, 1);
        emit(EV_SYN, SYN_REPORT, 0);
    }
    void release()
    {
        emit(EV_ABS, ABS_PRESSURE, 0);
        emit(EV_KEY, BTN_TOUCH, 0);
        emit(EV_SYN, SYN_REPORT, 0);
    }

private:
    void emit(U16 type, U16 code, S32 value)
    {
        struct input_event ev;
        std::memset(&ev, 0, sizeof(ev));
        ev.type = type;
        ev.code = code;
        ev.value = value;
        if (write(m_fd, &ev, sizeof(ev)) != static_cast<ssize_t>(sizeof(ev))) ADD_FAILURE() << "uinput write";
    }
    int m_fd = -1;
    std::string m_node;
};

TEST(VmTouch, TslibReadsTheTouchScreenOneSamplePerPoll)
{
    VM_ONLY();
    if (access("/dev/uinput", F_OK) != 0) GTEST_SKIP() << "no uinput in this guest";
    TouchScreen screen;
    ASSERT_TRUE(screen.create());

    // tslib's calibration file: x' = x + 100, y' = y + 50 (16 fraction bits).
    char dir[] = "/tmp/vm-touch-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string calib = std::string(dir) + "/pointercal";
    FILE* pFile = std::fopen(calib.c_str(), "w");
    ASSERT_NE(pFile, nullptr);
    std::fprintf(pFile, "65536 0 6553600 0 65536 3276800 65536 800 480\n");
    std::fclose(pFile);
    setenv("TSLIB_CALIBFILE", calib.c_str(), 1);
    setenv("TSLIB_TSDEVICE", screen.node().c_str(), 1);

    touch_init_tslib();
    EXPECT_TRUE(touch_is_calibrated_tslib());
    TOUCHSTATE_T st;
    touch_get_state_tslib(&st);
    EXPECT_EQ(st.state, TOUCH_NONE) << "nothing touched yet";

    // A press and its release both waiting: two polls report them in turn.
    screen.press(300, 200);
    screen.release();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(vmtest::WaitFor([&] {
        touch_get_state_tslib(&st);
        return st.state != TOUCH_NONE;
    }));
    EXPECT_EQ(st.state, TOUCH_PRESSED);
    EXPECT_EQ(st.x, 400);
    EXPECT_EQ(st.y, 250);
    touch_get_state_tslib(&st);
    EXPECT_EQ(st.state, TOUCH_RELEASED);
    EXPECT_EQ(st.x, 400) << "the release keeps the position";
    EXPECT_EQ(st.y, 250);
    touch_get_state_tslib(&st);
    EXPECT_EQ(st.state, TOUCH_RELEASED) << "no new sample: the last state again";

    // A second touch elsewhere: no averaging with the first one.
    screen.press(700, 100);
    ASSERT_TRUE(vmtest::WaitFor([&] {
        touch_get_state_tslib(&st);
        return st.state == TOUCH_PRESSED;
    }));
    EXPECT_EQ(st.x, 800);
    EXPECT_EQ(st.y, 150);
    screen.release();
    ASSERT_TRUE(vmtest::WaitFor([&] {
        touch_get_state_tslib(&st);
        return st.state == TOUCH_RELEASED;
    }));
    EXPECT_EQ(st.x, 800);
    touch_deinit_tslib();
    unlink(calib.c_str());
    rmdir(dir);
}

}  // namespace
