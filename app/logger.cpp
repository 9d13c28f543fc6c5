// The program's own system-log client, LOGGER with its tag table and
// filter mask, and the control of the system-log daemon.
#include "app/logger.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "Platforms/host/host.h"

namespace {

// LOGGER looks up its tag in the table, drops the record if the tag's bit is clear in
// loggingFilterMask, and otherwise hands it to _vsend. That function formats one datagram under
// log_mtx and sends it through the socket in log_fd, which is opened on demand and kept between
// records. The options stored by openlog decide whether a failed send goes to the console and
// whether a copy goes to stderr. The daemon control functions run shell commands and log their
// results by the same path.
struct LogTag
{
    const char* pcName;
    U32 u32Mask;
};
// The row count must equal LOG_TAG_COUNT: a row left out would hold a null name, which strcmp in
// LOGGER cannot take. With a mask of 0x5, APPL and USER pass and ALARM is dropped.
constexpr std::array<LogTag, LOG_TAG_COUNT> tagMap = {{
    {"APPL", 0x1},
    {"ALARM", 0x2},
    {"USER", 0x4},
    {"AUX1In", 0x10},
    {"AUX1Out", 0x20},
    {"AUX2In", 0x40},
    {"AUX2Out", 0x80},
    {"FLOAT1", 0x100},
    {"FLOAT2", 0x200},
    {"TRANSDUCER1", 0x400},
    {"TRANSDUCER2", 0x800},
}};

constexpr size_t kRecordMax = 1024;
constexpr int kOptConsole = 0x02;
constexpr int kOptNow = 0x08;
constexpr int kOptStderr = 0x20;

std::atomic<U32> loggingFilterMask{0};
std::atomic<U32> loggingFilterMaskIO{0};

// Held by openlog and _vsend while they use the socket, options and facility; _connect and
// _sendOnce rely on their caller holding it.
std::mutex log_mtx;
int log_fd = -1;
char log_ident[32] = "";
int log_opt = 0;
int log_facility = 8;
int log_mask = 0xFF;

// Under log_mtx.
void _connect()
{
    // Any failure below leaves log_fd at -1, so the next send tries to connect again.
    if (log_fd >= 0) return;
    log_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (log_fd < 0) return;
    struct sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = host_path("/dev/log");
    // A path as long as sun_path is refused too, since the copy below includes the terminating
    // zero.
    if (path.size() >= sizeof addr.sun_path) {
        close(log_fd);
        log_fd = -1;
        return;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (connect(log_fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) {
        close(log_fd);
        log_fd = -1;
    }
}

bool _sendOnce(const char* data, size_t len)
{
    _connect();
    if (log_fd < 0) return false;
    // MSG_NOSIGNAL turns a lost peer into an EPIPE error instead of a SIGPIPE that would end the
    // process.
    return send(log_fd, data, len, MSG_NOSIGNAL) == (ssize_t)len;
}

void _vsend(const char* tag, int priority, const char* format, va_list ap)
{
    if ((log_mask & (1 << (priority & 7))) == 0 || priority >= 1024) return;
    std::lock_guard<std::mutex> lock(log_mtx);
    const int savedErrno = errno;

    char text[kRecordMax];
    // Tested before the facility is merged in: with facility 136, level 7 becomes 143 and would no
    // longer match.
    if (priority == 7) {
        va_list copy;
        // Formatting consumes a va_list, and the arguments are needed again for the record, so
        // each pass works on a copy.
        va_copy(copy, ap);
        if (std::vsnprintf(text, sizeof text, format, copy) >= 0) std::fputs(text, stdout);
        va_end(copy);
    }
    if ((priority & 0x3F8) == 0) priority |= log_facility;

    char record[kRecordMax];
    char stamp[32];
    const time_t now = host_time();
    struct tm tmNow{};
    gmtime_r(&now, &tmNow);
    std::strftime(stamp, sizeof stamp, "%b %e %T", &tmNow);
    int tagOffset = 0;
    // %n stores where the tag starts, so console and stderr output can skip the prefix: "<143>", a
    // 15-character stamp and a space give offset 21.
    int head = std::snprintf(record, sizeof record, "<%d>%s %n%s: ", priority, stamp, &tagOffset, tag);
    if (head < 0) return;
    if ((size_t)head >= sizeof record) head = (int)sizeof record - 1;
    // Puts back the caller's errno, so that %m in the format describes the caller's error.
    errno = savedErrno;
    va_list copy;
    va_copy(copy, ap);
    const int body = std::vsnprintf(record + head, sizeof record - (size_t)head, format, copy);
    va_end(copy);
    if (body < 0) return;
    // vsnprintf returns the untruncated length, so it is capped at the 1023 characters the buffer
    // can hold.
    size_t len = std::min((size_t)head + (size_t)body, sizeof record - 1);
    if (len == 0 || record[len - 1] != '\n') record[len++] = '\n';  // a cut record is then 1024 bytes

    bool sent = _sendOnce(record, len);
    // These errors mean the peer is gone, as after a daemon restart; one retry is made on a new
    // socket.
    if (!sent && (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN || errno == ECONNREFUSED)) {
        if (log_fd >= 0) close(log_fd);
        log_fd = -1;
        sent = _sendOnce(record, len);
    }
    if (!sent && (log_opt & kOptConsole) != 0) {
        // O_APPEND: a console that is a plain file keeps earlier records.
        int fd = open(host_path("/dev/console").c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_APPEND);
        if (fd >= 0) {
            ssize_t n = write(fd, record + tagOffset, len - (size_t)tagOffset);
            (void)n;
            close(fd);
        }
    }
    if ((log_opt & kOptStderr) != 0) {
        ssize_t n = write(STDERR_FILENO, record + tagOffset, len - (size_t)tagOffset);
        (void)n;
    }
    errno = savedErrno;
}

}  // namespace

extern "C" void openlog(const char* ident, int opt, int facility)
{
    std::lock_guard<std::mutex> lock(log_mtx);
    std::snprintf(log_ident, sizeof log_ident, "%s", ident != nullptr ? ident : "");
    log_opt = opt;
    log_facility = facility;
    if ((opt & kOptNow) != 0) _connect();
}

void LOGGER(const char* tag, int level, const char* format, ...)
{
    if (tag == nullptr || format == nullptr) return;
    const LogTag* pTag = nullptr;
    for (const LogTag& row : tagMap) {
        if (std::strcmp(row.pcName, tag) == 0) pTag = &row;
    }
    if (pTag == nullptr) {
        std::printf("!!!UNKNOWN LOG TAG %s\n", tag);
        return;
    }
    if ((loggingFilterMask.load() & pTag->u32Mask) == 0) return;
    va_list ap;
    va_start(ap, format);
    _vsend(tag, level, format, ap);
    va_end(ap);
}

void setLogFilterMask(DBINDEX Index, U32 u32Value)
{
    if (Index == LOGGING_CONTROLS_STATE) {
        loggingFilterMask = u32Value;
    } else {
        loggingFilterMaskIO = u32Value;
    }
}

void getLogFilterMask(DBINDEX Index, U32* pu32Value)
{
    if (pu32Value == nullptr) return;
    *pu32Value = Index == LOGGING_CONTROLS_STATE ? loggingFilterMask.load() : loggingFilterMaskIO.load();
}

void H_Logger_StopGoto(void)
{
    // -f matches the whole command line, because the daemon is started as an argument of busybox.
    const int ret = host_run("pgrep -f syslogd | xargs kill -9");
    LOGGER("APPL", 7, "Stop syslogd, ret=%d", ret);
}

void H_Logger_StartGoto(void)
{
    const int ret = host_run("/app/data/busybox syslogd -L -b 3 -D -O /app/data/messages");
    LOGGER("APPL", 7, "Starting syslogd, ret=%d", ret);
}

void H_Logger_RestartGoto(void)
{
    // Stopping comes first, since the kill matches by name and would also hit a newly started
    // daemon.
    H_Logger_StopGoto();
    H_Logger_StartGoto();
    LOGGER("APPL", 7, "Restart syslogd");
}

void LOG_init(void) { H_Logger_RestartGoto(); }
