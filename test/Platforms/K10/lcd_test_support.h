// Test support of the display, key, buzzer, touch and EEPROM drivers: runs
// a test body in a child process with a fresh PANEL_ROOT, so that the
// drivers' file statics and the cached platform facts start new each time.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Platforms/K10/platform.h"
#include "Platforms/host/host.h"
#include "support/fresh_root.h"

namespace drvtest {

using paneltest::ReadFile;
using paneltest::SpawnChild;
using paneltest::WriteFile;

// The identity file with the product id in word 1 (little-endian).
inline void WriteIdentity(const std::string& root, U32 productId)
{
    std::string id(16, '\0');
    id[0] = 0x34;
    id[1] = 0x12;
    for (int i = 0; i < 4; i++) id[4 + i] = static_cast<char>((productId >> (8 * i)) & 0xFF);
    WriteFile(root + "/sys/uid/otp/id.bin", id);
}

// The sysfs files of the key lines and the PWM channels as the panel has
// them once exported, and a boot environment tool printing bootLevel (or
// nothing when it is empty).
inline void MakePanelTree(const std::string& root, const std::string& bootLevel = "")
{
    WriteFile(root + "/sys/class/gpio/export", "");
    for (int line : {68, 69, 71, 99, 70}) {
        const std::string dir = root + "/sys/class/gpio/gpio" + std::to_string(line);
        WriteFile(dir + "/value", "1\n");
        WriteFile(dir + "/direction", "out\n");
    }
    WriteFile(root + "/sys/class/pwm/pwmchip0/export", "");
    for (int channel : {0, 1, 4}) {
        const std::string dir = root + "/sys/class/pwm/pwmchip0/pwm" + std::to_string(channel);
        WriteFile(dir + "/period", "680000\n");
        WriteFile(dir + "/enable", "1\n");
        WriteFile(dir + "/duty_cycle", "0\n");
    }
    WriteFile(root + "/usr/sbin/fw_printenv",
              bootLevel.empty() ? "#!/bin/sh\nexit 0\n" : "#!/bin/sh\necho " + bootLevel + "\n", 0755);
    std::filesystem::create_directories(root + "/dev");
}

inline std::string Pwm(const std::string& root, int channel)
{
    return ReadFile(root + "/sys/class/pwm/pwmchip0/pwm" + std::to_string(channel) + "/duty_cycle");
}

// Runs fn in a child and returns its wait status, with what it wrote to
// standard output and standard error.
template <typename F>
int RunChild(F&& fn, std::string* pOut, std::string* pErr)
{
    char outName[] = "/tmp/panel-drv-out-XXXXXX";
    char errName[] = "/tmp/panel-drv-err-XXXXXX";
    const int outFd = mkstemp(outName);
    const int errFd = mkstemp(errName);
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = SpawnChild();
    if (pid == 0) {
        dup2(outFd, 1);
        dup2(errFd, 2);
        fn();
        fflush(stdout);
        _exit(0);
    }
    int status = -1;
    if (pid > 0) waitpid(pid, &status, 0);
    close(outFd);
    close(errFd);
    *pOut = ReadFile(outName);
    *pErr = ReadFile(errName);
    unlink(outName);
    unlink(errName);
    return status;
}

// Expects fn to stop the program with an assertion naming text.
template <typename F>
void ExpectAssertion(F&& fn, const std::string& text)
{
    std::string out, err;
    const int status = RunChild(fn, &out, &err);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << "status " << status;
    EXPECT_NE(err.find("Assertion `" + text + "' failed."), std::string::npos) << err;
}

// Points PANEL_ROOT at root and makes it the panel's tree for productId.
inline std::string EnterRoot(const std::string& fresh, U32 productId)
{
    setenv("PANEL_ROOT", fresh.c_str(), 1);
    unsetenv("PRODUCT_ID");
    unsetenv("TSLIB_TSDEVICE");
    unsetenv("TSLIB_CALIBFILE");
    // The root is read once per process: one taken earlier in this process
    // stays, so the driver files are cleared there.
    const std::string root = host_root();
    if (root != fresh) {
        for (const char* sub : {"/dev", "/sys", "/usr/sbin", "/app"}) std::filesystem::remove_all(root + sub);
    }
    WriteIdentity(root, productId);
    _PlatformInfoReset();
    return root;
}

// Runs body(root) with PANEL_ROOT a fresh directory holding the identity of
// productId, in a child process so that the drivers' file statics start
// new; the test fails when the child does. Under qemu-arm a child cannot
// start threads or commands, so there the body runs in the test's own
// process (CTest runs every test in a process of its own).
template <typename F>
void RunInFreshRoot(U32 productId, F&& body)
{
#if defined(__arm__)
    char tmpl[] = "/tmp/panel-drv-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string fresh = tmpl;
    body(EnterRoot(fresh, productId));
    std::filesystem::remove_all(fresh);
#else
    paneltest::RunInChildWithDir("panel-drv-",
                                 [&](const std::string& fresh) { body(EnterRoot(fresh, productId)); });
#endif
}

}  // namespace drvtest
