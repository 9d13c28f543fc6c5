// Test support of the display, key, buzzer, touch and EEPROM drivers: runs
// a test body in a child process with a fresh PANEL_ROOT, so that the
// drivers' file statics and the cached platform facts start new each time.
#pragma once

#include <gtest/gtest.h>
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

namespace drvtest {

inline void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    chmod(path.c_str(), mode);
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

// Runs body(root) in a forked child whose PANEL_ROOT is a fresh directory
// holding the identity of productId; the test fails when the child does.
template <typename F>
void RunInFreshRoot(U32 productId, F&& body)
{
    char tmpl[] = "/tmp/panel-drv-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string fresh = tmpl;
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("PANEL_ROOT", fresh.c_str(), 1);
        unsetenv("PRODUCT_ID");
        unsetenv("TSLIB_TSDEVICE");
        unsetenv("TSLIB_CALIBFILE");
        // The root is read once per process: one taken earlier in this
        // process stays, so the driver files are cleared there.
        const std::string root = host_root();
        if (root != fresh) {
            for (const char* sub : {"/dev", "/sys", "/usr/sbin", "/app"}) std::filesystem::remove_all(root + sub);
        }
        WriteIdentity(root, productId);
        _PlatformInfoReset();
        body(root);
        fflush(stdout);
        fflush(stderr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::filesystem::remove_all(fresh);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "child test failed (see its output above)";
}

}  // namespace drvtest
