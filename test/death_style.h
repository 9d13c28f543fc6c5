// Death tests re-execute the test program where they can ("threadsafe"
// style). Under the user-mode emulator of the armhf build the kernel cannot
// execute the ARM program again, so there (GTEST_DEATH_TEST_STYLE=fast, set
// by the build) they only fork.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#define PANEL_THREADSAFE_DEATH_TESTS()                       \
    do {                                                     \
        if (std::getenv("GTEST_DEATH_TEST_STYLE") == nullptr) \
            GTEST_FLAG_SET(death_test_style, "threadsafe");  \
    } while (0)
