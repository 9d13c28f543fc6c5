// Test support of the I/O board link: a board on the master side of a
// pseudo-terminal linked at ROOT/dev/ttySP2, with its own sentence framing
// (written here from the wire format, not with the link's encoder).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Port/System/database.h"
#include "app/iob_internal.h"
#include "app/iob_link.h"
#include "test/Platforms/host/host_test_support.h"

namespace iobtest {

inline std::string Frame(const std::string& body, bool lower = false)
{
    std::string s = "$" + body + "*";
    unsigned sum = 0;
    for (unsigned char c : s)
        sum += c;
    char cs[4];
    snprintf(cs, sizeof(cs), lower ? "%02x" : "%02X", sum & 0xFF);
    return s + cs;
}

// The board: records every sentence the panel writes (without CR and NUL)
// and, while answering, replies with a sentence of the same letter.
class Board
{
public:
    explicit Board(const std::string& root)
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master_, 0);
        grantpt(master_);
        unlockpt(master_);
        std::filesystem::create_directories(root + "/dev");
        EXPECT_EQ(symlink(ptsname(master_), (root + "/dev/ttySP2").c_str()), 0);
        thread_ = std::thread([this] { Run(); });
    }
    ~Board()
    {
        stop_ = true;
        thread_.join();
        close(master_);
    }
    void Answer(bool on) { answer_ = on; }
    void Inject(const std::string& bytes) const
    {
        EXPECT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    std::vector<std::string> Sentences()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return sentences_;
    }
    std::string Raw()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return raw_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sentences_.clear();
        raw_.clear();
    }
    size_t Count(const std::string& sentence)
    {
        size_t n = 0;
        for (const auto& s : Sentences())
            n += s == sentence;
        return n;
    }
    // Waits (generously) until at least n sentences arrived.
    bool WaitSentences(size_t n, int timeoutMs = 5000)
    {
        for (int i = 0; i < timeoutMs / 10; ++i) {
            if (Sentences().size() >= n)
                return true;
            usleep(10000);
        }
        return Sentences().size() >= n;
    }

private:
    void Run()
    {
        std::string line;
        while (!stop_) {
            struct pollfd p = {master_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
                continue;
            char buf[512];
            const ssize_t n = read(master_, buf, sizeof(buf));
            for (ssize_t i = 0; i < n; ++i) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    raw_ += buf[i];
                }
                if (buf[i] == '\r') {
                    {
                        std::lock_guard<std::mutex> lock(mutex_);
                        sentences_.push_back(line);
                    }
                    if (answer_ && line.size() > 1 && line[0] == '$') {
                        const std::string reply = Frame(std::string(1, line[1])) + "\r";
                        Inject(reply);
                    }
                    line.clear();
                } else if (buf[i] != 0) {
                    line += buf[i];
                }
            }
        }
    }

    int master_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> answer_{true};
    std::mutex mutex_;
    std::vector<std::string> sentences_;
    std::string raw_;
};

// The "UART RX" thread's work for the duration of a test.
class Decoder
{
public:
    Decoder()
        : thread_([this] {
              while (!stop_) {
                  UARTDecode();
                  usleep(5000);
              }
          })
    {
    }
    ~Decoder()
    {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A fresh process and root with the database initialised, the board's port
// open and the link's locks created (no start-up burst).
template <typename F>
void RunLinked(F&& body)
{
    hosttest::RunInFreshRoot([&](const std::string& root) {
        H_DATABASE_InitializeDatabase();
        Board board(root);
        UARTInit();
        IO_vCreateLocks();
        Decoder decoder;
        body(root, board);
    });
}

// A fresh process and root with only the database (no port).
template <typename F>
void RunWithDatabase(F&& body)
{
    hosttest::RunInFreshRoot([&](const std::string& root) {
        H_DATABASE_InitializeDatabase();
        body(root);
    });
}

inline U32 Fetch(DBINDEX index, BOOL* pbValid = nullptr)
{
    U32 v = 0;
    const BOOL ok = H_DATABASE_bFetchU32(index, &v);
    if (pbValid)
        *pbValid = ok;
    return v;
}

inline bool Valid(DBINDEX index)
{
    BOOL ok = FALSE;
    Fetch(index, &ok);
    return ok != 0;
}

}  // namespace iobtest
