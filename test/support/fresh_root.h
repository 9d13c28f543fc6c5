// Shared by the unit tests that need a panel root of their own: a test
// body run in a child process whose PANEL_ROOT is a fresh directory (the
// host layer reads the root once per process, and the drivers keep their
// files in statics, so each such test needs a process).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/files.h"

namespace paneltest {

// A child process of this single-threaded test. The ARM build runs under
// qemu-arm, whose children made by the C library's fork() crash at once; a
// plain clone() child runs there.
inline pid_t SpawnChild()
{
#if defined(__arm__)
    return static_cast<pid_t>(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
#else
    return fork();
#endif
}

// Makes a fresh directory /tmp/<prefix>XXXXXX and runs body(fresh) in a
// child process made by spawn; the child's gtest failures fail the test.
// The directory is removed afterwards.
template <typename F>
void RunInChildWithDir(const char* prefix, F&& body, pid_t (*spawn)() = SpawnChild)
{
    std::string templ = std::string("/tmp/") + prefix + "XXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    const std::string fresh = templ;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = spawn();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        body(fresh);
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::filesystem::remove_all(fresh);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "child test failed (see its output above)";
}

}  // namespace paneltest
