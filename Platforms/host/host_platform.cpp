// Platform facts and the system clock, with their host-mode forms.
#include <sys/utsname.h>
#include <time.h>

#include <atomic>
#include <fstream>
#include <string>

#include "Platforms/host/host.h"

namespace {
// Seconds added to the machine's clock in host mode ("set the system clock"
// moves only this process's view of it).
std::atomic<long long> s_clockOffset{0};
}  // namespace

std::string host_kernel_release() {
    if (!host_mode()) {
        struct utsname u{};
        if (uname(&u) != 0) return "";
        return u.release;
    }
    std::ifstream in(host_path("/proc/sys/kernel/osrelease"));
    std::string line;
    if (!in || !std::getline(in, line)) return "";
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

bool host_set_clock(time_t newTime) {
    if (host_mode()) {
        s_clockOffset = static_cast<long long>(newTime) - static_cast<long long>(time(nullptr));
        return true;
    }
    struct timespec ts{};
    ts.tv_sec = newTime;
    return clock_settime(CLOCK_REALTIME, &ts) == 0;
}

time_t host_time() { return time(nullptr) + static_cast<time_t>(s_clockOffset.load()); }
