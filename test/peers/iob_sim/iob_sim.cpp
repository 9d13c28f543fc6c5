// iob_sim: a simulated I/O board on a pseudo-terminal.
//
// It links PANEL_ROOT/dev/ttySP2 (or --link PATH) to the slave side of a
// new pseudo-terminal and talks the board's sentence protocol on the master
// side: "$", a letter, comma-separated fields, "*", two hexadecimal digits of
// the 8-bit sum of every character from "$" to "*", and CR. Every valid
// command is answered at once with a sentence of the same letter. Written
// from the wire format alone.
//
// Control: a Unix stream socket (--control PATH) and/or a script of timed
// steps (--script FILE, lines "<ms> <command>"), one command per line:
//   in <0..8> <0|1>        set a digital input (6 = key on, 5 = autostart
//                           position, 4 = crank); sends a "q" report
//   key <0|1>              the same as "in 6"
//   analog <0..5> <value>  set a converted analog value (hex4 field)
//   alarm <0..255|none>    the alarm index sent with the digital inputs
//   versions <app> <boot> <hw>   versions reported to "W"
//   bootloader <0|1>       report the boot loader ("b") instead of "m"
//   guard <text>           the guard value "Z,<guard>" must carry (B007)
//   erases                 -> "erases <n>" erase commands taken by the boot loader
//   records                -> "records <n>" write commands taken by the boot loader
//   flash <addr> <n>       -> "flash <hex>" n bytes of the flash from addr
//                           (erased bytes read FF)
//   clock <epoch>          the board's clock (UTC seconds)
//   silent <0|1>           stop or resume answering
//   lower <0|1>            write the checksum in lower case
//   outputs                -> "outputs a,b,c,d,e" (last "H" command)
//   count <letter>         -> "count <n>" commands received with that letter
//   total                  -> "total <n>" valid commands received
//   last                   -> "last <sentence>" last valid command received
//   mirrors                -> "mirrors <n>" "Q" sentences received from the panel
//   quit                   end the program
//
// Boot loader: "Z,<guard>" restarts the board into its boot loader (a wrong
// guard is not answered); there "e,FFFF" erases the flash, "p,<addr>,<b>,..."
// (address in hexadecimal, maybe padded with blanks) writes the bytes and
// "x" starts the application. Outside the boot loader "e" and "p" write
// nothing.
// Replies on the socket end with "\n"; set commands answer "ok".
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

struct Board
{
    int in[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    unsigned analog[6] = {0x04B0, 0x0064, 0xFFFF, 0, 0, 0};  // 12.00 V, 100 ohm, open, ..., no transducer
    int alarm = -1;
    unsigned app = 0x05, boot = 0x02, hw = 0x03;
    bool bootloader = false;
    long long clockOffset = 0;  // board clock = now + offset
    bool silent = false;
    bool lower = false;
    unsigned outputs[5] = {0, 0, 0, 0, 0};
    unsigned sleepCode = 0;
    std::map<char, unsigned> counts;
    unsigned total = 0;
    unsigned mirrors = 0;
    std::string last;
    std::string guard = "B007";
    std::vector<unsigned char> flash = std::vector<unsigned char>(0x10000, 0xFF);
    unsigned erases = 0;
    unsigned records = 0;
};

Board g;
int g_master = -1;
FILE* g_log = nullptr;
volatile sig_atomic_t g_quit = 0;

long long NowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void Send(const std::string& body)
{
    std::string s = "$" + body + "*";
    unsigned sum = 0;
    for (unsigned char c : s)
        sum += c;
    char cs[4];
    snprintf(cs, sizeof(cs), g.lower ? "%02x" : "%02X", sum & 0xFF);
    s += cs;
    if (g_log)
        fprintf(g_log, "tx %s\n", s.c_str()), fflush(g_log);
    s += "\r";
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = write(g_master, s.data() + done, s.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            struct pollfd p = {g_master, POLLOUT, 0};
            poll(&p, 1, 100);
        } else
            break;
    }
}

std::string Hex(unsigned v, int digits)
{
    char b[16];
    snprintf(b, sizeof(b), "%0*X", digits, v);
    return b;
}

void SendInputs(char letter)
{
    std::string body(1, letter);
    for (int v : g.in)
        body += v ? ",1" : ",0";
    if (g.alarm >= 0)
        body += "," + Hex(static_cast<unsigned>(g.alarm), 2);
    Send(body);
}

void SendClock()
{
    time_t t = static_cast<time_t>(time(nullptr) + g.clockOffset);
    struct tm tm;
    gmtime_r(&t, &tm);
    char b[64];
    snprintf(b, sizeof(b), "B,%02X,%02X,%02X,%02X,%02X,%02X,%02X", tm.tm_sec, tm.tm_min, tm.tm_hour, tm.tm_wday + 1,
             tm.tm_mday, tm.tm_mon + 1, tm.tm_year - 100);
    Send(b);
}

unsigned HexAt(const std::string& s, size_t pos, size_t digits)
{
    if (pos >= s.size())
        return 0;
    return static_cast<unsigned>(strtoul(s.substr(pos, digits).c_str(), nullptr, 16));
}

// "p,<addr>,<b>,<b>,...": writes the bytes; false when a field is no number
// or the bytes run past the end of the flash.
bool WriteRecord(const std::string& body)
{
    std::vector<std::string> fields;
    size_t pos = 2;
    while (pos <= body.size()) {
        const size_t comma = body.find(',', pos);
        const size_t end = comma == std::string::npos ? body.size() : comma;
        fields.push_back(body.substr(pos, end - pos));
        pos = end + 1;
    }
    if (fields.size() < 2)
        return false;
    std::vector<unsigned> values;
    for (const std::string& f : fields) {
        char* end = nullptr;
        const unsigned long v = strtoul(f.c_str(), &end, 16);
        if (f.empty() || *end != 0 || v > 0xFFFF)
            return false;
        values.push_back(static_cast<unsigned>(v));
    }
    const unsigned address = values[0];
    if (address + values.size() - 1 > g.flash.size())
        return false;
    for (size_t i = 1; i < values.size(); ++i) {
        if (values[i] > 0xFF || fields[i].size() != 2)
            return false;
    }
    for (size_t i = 1; i < values.size(); ++i)
        g.flash[address + i - 1] = static_cast<unsigned char>(values[i]);
    return true;
}

// A received line: check it, then answer.
void Handle(std::string line)
{
    if (g_log)
        fprintf(g_log, "rx %s\n", line.c_str()), fflush(g_log);
    const size_t star = line.find('*');
    if (line.size() < 5 || line[0] != '$' || star == std::string::npos || star + 3 != line.size())
        return;
    unsigned sum = 0;
    for (size_t i = 0; i <= star; ++i)
        sum += static_cast<unsigned char>(line[i]);
    if ((sum & 0xFF) != HexAt(line, star + 1, 2))
        return;
    const std::string body = line.substr(1, star - 1);
    if (body.empty())
        return;
    const char letter = body[0];
    g.counts[letter]++;
    g.total++;
    g.last = line;
    if (letter == 'Q' && body.size() > 1) {
        // The panel's mirror of a report with an alarm index: that alarm is
        // acknowledged.
        g.mirrors++;
        g.alarm = 0xFF;
        return;
    }
    if (g.silent)
        return;
    switch (letter) {
    case 'W':
        Send(std::string("W,") + (g.bootloader ? "b," : "m,") +
             Hex(g.bootloader ? g.boot : g.app, 2) + ".0," + Hex(g.bootloader ? g.app : g.boot, 2) + ".0," +
             Hex(g.hw, 2));
        break;
    case 'H': {
        for (int i = 0; i < 5; ++i) {
            const size_t pos = 2 + 2 * static_cast<size_t>(i);
            g.outputs[i] = pos < body.size() && body[pos] != '0' ? 1 : 0;
        }
        Send("H");
        break;
    }
    case 'j':
    case 'J': {
        std::string b(1, letter);
        for (unsigned v : g.analog)
            b += "," + Hex(v, 4);
        Send(b);
        break;
    }
    case 'Q':
        SendInputs('Q');
        break;
    case 'B':
        SendClock();
        break;
    case 'A': {
        struct tm tm = {};
        tm.tm_sec = static_cast<int>(HexAt(body, 2, 2));
        tm.tm_min = static_cast<int>(HexAt(body, 5, 2));
        tm.tm_hour = static_cast<int>(HexAt(body, 8, 2));
        tm.tm_mday = static_cast<int>(HexAt(body, 14, 2));
        tm.tm_mon = static_cast<int>(HexAt(body, 17, 2)) - 1;
        tm.tm_year = static_cast<int>(HexAt(body, 20, 2)) + 100;
        g.clockOffset = static_cast<long long>(timegm(&tm)) - time(nullptr);
        Send("A");
        break;
    }
    case 's':
        g.sleepCode = HexAt(body, 2, 2);
        Send("s");
        break;
    case 'C':
        Send("C,0," + Hex(g.sleepCode, 2));
        break;
    case 'Z':
        if (body.size() > 2 && body.compare(2, std::string::npos, g.guard) == 0) {
            g.bootloader = true;
            Send("Z");
        }
        break;
    case 'e':
        if (g.bootloader && body == "e,FFFF") {
            std::fill(g.flash.begin(), g.flash.end(), 0xFF);
            g.erases++;
        }
        Send("e");
        break;
    case 'x':
        g.bootloader = false;
        Send("x");
        break;
    case 'p':
        if (g.bootloader && WriteRecord(body))
            g.records++;
        Send("p,0000");
        break;
    default:
        Send(std::string(1, letter));
        break;
    }
}

std::string Command(const std::string& line)
{
    char word[32] = {0};
    long a = 0, b = 0, c = 0;
    char text[32] = {0};
    if (sscanf(line.c_str(), "%31s", word) != 1)
        return "";
    const std::string w = word;
    if (w == "in" && sscanf(line.c_str(), "%*s %ld %ld", &a, &b) == 2 && a >= 0 && a < 9) {
        g.in[a] = b != 0;
        SendInputs('q');
        return "ok";
    }
    if (w == "key" && sscanf(line.c_str(), "%*s %ld", &a) == 1) {
        g.in[6] = a != 0;
        SendInputs('q');
        return "ok";
    }
    if (w == "analog" && sscanf(line.c_str(), "%*s %ld %ld", &a, &b) == 2 && a >= 0 && a < 6) {
        g.analog[a] = static_cast<unsigned>(b) & 0xFFFF;
        return "ok";
    }
    if (w == "alarm" && sscanf(line.c_str(), "%*s %31s", text) == 1) {
        g.alarm = strcmp(text, "none") == 0 ? -1 : static_cast<int>(strtol(text, nullptr, 0) & 0xFF);
        return "ok";
    }
    if (w == "versions" && sscanf(line.c_str(), "%*s %li %li %li", &a, &b, &c) == 3) {
        g.app = static_cast<unsigned>(a) & 0xFF;
        g.boot = static_cast<unsigned>(b) & 0xFF;
        g.hw = static_cast<unsigned>(c) & 0xFF;
        return "ok";
    }
    if (w == "bootloader" && sscanf(line.c_str(), "%*s %ld", &a) == 1) {
        g.bootloader = a != 0;
        return "ok";
    }
    if (w == "clock" && sscanf(line.c_str(), "%*s %ld", &a) == 1) {
        g.clockOffset = static_cast<long long>(a) - time(nullptr);
        return "ok";
    }
    if (w == "silent" && sscanf(line.c_str(), "%*s %ld", &a) == 1) {
        g.silent = a != 0;
        return "ok";
    }
    if (w == "lower" && sscanf(line.c_str(), "%*s %ld", &a) == 1) {
        g.lower = a != 0;
        return "ok";
    }
    if (w == "outputs") {
        char o[64];
        snprintf(o, sizeof(o), "outputs %u,%u,%u,%u,%u", g.outputs[0], g.outputs[1], g.outputs[2], g.outputs[3],
                 g.outputs[4]);
        return o;
    }
    if (w == "count" && sscanf(line.c_str(), "%*s %31s", text) == 1)
        return "count " + std::to_string(g.counts[text[0]]);
    if (w == "total")
        return "total " + std::to_string(g.total);
    if (w == "mirrors")
        return "mirrors " + std::to_string(g.mirrors);
    if (w == "last")
        return "last " + g.last;
    if (w == "guard" && sscanf(line.c_str(), "%*s %31s", text) == 1) {
        g.guard = text;
        return "ok";
    }
    if (w == "erases")
        return "erases " + std::to_string(g.erases);
    if (w == "records")
        return "records " + std::to_string(g.records);
    if (w == "flash" && sscanf(line.c_str(), "%*s %li %li", &a, &b) == 2 && a >= 0 && b >= 0 && a + b <= 0x10000) {
        std::string out = "flash ";
        for (long i = 0; i < b; ++i)
            out += Hex(g.flash[static_cast<size_t>(a + i)], 2);
        return out;
    }
    if (w == "quit") {
        g_quit = 1;
        return "ok";
    }
    return "error " + line;
}

void OnSignal(int)
{
    g_quit = 1;
}

int Usage()
{
    fprintf(stderr, "usage: iob_sim [--link PATH] [--control SOCKET] [--script FILE] [--log FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string link, control, script, logPath;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            return Usage();
        if (a == "--link")
            link = argv[++i];
        else if (a == "--control")
            control = argv[++i];
        else if (a == "--script")
            script = argv[++i];
        else if (a == "--log")
            logPath = argv[++i];
        else
            return Usage();
    }
    if (link.empty()) {
        const char* root = getenv("PANEL_ROOT");
        if (!root || !*root) {
            fprintf(stderr, "iob_sim: no --link and no PANEL_ROOT\n");
            return 2;
        }
        link = std::string(root) + "/dev/ttySP2";
    }
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    signal(SIGPIPE, SIG_IGN);

    g_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (g_master < 0 || grantpt(g_master) != 0 || unlockpt(g_master) != 0) {
        perror("iob_sim: pseudo-terminal");
        return 1;
    }
    const char* slaveName = ptsname(g_master);
    // Keep the slave side open and raw, so that what the board sends before
    // the panel opens the line is held unchanged, and the master never sees
    // a hang-up when the panel closes and reopens it.
    const int slave = open(slaveName, O_RDWR | O_NOCTTY);
    if (slave < 0) {
        perror("iob_sim: slave");
        return 1;
    }
    struct termios tio;
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    fcntl(g_master, F_SETFL, fcntl(g_master, F_GETFL) | O_NONBLOCK);

    if (!logPath.empty())
        g_log = fopen(logPath.c_str(), "a");

    std::vector<std::pair<long long, std::string>> steps;
    if (!script.empty()) {
        FILE* f = fopen(script.c_str(), "r");
        if (!f) {
            perror("iob_sim: script");
            return 1;
        }
        char line[256];
        while (fgets(line, sizeof(line), f)) {
            char* end = nullptr;
            const long ms = strtol(line, &end, 10);
            if (end == line)
                continue;
            std::string cmd = end;
            while (!cmd.empty() && (cmd.back() == '\n' || cmd.back() == '\r'))
                cmd.pop_back();
            steps.emplace_back(ms, cmd);
        }
        fclose(f);
    }

    int listener = -1;
    if (!control.empty()) {
        listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        if (control.size() >= sizeof(addr.sun_path)) {
            fprintf(stderr, "iob_sim: control path too long\n");
            return 1;
        }
        memcpy(addr.sun_path, control.c_str(), control.size() + 1);
        unlink(control.c_str());
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            listen(listener, 4) != 0) {
            perror("iob_sim: control socket");
            return 1;
        }
    }

    // The link last: whoever waits for it finds the board ready.
    unlink(link.c_str());
    if (symlink(slaveName, link.c_str()) != 0) {
        perror("iob_sim: link");
        return 1;
    }
    printf("iob_sim: %s -> %s\n", link.c_str(), slaveName);
    fflush(stdout);

    const long long start = NowMs();
    size_t nextStep = 0;
    std::string rx;
    std::vector<int> clients;
    std::map<int, std::string> clientBuf;
    while (!g_quit) {
        std::vector<struct pollfd> fds;
        fds.push_back({g_master, POLLIN, 0});
        if (listener >= 0)
            fds.push_back({listener, POLLIN, 0});
        for (int c : clients)
            fds.push_back({c, POLLIN, 0});
        int timeout = 100;
        if (nextStep < steps.size()) {
            const long long due = start + steps[nextStep].first - NowMs();
            timeout = due <= 0 ? 0 : (due < 100 ? static_cast<int>(due) : 100);
        }
        poll(fds.data(), fds.size(), timeout);
        while (nextStep < steps.size() && NowMs() >= start + steps[nextStep].first)
            Command(steps[nextStep++].second);

        if (fds[0].revents & POLLIN) {
            char buf[512];
            const ssize_t n = read(g_master, buf, sizeof(buf));
            for (ssize_t i = 0; i < n; ++i) {
                const char ch = buf[i];
                if (ch == '\r') {
                    if (!rx.empty())
                        Handle(rx);
                    rx.clear();
                } else if (ch == 0 || ch == '\n') {
                    continue;
                } else if (rx.size() < 512) {
                    rx += ch;
                }
            }
        }
        size_t k = 1;
        if (listener >= 0) {
            if (fds[k].revents & POLLIN) {
                const int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0)
                    clients.push_back(c);
            }
            ++k;
        }
        std::vector<int> closed;
        for (size_t i = k; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            const int c = fds[i].fd;
            char buf[512];
            const ssize_t n = read(c, buf, sizeof(buf));
            if (n <= 0) {
                closed.push_back(c);
                continue;
            }
            std::string& acc = clientBuf[c];
            acc.append(buf, static_cast<size_t>(n));
            size_t nl;
            while ((nl = acc.find('\n')) != std::string::npos) {
                std::string line = acc.substr(0, nl);
                acc.erase(0, nl + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                const std::string reply = Command(line) + "\n";
                if (write(c, reply.data(), reply.size()) < 0)
                    break;
            }
        }
        for (int c : closed) {
            close(c);
            clientBuf.erase(c);
            for (size_t i = 0; i < clients.size(); ++i)
                if (clients[i] == c) {
                    clients.erase(clients.begin() + static_cast<long>(i));
                    break;
                }
        }
    }
    unlink(link.c_str());
    if (!control.empty())
        unlink(control.c_str());
    return 0;
}
