// LOGGER: tag table, filter mask, record form, cut, debug print and the
// console fallback, against a datagram socket standing in for the daemon.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>

#include "app/logger.h"
#include "test/Platforms/host/host_test_support.h"

using hosttest::ReadFile;
using hosttest::RunInFreshRoot;
using hosttest::WriteFile;

namespace {

// Binds ROOT/dev/log; returns the socket.
int BindLog(const std::string& root)
{
    // The directory is made first, since bind does not create missing parents.
    std::filesystem::create_directories(root + "/dev");
    const std::string path = root + "/dev/log";
    // bind fails with EADDRINUSE on a path that already exists, so a leftover is removed first.
    unlink(path.c_str());
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    struct sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    // EXPECT, because ASSERT macros need a function that returns void; after a failure fd is still
    // returned, and the caller closes it.
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // recv gives up after 200000 microseconds (0.2 s), so a check that nothing was sent ends
    // instead of blocking.
    struct timeval tv = {0, 200000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

// One call takes one datagram, thus one record. A timeout, an error and an empty datagram all give
// the same empty string, which the tests read as "not sent".
std::string Receive(int fd)
{
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, (size_t)n) : std::string();
}

}  // namespace

// Steps the mask through 0, 0x1 and 0x2 to tie APPL to bit 0x1 and ALARM to bit 0x2.
TEST(Logger, FilterMaskDecidesWhatIsSent)
{
    RunInFreshRoot([](const std::string& root) {
        const int fd = BindLog(root);
        openlog("APPL", 11, 136);
        setLogFilterMask(LOGGING_CONTROLS_STATE, 0);
        LOGGER("APPL", 3, "dropped %d", 1);
        EXPECT_EQ(Receive(fd), "");

        setLogFilterMask(LOGGING_CONTROLS_STATE, 0x1);
        LOGGER("APPL", 3, "value %d", 42);
        const std::string rec = Receive(fd);
        // The number in angle brackets is the 136 given to openlog plus the level: 136 + 3 = 139
        // here, 136 + 1 = 137 for the alarm below. A one-digit day is padded with a space, hence [
        // 123].
        EXPECT_TRUE(std::regex_match(rec, std::regex("<139>[A-Z][a-z]{2} [ 123][0-9] \\d\\d:\\d\\d:\\d\\d APPL: value 42\n")))
            << rec;
        LOGGER("ALARM", 1, "other tag");  // its bit (0x2) is clear
        EXPECT_EQ(Receive(fd), "");

        setLogFilterMask(LOGGING_CONTROLS_STATE, 0x2);
        LOGGER("ALARM", 1, "alarm\n");  // ends in a newline already: no second one
        const std::string alarm = Receive(fd);
        EXPECT_EQ(alarm.substr(0, 5), "<137>");
        // The expected ending is 13 characters long; on a shorter record size() - 13 would wrap
        // around and substr would throw.
        ASSERT_GT(alarm.size(), 13u);
        EXPECT_EQ(alarm.substr(alarm.size() - 13), "ALARM: alarm\n") << alarm;
        EXPECT_NE(alarm.substr(alarm.size() - 2), "\n\n");
        close(fd);
        setLogFilterMask(LOGGING_CONTROLS_STATE, 0);
    });
}

TEST(Logger, UnknownTagIsPrintedNotSent)
{
    RunInFreshRoot([](const std::string& root) {
        const int fd = BindLog(root);
        openlog("APPL", 11, 136);
        setLogFilterMask(LOGGING_CONTROLS_STATE, 0xFFF);
        // A known tag in lower case, a known tag cut short and an unrelated word: the lookup must
        // match the whole tag, case included.
        for (const char* tag : {"appl", "APP", "NOPE"}) {
            ::testing::internal::CaptureStdout();
            LOGGER(tag, 3, "text");
            EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string("!!!UNKNOWN LOG TAG ") + tag + "\n");
            EXPECT_EQ(Receive(fd), "");
        }
        close(fd);
        setLogFilterMask(LOGGING_CONTROLS_STATE, 0);
    });
}

TEST(Logger, LongMessageIsCutTo1024BytesEndingInNewline)
{
    RunInFreshRoot([](const std::string& root) {
        const int fd = BindLog(root);
        openlog("APPL", 11, 136);
        setLogFilterMask(LOGGING_CONTROLS_STATE, 0x1);
        const std::string big(2000, 'x');
        LOGGER("APPL", 6, "%s", big.c_str());
        const std::string rec = Receive(fd);
        // The 1024 bytes cover the header and the closing newline too, so fewer than 1024 of the
        // 2000 x survive. The newline sits at index 1023, directly after an x at 1022.
        EXPECT_EQ(rec.size(), 1024u);
        EXPECT_EQ(rec.back(), '\n');
        EXPECT_EQ(rec[1022], 'x');
        close(fd);
        setLogFilterMask(LOGGING_CONTROLS_STATE, 0);
    });
}

TEST(Logger, DebugRecordsThatPassArePrintedToo)
{
    RunInFreshRoot([](const std::string& root) {
        const int fd = BindLog(root);
        openlog("APPL", 11, 136);
        setLogFilterMask(LOGGING_CONTROLS_STATE, 0x1);
        ::testing::internal::CaptureStdout();
        // Only level 7 is echoed, not level 6, and the echo is the bare message without priority,
        // time or tag.
        LOGGER("APPL", 7, "debug %s\n", "shown");
        LOGGER("APPL", 6, "info %s\n", "not shown");
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "debug shown\n");
        // Both records wait in the socket and come out in the order they were logged.
        EXPECT_NE(Receive(fd).find("APPL: debug shown\n"), std::string::npos);
        EXPECT_NE(Receive(fd).find("APPL: info not shown\n"), std::string::npos);

        // Filtered out: not printed either.
        setLogFilterMask(LOGGING_CONTROLS_STATE, 0);
        ::testing::internal::CaptureStdout();
        LOGGER("APPL", 7, "hidden\n");
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        close(fd);
    });
}

TEST(Logger, TheIoMaskLeavesLoggerAlone)
{
    RunInFreshRoot([](const std::string& root) {
        const int fd = BindLog(root);
        openlog("APPL", 11, 136);
        setLogFilterMask(LOGGING_CONTROLS_STATE, 0);
        setLogFilterMask(IO_LOGGING_CONTROLS_STATE, 0xFFF);
        LOGGER("APPL", 3, "not sent");
        EXPECT_EQ(Receive(fd), "");
        // Starts at 1, so that reading 0 proves the getter wrote the value.
        U32 mask = 1;
        getLogFilterMask(LOGGING_CONTROLS_STATE, &mask);
        EXPECT_EQ(mask, 0u);
        getLogFilterMask(IO_LOGGING_CONTROLS_STATE, &mask);
        EXPECT_EQ(mask, 0xFFFu);
        setLogFilterMask(IO_LOGGING_CONTROLS_STATE, 0);
        close(fd);
    });
}

TEST(Logger, WithoutADaemonRecordsGoToTheConsoleFileFromTheTagOn)
{
    RunInFreshRoot([](const std::string& root) {
        std::filesystem::remove(root + "/dev/log");
        // Existing content shows that the fallback appends and does not truncate.
        WriteFile(root + "/dev/console", "earlier\n");
        openlog("APPL", 11, 136);
        setLogFilterMask(LOGGING_CONTROLS_STATE, 0x4);
        LOGGER("USER", 6, "state %u", 3u);
        LOGGER("USER", 6, "state %u", 4u);
        // The datagram's priority and time are absent here; each line begins with the tag.
        EXPECT_EQ(ReadFile(root + "/dev/console"), "earlier\nUSER: state 3\nUSER: state 4\n");
        setLogFilterMask(LOGGING_CONTROLS_STATE, 0);
    });
}
