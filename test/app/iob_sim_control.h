// The simulated I/O board (test/peers/iob_sim) for the unit tests: started
// on ROOT/dev/ttySP2 with its control socket in the root; Ask() sends one
// control line and returns the reply line.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern char** environ;

namespace iobtest {

// The iob_sim program of the build, "" where it is not built.
inline std::string SimPath()
{
    const char* build = getenv("PANEL_BUILD_DIR");
    if (!build)
        return "";
    const std::string path = std::string(build) + "/test/peers/iob_sim/iob_sim";
    return access(path.c_str(), X_OK) == 0 ? path : "";
}

// iob_sim started on the root's serial port; ends when the object goes.
class IobSim
{
public:
    IobSim(const std::string& exe, const std::string& root) : control_(root + "/iob.ctl")
    {
        const std::string log = root + "/iob.log";
        std::filesystem::create_directories(root + "/dev");
        const char* argv[] = {exe.c_str(), "--control", control_.c_str(), "--log", log.c_str(), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        const std::string link = root + "/dev/ttySP2";
        for (int i = 0; i < 500 && access(link.c_str(), F_OK) != 0; ++i)
            usleep(10000);
        EXPECT_EQ(access(link.c_str(), F_OK), 0);
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", control_.c_str());
        EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    }
    ~IobSim()
    {
        Ask("quit");
        close(fd_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    std::string Ask(const std::string& line)
    {
        const std::string l = line + "\n";
        if (write(fd_, l.data(), l.size()) != static_cast<ssize_t>(l.size()))
            return "";
        std::string reply;
        char c;
        while (read(fd_, &c, 1) == 1 && c != '\n')
            reply += c;
        return reply;
    }

private:
    std::string control_;
    pid_t pid_ = -1;
    int fd_ = -1;
};

}  // namespace iobtest
