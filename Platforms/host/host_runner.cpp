// The one command runner of the program, with the host table.
//
// On the panel the command text goes to the system shell (/bin/sh -c)
// unchanged. In host
// mode a command runs only when it matches a row of the host table; each row
// runs in a form that touches nothing the program did not create: external
// programs are started with an argument vector (never through a shell), and
// every fixed path in the arguments is resolved under PANEL_ROOT.
#include <fcntl.h>
#include <glob.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Platforms/host/host.h"

namespace {

// ---- What a command of the table does --------------------------------------------
enum class Action {
    Refuse,
    Exec,          // run argv, optional stdout redirect
    StopSyslogd,   // stop the daemon this process started
    StartSyslogd,  // start busybox syslogd in a private mount namespace
    Sync,
    Record,        // append to ROOT/run/commands.log, do nothing
    EndSelf,       // SIGTERM to this process
    WriteFile,     // write text into a rooted file
};

struct Plan {
    Action eAction = Action::Refuse;
    std::vector<std::string> argv;  // Exec: program path first
    std::string outPath;            // Exec: stdout into this file ("" = inherit); WriteFile: target
    std::string text;               // WriteFile: the text
};

std::atomic<int> s_syslogdPid{0};
std::mutex s_runnerMutex;  // serialises the daemon control and the record file

constexpr int kExit(int code) { return (code & 0xFF) << 8; }  // wait status of an exit code

std::vector<std::string> _split(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// Characters that would mean something to a shell: a command holding one of
// them (outside the forms the table knows) is refused.
bool _hasShellMeta(const std::string& s) {
    return s.find_first_of(";|&$`()<>\"'\\\n\r{}!~") != std::string::npos;
}

bool _safeWord(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.' || c == '=' || c == ',' || c == ':';
        if (!ok) return false;
    }
    return true;
}

// A path of the panel resolved under the root; a path that already lies
// under the root (handed out by host_path before) is kept.
std::string _rooted(const std::string& p) {
    const std::string& root = host_root();
    if (p.empty() || p[0] != '/') return p;
    if (!root.empty() && (p == root || p.compare(0, root.size() + 1, root + "/") == 0)) return p;
    return host_path(p);
}

// Looks a program up in PATH (before fork: nothing after fork may allocate).
std::string _findProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
    std::istringstream in(dirs);
    std::string dir;
    while (std::getline(in, dir, ':')) {
        if (dir.empty()) continue;
        std::string full = dir + "/" + name;
        if (access(full.c_str(), X_OK) == 0) return full;
    }
    return "";
}

bool _isSysfsEcho(const std::string& line, const char* suffix) {
    auto w = _split(line);
    if (w.size() != 4 || w[0] != "echo" || w[2] != ">" || !_safeWord(w[1])) return false;
    const std::string& p = w[3];
    const size_t n = std::strlen(suffix);
    return p.compare(0, 5, "/sys/") == 0 && p.size() > n && p.compare(p.size() - n, n, suffix) == 0 &&
           p.find("..") == std::string::npos && !_hasShellMeta(p);
}

// The key-edge and wake-up scripts of the standby: "#/bin/bash" and lines of
// "echo WORD > /sys/.../edge" or ".../power/wakeup".
bool _isStandbyScript(const std::string& cmd) {
    if (cmd.compare(0, 2, "#/") != 0 && cmd.compare(0, 2, "#!") != 0) return false;
    std::istringstream in(cmd);
    std::string line;
    std::getline(in, line);  // the interpreter line
    bool any = false;
    while (std::getline(in, line)) {
        if (_split(line).empty()) continue;
        if (!_isSysfsEcho(line, "/edge") && !_isSysfsEcho(line, "/power/wakeup")) return false;
        any = true;
    }
    return any;
}

Plan _planHost(const std::string& cmd) {
    Plan plan;
    if (cmd == "pgrep -f syslogd | xargs kill -9") {
        plan.eAction = Action::StopSyslogd;
        return plan;
    }
    if (cmd.compare(0, 26, "/app/data/busybox syslogd ") == 0 && !_hasShellMeta(cmd)) {
        plan.eAction = Action::StartSyslogd;
        return plan;
    }
    if (_isStandbyScript(cmd)) {
        plan.eAction = Action::Record;
        return plan;
    }
    if (cmd == "pkill udhcpc; pkill -9 -f udhcpc" || cmd == "pkill udhcpc") {
        plan.eAction = Action::Record;
        return plan;
    }
    std::vector<std::string> w = _split(cmd);
    if (w.empty()) return plan;
    const std::string& c0 = w[0];

    if ((c0 == "ifdown" || c0 == "ifup") && (w.size() == 2 || (w.size() == 3 && w[2] == "&")) &&
        _safeWord(w[1])) {
        plan.eAction = Action::Record;
        return plan;
    }
    if (w.size() == 1 && c0 == "reboot") {
        plan.eAction = Action::Record;
        return plan;
    }
    if (w.size() == 2 && c0 == "killall" && w[1] == "gauge") {
        plan.eAction = Action::EndSelf;
        return plan;
    }
    if (w.size() == 1 && c0 == "sync") {
        plan.eAction = Action::Sync;
        return plan;
    }
    if (w.size() == 4 && c0 == "echo" && w[2] == ">" && _safeWord(w[1])) {
        const std::string& p = w[3];
        const bool pwm = p.compare(0, 24, "/sys/class/pwm/pwmchip0/") == 0 &&
                         p.size() > 11 && p.compare(p.size() - 11, 11, "/duty_cycle") == 0 &&
                         p.find("..") == std::string::npos && !_hasShellMeta(p);
        if (p == "/sys/power/state" || pwm) {
            plan.eAction = Action::WriteFile;
            plan.outPath = _rooted(p);
            plan.text = w[1] + "\n";
            return plan;
        }
        return plan;
    }
    // Everything below runs a program with arguments; shell syntax is refused.
    if (c0 == "cp" && w.size() >= 3 && !_hasShellMeta(cmd)) {
        std::string cp = _findProgram("cp");
        if (cp.empty()) return plan;
        plan.argv.push_back(cp);
        for (size_t i = 1; i < w.size(); ++i) {
            if (w[i][0] == '-') return plan;  // no options
            std::string a = _rooted(w[i]);
            if (a.find_first_of("*?[") != std::string::npos) {
                glob_t g{};
                if (glob(a.c_str(), 0, nullptr, &g) == 0) {
                    for (size_t k = 0; k < g.gl_pathc; ++k) plan.argv.emplace_back(g.gl_pathv[k]);
                } else {
                    plan.argv.push_back(a);  // no match: cp reports it, as the shell would
                }
                globfree(&g);
            } else {
                plan.argv.push_back(a);
            }
        }
        plan.eAction = Action::Exec;
        return plan;
    }
    if (c0 == "tail" && w.size() == 5 && w[3] == ">" && w[1].size() > 1 && w[1][0] == '-' &&
        w[1].find_first_not_of("0123456789", 1) == std::string::npos && !_hasShellMeta(w[2]) &&
        !_hasShellMeta(w[4]) && w[2][0] == '/' && w[4][0] == '/') {
        std::string tail = _findProgram("tail");
        if (tail.empty()) return plan;
        plan.argv = {tail, "-n", w[1].substr(1), "--", _rooted(w[2])};
        plan.outPath = _rooted(w[4]);
        plan.eAction = Action::Exec;
        return plan;
    }
    if (c0 == "fw_printenv" || c0 == "/usr/sbin/fw_printenv" || c0 == "fw_setenv" || c0 == "/usr/sbin/fw_setenv") {
        const std::string tool = c0.substr(c0.rfind('/') == std::string::npos ? 0 : c0.rfind('/') + 1);
        plan.argv.push_back(host_path("/usr/sbin/" + tool));
        for (size_t i = 1; i < w.size(); ++i) {
            if (!_safeWord(w[i])) return Plan{};
            plan.argv.push_back(w[i]);
        }
        plan.eAction = Action::Exec;
        return plan;
    }
    return plan;
}

// ---- Running -------------------------------------------------------------------
struct Child {
    pid_t pid = -1;
    int readFd = -1;  // stdout pipe of a popen-like run
};

// fork + exec with the signal mask cleared and the given descriptors.
// parentDeathKill: the child is killed when the forking thread ends.
Child _spawn(const std::vector<std::string>& args, const std::string& outPath, bool wantPipe, bool parentDeathKill) {
    Child child;
    if (args.empty()) return child;
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int outFd = -1;
    int pipeFds[2] = {-1, -1};
    if (!outPath.empty()) {
        outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (outFd < 0) return child;
    }
    if (wantPipe && pipe2(pipeFds, O_CLOEXEC) != 0) {
        if (outFd >= 0) close(outFd);
        return child;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        if (parentDeathKill) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
        }
        if (outFd >= 0) dup2(outFd, STDOUT_FILENO);
        if (pipeFds[1] >= 0) dup2(pipeFds[1], STDOUT_FILENO);
        // The command gets standard input, output and error only, not the
        // program's devices and sockets.
        close_range(3, ~0U, 0);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (outFd >= 0) close(outFd);
    if (pipeFds[1] >= 0) close(pipeFds[1]);
    if (pid < 0) {
        if (pipeFds[0] >= 0) close(pipeFds[0]);
        return child;
    }
    child.pid = pid;
    child.readFd = pipeFds[0];
    return child;
}

int _waitStatus(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

void _record(const std::string& cmd) {
    std::string runDir = host_path("/run");
    mkdir(runDir.c_str(), 0755);
    std::string line;
    for (char c : cmd) {
        if (c == '\n') line += "\\n";
        else if (c != '\r') line += c;
    }
    line += '\n';
    std::lock_guard<std::mutex> lock(s_runnerMutex);
    int fd = open(host_path("/run/commands.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t n = write(fd, line.data(), line.size());
    (void)n;
    close(fd);
}

int _stopSyslogd() {
    std::lock_guard<std::mutex> lock(s_runnerMutex);
    const int pid = s_syslogdPid.exchange(0);
    if (pid <= 0) return kExit(1);  // nothing of ours to stop
    kill(pid, SIGKILL);
    _waitStatus(pid);
    return 0;
}

int _startSyslogd() {
    std::lock_guard<std::mutex> lock(s_runnerMutex);
    if (s_syslogdPid.load() > 0) return 0;  // ours runs already
    const std::string unshare = _findProgram("unshare");
    const std::string busybox = _findProgram("busybox");
    if (unshare.empty() || busybox.empty()) {
        std::printf("HOST| no unshare or busybox: the log goes to the console file\n");
        return kExit(127);
    }
    const std::string sock = host_path("/dev/log");
    mkdir(host_path("/dev").c_str(), 0755);
    mkdir(host_path("/app").c_str(), 0755);
    mkdir(host_path("/app/data").c_str(), 0755);
    unlink(sock.c_str());
    // The root is handed to the inner shell as a positional argument, never
    // pasted into its script.
    std::vector<std::string> args = {
        unshare, "-Urm", "/bin/sh", "-c",
        "mount --bind \"$1/dev\" /dev && exec \"$2\" syslogd -n -O \"$1/app/data/messages\"",
        "syslogd", host_root(), busybox};
    Child c = _spawn(args, "", false, true);
    if (c.pid < 0) return -1;
    // Wait until the socket is there or the daemon has given up.
    for (int i = 0; i < 200; ++i) {
        struct stat st{};
        if (stat(sock.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            s_syslogdPid = c.pid;
            return 0;
        }
        int status = 0;
        if (waitpid(c.pid, &status, WNOHANG) == c.pid) {
            std::printf("HOST| the log daemon could not start: the log goes to the console file\n");
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    s_syslogdPid = c.pid;  // started but slow: keep it so that it can be stopped
    return 0;
}

int _writeFile(const Plan& plan) {
    int fd = open(plan.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return kExit(1);
    ssize_t n = write(fd, plan.text.data(), plan.text.size());
    close(fd);
    return n == static_cast<ssize_t>(plan.text.size()) ? 0 : kExit(1);
}

void _refuse(const char* command) { std::printf("HOST| command refused in host mode: %s\n", command); }

// The streams of host_popen and what host_pclose returns for them.
struct OpenStream {
    FILE* stream;
    pid_t pid;     // -1: status below
    int status;
};
std::mutex s_streamMutex;
std::vector<OpenStream> s_streams;

FILE* _emptyStream(int status) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
    close(fds[1]);
    FILE* f = fdopen(fds[0], "r");
    if (f == nullptr) {
        close(fds[0]);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(s_streamMutex);
    s_streams.push_back({f, -1, status});
    return f;
}

int _runPlan(const Plan& plan, const char* command) {
    switch (plan.eAction) {
        case Action::Refuse:
            _refuse(command);
            return -1;
        case Action::Exec: {
            Child c = _spawn(plan.argv, plan.outPath, false, false);
            return c.pid < 0 ? -1 : _waitStatus(c.pid);
        }
        case Action::StopSyslogd:
            return _stopSyslogd();
        case Action::StartSyslogd:
            return _startSyslogd();
        case Action::Sync:
            sync();
            return 0;
        case Action::Record:
            _record(command);
            return 0;
        case Action::EndSelf:
            // Process-directed, so the signal thread (the only one that takes
            // SIGTERM) receives it.
            kill(getpid(), SIGTERM);
            return 0;
        case Action::WriteFile:
            return _writeFile(plan);
    }
    return -1;
}

}  // namespace

// The panel's shell. The command starts with no signal blocked (the
// program's threads block the signal thread's signals, and a daemon started
// from here must not inherit that).
std::vector<std::string> _shellArgs(const char* command) { return {"/bin/sh", "-c", command}; }

int host_run(const char* command) {
    if (command == nullptr) return -1;
    if (!host_mode()) {
        Child c = _spawn(_shellArgs(command), "", false, false);
        return c.pid < 0 ? -1 : _waitStatus(c.pid);
    }
    return _runPlan(_planHost(command), command);
}

FILE* host_popen(const char* command) {
    if (command == nullptr) return nullptr;
    Plan plan = host_mode() ? _planHost(command) : Plan{Action::Exec, _shellArgs(command), "", ""};
    if (plan.eAction == Action::Exec && plan.outPath.empty()) {
        Child c = _spawn(plan.argv, "", true, false);
        if (c.pid < 0) return nullptr;
        FILE* f = fdopen(c.readFd, "r");
        if (f == nullptr) {
            close(c.readFd);
            kill(c.pid, SIGKILL);
            _waitStatus(c.pid);
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(s_streamMutex);
        s_streams.push_back({f, c.pid, 0});
        return f;
    }
    const int status = _runPlan(plan, command);
    if (plan.eAction == Action::Refuse) return nullptr;
    return _emptyStream(status);
}

int host_pclose(FILE* stream) {
    if (stream == nullptr) return -1;
    OpenStream entry{nullptr, -1, -1};
    {
        std::lock_guard<std::mutex> lock(s_streamMutex);
        for (auto it = s_streams.begin(); it != s_streams.end(); ++it) {
            if (it->stream == stream) {
                entry = *it;
                s_streams.erase(it);
                break;
            }
        }
    }
    if (entry.stream == nullptr) return -1;
    std::fclose(stream);
    return entry.pid > 0 ? _waitStatus(entry.pid) : entry.status;
}

int host_syslogd_pid() {
    const int pid = s_syslogdPid.load();
    if (pid <= 0) return 0;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {  // it ended by itself
        int expected = pid;
        s_syslogdPid.compare_exchange_strong(expected, 0);
        return 0;
    }
    return pid;
}
