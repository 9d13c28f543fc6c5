// ecu_sim: a small J1939 node on the virtual CAN bus of the panel's
// development machine. It sends the frames given on its command line or in
// a script, answers nothing by itself, and records every frame it hears as a
// candump log.
//
//   ecu_sim [--root DIR | --bus DIR | --iface IF] [--port N] [--name NAME]
//           [--log FILE] [--script FILE] [--wait-member] [--duration-ms MS]
//           [FRAME...]
//
//   FRAME          <id-hex>#<data-hex> (candump notation; 3 hex digits for a
//                  standard identifier, 8 for an extended one, "#R" remote)
//                  or j1939:PRIO:PGN:SA[:DA]#DATA (hex numbers), or one of
//                  the messages of messages.h (eec1:, et1:, dm1:, dm2:,
//                  rqst:, bam:); sent at start
//   --script FILE  lines "<ms>[+<period>x<count>] FRAME": sent <ms> after
//                  the start (and then <count> - 1 more times, <period> ms
//                  apart); blank lines and lines starting with ';' or '#'
//                  are ignored
//   --root DIR     the bus is DIR/run/can<port> (default: $PANEL_ROOT)
//   --bus DIR      the bus directory itself
//   --iface IF     a SocketCAN interface (vcan or an adapter) instead
//   --wait-member  starts the clock only once another member has joined
//   --duration-ms  runs this long (default: until SIGTERM or SIGINT)
//   --log FILE     candump log "(<sec>.<usec>) can<port> <ID>#<DATA>" of
//                  every frame heard ("-": standard output)
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bus.h"
#include "j1939.h"
#include "messages.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void onSignal(int) { g_stop = 1; }

struct Scheduled {
  long long atMs;
  ecu::Frame frame;
  size_t order;
};

long long nowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// One frame, or the frames of a message with their offsets.
bool parseFrames(const std::string& text, std::vector<ecu::Timed>* pOut) {
  ecu::Frame frame;
  if (text.rfind("j1939:", 0) == 0) {
    if (!ecu::parse_j1939(text.substr(6), &frame)) return false;
    *pOut = {{0, frame}};
    return true;
  }
  if (ecu::parse_candump(text, &frame)) {
    *pOut = {{0, frame}};
    return true;
  }
  std::string why;
  if (text.find(':') != std::string::npos) {
    if (ecu::parse_message(text, pOut, &why)) return true;
    std::fprintf(stderr, "ecu_sim: %s: %s\n", text.c_str(), why.c_str());
  }
  return false;
}

void addTimed(std::vector<Scheduled>* pOut, long long atMs, const std::vector<ecu::Timed>& frames) {
  for (const ecu::Timed& t : frames) pOut->push_back({atMs + t.offsetMs, t.frame, pOut->size()});
}

int usage(const char* why) {
  std::fprintf(stderr, "ecu_sim: %s\n", why);
  std::fprintf(stderr,
               "usage: ecu_sim [--root DIR | --bus DIR | --iface IF] [--port N] [--name NAME]\n"
               "               [--log FILE] [--script FILE] [--wait-member] [--duration-ms MS] [FRAME...]\n");
  return 2;
}

bool readScript(const std::string& path, std::vector<Scheduled>* pOut) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "ecu_sim: cannot read script %s\n", path.c_str());
    return false;
  }
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    std::istringstream words(line);
    std::string first;
    if (!(words >> first) || first[0] == ';' || first[0] == '#') continue;
    std::string frameText;
    char* end = nullptr;
    long long ms = std::strtoll(first.c_str(), &end, 10);
    long long period = 0;
    long long count = 1;
    bool repeatOk = true;
    if (*end == '+') {
      period = std::strtoll(end + 1, &end, 10);
      if (*end == 'x') count = std::strtoll(end + 1, &end, 10);
      repeatOk = period > 0 && count >= 1 && count <= 1000000;
    }
    std::vector<ecu::Timed> frames;
    if (!repeatOk || *end != '\0' || ms < 0 || !(words >> frameText) || !parseFrames(frameText, &frames)) {
      std::fprintf(stderr, "ecu_sim: %s:%d: not \"<ms>[+<period>x<count>] <frame>\"\n", path.c_str(), lineNo);
      return false;
    }
    for (long long i = 0; i < count; ++i) addTimed(pOut, ms + i * period, frames);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string root = std::getenv("PANEL_ROOT") != nullptr ? std::getenv("PANEL_ROOT") : "";
  std::string busDir;
  std::string iface;
  std::string name = "ecu_sim";
  std::string logPath;
  unsigned port = 0;
  long long durationMs = -1;
  bool waitMember = false;
  std::vector<Scheduled> schedule;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const char* opt) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "ecu_sim: %s needs a value\n", opt);
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--root") root = value("--root");
    else if (arg == "--bus") busDir = value("--bus");
    else if (arg == "--iface") iface = value("--iface");
    else if (arg == "--port") port = static_cast<unsigned>(std::strtoul(value("--port"), nullptr, 10));
    else if (arg == "--name") name = value("--name");
    else if (arg == "--log") logPath = value("--log");
    else if (arg == "--duration-ms") durationMs = std::strtoll(value("--duration-ms"), nullptr, 10);
    else if (arg == "--wait-member") waitMember = true;
    else if (arg == "--script") {
      if (!readScript(value("--script"), &schedule)) return 2;
    } else if (arg.rfind("--", 0) == 0) {
      return usage(("unknown option " + arg).c_str());
    } else {
      std::vector<ecu::Timed> frames;
      if (!parseFrames(arg, &frames)) return usage(("not a frame: " + arg).c_str());
      addTimed(&schedule, 0, frames);
    }
  }
  if (busDir.empty() && iface.empty()) {
    if (root.empty()) return usage("no bus: give --bus, --root or PANEL_ROOT");
    busDir = root + "/run/can" + std::to_string(port);
  }
  if (name.empty() || name.find('/') != std::string::npos) return usage("bad member name");
  std::stable_sort(schedule.begin(), schedule.end(),
                   [](const Scheduled& a, const Scheduled& b) { return a.atMs < b.atMs; });

  FILE* log = nullptr;
  if (logPath == "-") log = stdout;
  else if (!logPath.empty() && (log = std::fopen(logPath.c_str(), "w")) == nullptr) {
    std::fprintf(stderr, "ecu_sim: cannot write %s\n", logPath.c_str());
    return 1;
  }

  struct sigaction sa;
  std::memset(&sa, 0, sizeof(sa));
  sa.sa_handler = onSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);

  ecu::Bus bus;
  if (!iface.empty()) {
    if (!bus.open_interface(iface)) {
      std::fprintf(stderr, "ecu_sim: cannot open the interface %s\n", iface.c_str());
      return 1;
    }
    busDir = iface;
  } else {
    std::string parent = busDir.substr(0, busDir.rfind('/'));
    for (size_t pos = 1; pos <= parent.size(); ++pos) {  // the parents of the bus directory
      if (pos == parent.size() || parent[pos] == '/') mkdir(parent.substr(0, pos).c_str(), 0775);
    }
    if (!bus.join(busDir, name)) {
      std::fprintf(stderr, "ecu_sim: cannot join the bus %s\n", busDir.c_str());
      return 1;
    }
  }

  long long start = nowMs();
  if (waitMember) {
    while (!g_stop && !bus.others_present()) {
      if (durationMs >= 0 && nowMs() - start >= durationMs) break;
      ecu::Frame ignored;
      bus.receive(&ignored, 20);
    }
    start = nowMs();
  }
  std::printf("ecu_sim: on %s as %s\n", busDir.c_str(), name.c_str());
  std::fflush(stdout);

  size_t next = 0;
  int status = 0;
  const std::string ifname = iface.empty() ? "can" + std::to_string(port) : iface;
  while (!g_stop) {
    long long elapsed = nowMs() - start;
    while (next < schedule.size() && schedule[next].atMs <= elapsed) {
      if (!bus.send(schedule[next].frame)) {
        std::fprintf(stderr, "ecu_sim: frame %s not delivered to every member\n",
                     ecu::format_candump(schedule[next].frame).c_str());
        status = 1;
      }
      ++next;
    }
    if (durationMs >= 0 && elapsed >= durationMs) break;
    long long wait = 100;
    if (next < schedule.size()) wait = std::min(wait, schedule[next].atMs - elapsed);
    if (durationMs >= 0) wait = std::min(wait, durationMs - elapsed);
    ecu::Frame frame;
    if (bus.receive(&frame, static_cast<int>(std::max(0LL, wait))) && log != nullptr) {
      timeval tv;
      gettimeofday(&tv, nullptr);
      std::fprintf(log, "(%lld.%06ld) %s %s\n", static_cast<long long>(tv.tv_sec), static_cast<long>(tv.tv_usec),
                   ifname.c_str(), ecu::format_candump(frame).c_str());
      std::fflush(log);
    }
  }
  if (log != nullptr && log != stdout) std::fclose(log);
  return status;
}
