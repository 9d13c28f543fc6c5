// The command runner: the host table, what each row does under the root,
// and that nothing outside the program's own processes and files is touched.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Platforms/host/host.h"
#include "test/Platforms/host/host_test_support.h"

using hosttest::ReadFile;
using hosttest::RunInChild;
using hosttest::RunInFreshRoot;
using hosttest::WriteFile;

namespace {

// Reads up to end of file and leaves the stream open, because the caller still needs host_pclose
// to get the command's status. A command that prints nothing gives an empty string.
std::string ReadAll(FILE* f)
{
    std::string out;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    return out;
}

// A process that is not ours to touch: /bin/sleep under another name.
pid_t StartDecoy(const std::string& program, const char* argv0)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // argv0 replaces only the command line's first word, while the kernel takes the process
        // name from the file that is run. A decoy that must match by process name therefore needs
        // a copy of the program under that name. The argument 60 lets it sleep for a minute,
        // longer than the test needs it.
        execl(program.c_str(), argv0, "60", static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit skips the exit handlers and the buffered output that
        // the child inherited from the test process.
        _exit(127);
    }
    return pid;
}

// The order matters: kill with signal 0 also succeeds on a child that has ended but was not
// reaped, so waitpid has to look first. It works for children of the calling process, and further
// calls after the child was reaped still return false.
bool Alive(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;  // ended (and reaped)
    return kill(pid, 0) == 0;
}

// The wait blocks until the child has really ended, so no zombie of the decoy is left behind.
void StopDecoy(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Checks about every 10 ms, so the default of 10000 allows 1000 rounds. The last check after the
// loop catches a condition that became true during the final sleep, and it is also the only check
// when ms is below 10.
bool WaitFor(const std::function<bool()>& cond, int ms = 10000)
{
    for (int i = 0; i < ms / 10; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

}  // namespace

TEST(HostRunner, CommandsOutsideTheTableAreRefusedAndRunNothing)
{
    RunInFreshRoot([](const std::string& root) {
        const std::string mark = root + "/marker";
        // Several entries append a second command to one that is accepted on its own, such as the
        // standby echo or the ifdown. Others change a path, an option or a process name. The match
        // must therefore cover the whole text and not just its beginning.
        const std::vector<std::string> refused = {
            "touch " + mark,
            "sync; touch " + mark,
            "sync && touch " + mark,
            "echo 1 > " + mark,
            "echo standby > /sys/power/state; touch " + mark,
            "echo mem > /sys/power/../power/state",
            "echo 1 > /etc/passwd",
            "cp -r /app/data /media",
            "cp /app/data/x /media/$(touch " + mark + ")",
            "tail -100 /app/data/messages > /tmp/x; touch " + mark,
            "tail -n 100 /app/data/messages > /tmp/x",
            "killall sshd",
            "killall -9 gauge",
            "ifdown eth0; touch " + mark,
            "reboot now",
            "fw_printenv -n `touch " + mark + "`",
            "fw_setenv lcd_backlight_level 1;touch",
            "#/bin/bash \necho falling > /sys/class/gpio/gpio68/edge \ntouch " + mark + "\n",
            "",
        };
        // Both entry points are tried with each text, because a command refused by one must not
        // get through the other.
        for (const std::string& cmd : refused) {
            EXPECT_EQ(host_run(cmd.c_str()), -1) << cmd;
            EXPECT_EQ(host_popen(cmd.c_str()), nullptr) << cmd;
        }
        // The marker would exist if a shell had run the appended part of one of the commands. The
        // missing log shows that refused commands are not recorded either.
        EXPECT_FALSE(std::filesystem::exists(mark));
        EXPECT_FALSE(std::filesystem::exists(root + "/run/commands.log"));
        // A null command is refused like an unknown one and is not dereferenced.
        EXPECT_EQ(host_run(nullptr), -1);
    });
}

TEST(HostRunner, NetworkRebootAndStandbyScriptsAreRecordedOnly)
{
    RunInFreshRoot([](const std::string& root) {
        const std::vector<std::string> recorded = {
            "ifdown eth0",
            "ifup eth0 &",
            "pkill udhcpc; pkill -9 -f udhcpc",
            "reboot",
            "#/bin/bash \necho enabled > "
            "/sys/devices/soc0/80000000.apb/80040000.apbx/8006e000.serial/tty/ttySP2/power/wakeup \n",
            "#/bin/bash \necho falling > /sys/class/gpio/gpio68/edge \necho falling > /sys/class/gpio/gpio69/edge "
            "\necho falling > /sys/class/gpio/gpio71/edge \necho falling > /sys/class/gpio/gpio99/edge \necho "
            "falling > /sys/class/gpio/gpio70/edge \n",
        };
        std::string expected;
        for (const std::string& cmd : recorded) {
            EXPECT_EQ(host_run(cmd.c_str()), 0) << cmd;
            std::string line = cmd;
            // Each newline inside a command is expected in the log as a backslash and an n, so one
            // command takes one line. The inserted text holds no newline, so the loop ends.
            for (size_t p; (p = line.find('\n')) != std::string::npos;) line.replace(p, 1, "\\n");
            expected += line + "\n";
        }
        // Comparing the whole file also checks the order of the records and that nothing else was
        // added.
        EXPECT_EQ(ReadFile(root + "/run/commands.log"), expected);
        // The edge files were not written: only recorded.
        EXPECT_FALSE(std::filesystem::exists(root + "/sys/class/gpio/gpio68/edge"));
    });
}

TEST(HostRunner, PowerStateAndBacklightEchoWriteTheRootedFileAtOnce)
{
    RunInFreshRoot([](const std::string& root) {
        WriteFile(root + "/sys/power/state", "");
        // The old content is longer than the new one, so the later comparison with "0\n" fails if
        // the file is overwritten without being truncated.
        WriteFile(root + "/sys/class/pwm/pwmchip0/pwm4/duty_cycle", "123456\n");
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(host_run("echo standby > /sys/power/state"), 0);
        // The bound is generous on purpose: it only has to show that the standby write returns and
        // does not wait for a real suspend.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
        EXPECT_EQ(ReadFile(root + "/sys/power/state"), "standby\n");
        EXPECT_EQ(host_run("echo 0 > /sys/class/pwm/pwmchip0/pwm4/duty_cycle"), 0);
        EXPECT_EQ(ReadFile(root + "/sys/class/pwm/pwmchip0/pwm4/duty_cycle"), "0\n");
    });
}

TEST(HostRunner, CopyAndTailRunOnRootedPaths)
{
    RunInFreshRoot([](const std::string& root) {
        std::string log;
        // The lines are numbered so that the tail's first line tells how many were taken.
        for (int i = 1; i <= 150; ++i) log += "line " + std::to_string(i) + "\n";
        WriteFile(root + "/app/data/messages", log);
        WriteFile(root + "/app/data/messages.0", "older\n");
        WriteFile(root + "/app/data/other", "not a log\n");
        std::filesystem::create_directories(root + "/media/usb0");
        std::filesystem::create_directories(root + "/tmp");

        // The pattern has to be expanded under the root. It matches messages and messages.0, while
        // the third file shows that the directory is not copied as a whole.
        EXPECT_EQ(host_run("cp /app/data/message* /media/usb0"), 0);
        EXPECT_EQ(ReadFile(root + "/media/usb0/messages"), log);
        EXPECT_EQ(ReadFile(root + "/media/usb0/messages.0"), "older\n");
        EXPECT_FALSE(std::filesystem::exists(root + "/media/usb0/other"));

        // A path the program already resolved under the root is kept.
        WriteFile(root + "/media/usb0/syslogd.conf", "conf\n");
        // The source already carries the root and the target does not, so the runner must add the
        // root to one path and leave the other as it is.
        const std::string cmd = "cp " + root + "/media/usb0/syslogd.conf /app/data";
        EXPECT_EQ(host_run(cmd.c_str()), 0);
        EXPECT_EQ(ReadFile(root + "/app/data/syslogd.conf"), "conf\n");

        // A missing source fails as the shell's cp would, and says so.
        EXPECT_NE(host_run("cp /app/data/nothing* /media/usb0"), 0);

        EXPECT_EQ(host_run("tail -100 /app/data/messages > /tmp/messages.tmp"), 0);
        const std::string tail = ReadFile(root + "/tmp/messages.tmp");
        EXPECT_EQ(tail.substr(0, 8), "line 51\n");
        EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 100);
    });
}

TEST(HostRunner, BootEnvironmentToolsRunFromTheRoot)
{
    RunInFreshRoot([](const std::string& root) {
        WriteFile(root + "/usr/sbin/fw_printenv",
                  "#!/bin/sh\n[ \"$1\" = -n ] && [ \"$2\" = version ] && echo panel_2016_103 && exit 0\nexit 1\n", 0755);
        WriteFile(root + "/usr/sbin/fw_setenv", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/set.txt\"\n", 0755);

        // The full path and the bare name must both reach the script under the root.
        for (const char* cmd : {"/usr/sbin/fw_printenv -n version", "fw_printenv -n version"}) {
            FILE* f = host_popen(cmd);
            ASSERT_NE(f, nullptr) << cmd;
            EXPECT_EQ(ReadAll(f), "panel_2016_103\n");
            EXPECT_EQ(host_pclose(f), 0);
        }
        FILE* f = host_popen("fw_printenv -n lcd_backlight_level");
        ASSERT_NE(f, nullptr);
        // The script knows only the version variable. For another name the stream is empty, and
        // only the status from host_pclose shows the failure.
        EXPECT_EQ(ReadAll(f), "");
        EXPECT_NE(host_pclose(f), 0);

        f = host_popen("fw_setenv lcd_backlight_level 5000");
        ASSERT_NE(f, nullptr);
        // Closing waits for the command to end, so set.txt is complete before it is read. Reading
        // it earlier could race with the script.
        EXPECT_EQ(host_pclose(f), 0);
        EXPECT_EQ(ReadFile(root + "/usr/sbin/set.txt"), "lcd_backlight_level 5000\n");

        // A tool that is missing: the stream ends at once, the status says so.
        std::filesystem::remove(root + "/usr/sbin/fw_printenv");
        f = host_popen("fw_printenv -n version");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(ReadAll(f), "");
        EXPECT_NE(host_pclose(f), 0);
        EXPECT_EQ(host_pclose(nullptr), -1);
    });
}

TEST(HostRunner, KillallGaugeEndsOnlyThisProcess)
{
    RunInFreshRoot([](const std::string& root) {
        // A process named gauge that is not ours.
        const std::string gauge = root + "/bin/gauge";
        std::filesystem::create_directories(root + "/bin");
        // Copying the program gives the decoy both the process name and the command line of a real
        // gauge process, so a kill by name would hit it.
        std::filesystem::copy_file("/bin/sleep", gauge);
        const pid_t decoy = StartDecoy(gauge, "gauge");
        ASSERT_GT(decoy, 0);

        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        // SIGTERM must be blocked before the command runs. It then stays pending and sigtimedwait
        // can collect it; unblocked, its default action would end the test process.
        ASSERT_EQ(sigprocmask(SIG_BLOCK, &term, nullptr), 0);
        EXPECT_EQ(host_run("killall gauge"), 0);
        // The limit of five seconds turns a signal that never arrives into a failed check instead
        // of a hang.
        struct timespec wait = {5, 0};
        EXPECT_EQ(sigtimedwait(&term, nullptr, &wait), SIGTERM);  // this process got it

        // Gives a signal sent to the decoy by mistake time to take effect before the decoy is
        // checked.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(Alive(decoy));
        StopDecoy(decoy);
    });
}

TEST(HostRunner, SyslogRestartTouchesOnlyTheDaemonItStarted)
{
    RunInFreshRoot([](const std::string& root) {
        // Someone else's log daemon (by name and command line).
        const pid_t decoy = StartDecoy("/bin/sleep", "syslogd");
        ASSERT_GT(decoy, 0);

        // Nothing of ours runs yet: the stop touches nobody.
        EXPECT_NE(host_run("pgrep -f syslogd | xargs kill -9"), 0);
        EXPECT_TRUE(Alive(decoy));

        const int started = host_run("/app/data/busybox syslogd -L -b 3 -D -O /app/data/messages");
        if (started != 0) {
            // GTEST_SKIP returns from the body, so the decoy has to be stopped before it.
            StopDecoy(decoy);
            GTEST_SKIP() << "no private mount namespace here: the daemon cannot start";
        }
        const int pid = host_syslogd_pid();
        ASSERT_GT(pid, 0);
        EXPECT_NE(pid, decoy);

        // Its socket is the root's /dev/log; what it receives lands in the
        // root's messages file.
        const std::string sock = root + "/dev/log";
        int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        ASSERT_GE(fd, 0);
        struct sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // Copying at most one byte less than the field keeps the final zero from the
        // initialisation above.
        std::strncpy(addr.sun_path, sock.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        const char rec[] = "<139>Dec 18 20:00:00 APPL: host runner test record\n";
        // The size minus one leaves out the string's terminating zero, so only the text of the
        // record is sent.
        ASSERT_EQ(send(fd, rec, sizeof rec - 1, 0), (ssize_t)(sizeof rec - 1));
        close(fd);
        // The daemon writes the file in its own process and time, so the test polls for the record
        // instead of reading once after the send.
        EXPECT_TRUE(WaitFor([&] {
            return ReadFile(root + "/app/data/messages").find("host runner test record") != std::string::npos;
        }));

        // A second start while ours runs starts no second daemon.
        EXPECT_EQ(host_run("/app/data/busybox syslogd -L -b 3 -D -O /app/data/messages"), 0);
        // The same pid shows that the second start was answered with success by the daemon already
        // running.
        EXPECT_EQ(host_syslogd_pid(), pid);

        EXPECT_EQ(host_run("pgrep -f syslogd | xargs kill -9"), 0);
        EXPECT_EQ(host_syslogd_pid(), 0);
        EXPECT_NE(kill(pid, 0), 0);  // ours is gone (and reaped)
        EXPECT_TRUE(Alive(decoy));
        StopDecoy(decoy);
    });
}

TEST(HostRunner, PanelModeHandsTheTextToTheShell)
{
    RunInChild(false, [](const std::string&) {
        // The mode is read once per process and survives the fork, so unsetting PANEL_ROOT in the
        // child has no effect if it was cached before.
        if (host_mode()) GTEST_SKIP() << "host mode was cached before the fork";
        // The result is the raw wait status, as system() returns it: the exit code is in the
        // second byte, so exit 3 gives 768.
        EXPECT_EQ(host_run("exit 3"), 3 << 8);
        FILE* f = host_popen("echo panel; exit 2");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(ReadAll(f), "panel\n");
        EXPECT_EQ(host_pclose(f), 2 << 8);

        // The program's threads block the signal thread's signals; the
        // command (a daemon, say) must not inherit that.
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGALRM);
        ASSERT_EQ(sigprocmask(SIG_BLOCK, &set, nullptr), 0);
        // grep reads its own status file, so the mask it prints is the one that the started
        // command inherited and not that of the test.
        f = host_popen("grep SigBlk /proc/self/status");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(ReadAll(f), "SigBlk:\t0000000000000000\n");
        EXPECT_EQ(host_pclose(f), 0);
        // The same check for host_run. The dot in the pattern stands for the tab after the colon,
        // and -q leaves only the status to carry the answer.
        EXPECT_EQ(host_run("grep -q 'SigBlk:.0000000000000000' /proc/self/status"), 0);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
    });
}

TEST(HostClock, SettingTheClockMovesOnlyThisProcessInHostMode)
{
    RunInFreshRoot([](const std::string&) {
        const time_t before = time(nullptr);
        // Ten years of 365 days. The LL suffix makes the multiplication 64 bits wide whatever the
        // size of int.
        const time_t wanted = before + 10 * 365 * 86400LL;
        EXPECT_TRUE(host_set_clock(wanted));
        // The tolerance of five seconds covers the time that passes between setting the clock and
        // reading it.
        EXPECT_LE(std::llabs((long long)(host_time() - wanted)), 5);
        EXPECT_LE(std::llabs((long long)(time(nullptr) - before)), 5);  // the machine's clock stayed
        // The second setting goes back past the real time, which shows that a new value replaces
        // the first one and is not added to it.
        EXPECT_TRUE(host_set_clock(before - 86400));
        EXPECT_LE(std::llabs((long long)(host_time() - (before - 86400))), 5);
    });
}

TEST(HostPlatform, KernelReleaseComesFromTheRoot)
{
    RunInFreshRoot([](const std::string& root) {
        EXPECT_EQ(host_kernel_release(), "");
        WriteFile(root + "/proc/sys/kernel/osrelease", "4.9.88-panel-103\n");
        // The newline at the end of the file is not part of the returned release.
        EXPECT_EQ(host_kernel_release(), "4.9.88-panel-103");
    });
}
