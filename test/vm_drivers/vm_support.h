// Helpers of the driver tests that run inside the test guest of
// scripts/vm-test, against the kernel's own interfaces (vcan, vfb, i2c-stub,
// uinput). Outside the guest (no PANEL_VM=1) every such test skips.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace vmtest {

inline bool InGuest()
{
    const char* p = std::getenv("PANEL_VM");
    return p != nullptr && std::strcmp(p, "1") == 0;
}

// Waits (generously: the guest is emulated) until pred holds.
template <typename P>
bool WaitFor(P pred, int seconds = 20)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

}  // namespace vmtest

// Skips the test unless it runs in the guest with the panel's own paths
// (no PANEL_ROOT: the drivers take the kernel's devices).
#define VM_ONLY()                                                                  \
    do {                                                                           \
        if (!vmtest::InGuest()) GTEST_SKIP() << "runs in the test guest only";     \
        unsetenv("PANEL_ROOT");                                                    \
    } while (0)
