// Linked into every unit-test program: pins the time zone to UTC and tells
// the tests where the build and the sources are, unless the caller's
// environment says otherwise.
#include <cstdlib>
#include <ctime>

namespace {
struct TestEnvironment {
    TestEnvironment() {
        setenv("TZ", "UTC", 1);
        tzset();
        setenv("PANEL_BUILD_DIR", PANEL_TEST_BUILD_DIR, 0);
        setenv("PANEL_SOURCE_DIR", PANEL_TEST_SOURCE_DIR, 0);
#ifdef PANEL_TEST_EMULATED
        // The armhf build runs under the user-mode emulator: the programs
        // of this build cannot be started from a test there.
        setenv("PANEL_EMULATED", "1", 1);
#endif
    }
};
const TestEnvironment s_testEnvironment;
}  // namespace
