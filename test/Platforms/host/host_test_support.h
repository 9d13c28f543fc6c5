// Runs a test body in a forked child with its own fresh PANEL_ROOT (the
// root is read once per process), or with no root at all (panel mode).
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

#include "Platforms/host/host.h"

namespace hosttest {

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

// body(root) runs in a child; root is "" when withRoot is false.
template <typename F>
void RunInChild(bool withRoot, F&& body)
{
    char tmpl[] = "/tmp/panel-host-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string fresh = tmpl;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (withRoot) {
            setenv("PANEL_ROOT", fresh.c_str(), 1);
        } else {
            unsetenv("PANEL_ROOT");
        }
        // The root is read once per process: one cached before the fork
        // (by another test of this program) stays, and is used instead.
        body(withRoot ? (host_root().empty() ? fresh : host_root()) : std::string());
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

template <typename F>
void RunInFreshRoot(F&& body)
{
    RunInChild(true, std::forward<F>(body));
}

}  // namespace hosttest
