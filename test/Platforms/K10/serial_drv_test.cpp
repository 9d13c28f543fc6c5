// Serial port driver against a pseudo-terminal standing in for the device.
#include "Platforms/K10/serial_drv.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "death_style.h"
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test/Platforms/host/host_test_support.h"

namespace {

// The master side of a pseudo-terminal whose slave is linked at
// ROOT/dev/ttySP<port> (or ttyUSB<port>).
struct Pty
{
    // The value -1 stands for no descriptor, so the destructor closes nothing unless posix_openpt
    // succeeded.
    int master = -1;
    Pty(const std::string& root, const char* device)
    {
        // O_NOCTTY keeps this terminal from becoming the controlling terminal of the test process.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        // Both calls must come before the driver opens the slave: it gets its access rights here
        // and stays locked until unlockpt.
        grantpt(master);
        unlockpt(master);
        std::filesystem::create_directories(root + "/dev");
        // The link gives the slave, whose own name differs from run to run, the fixed name the
        // driver looks for. symlink fails when the name is taken, so a root can hold one Pty per
        // device name.
        EXPECT_EQ(symlink(ptsname(master), (root + "/dev/" + device).c_str()), 0);
    }
    ~Pty()
    {
        if (master >= 0)
            close(master);
    }
    // Reads what arrives within waitMs of quiet.
    std::string Drain(int waitMs = 300) const
    {
        std::string out;
        for (;;) {
            struct pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, waitMs) <= 0)
                break;
            char buf[4096];
            const ssize_t n = read(master, buf, sizeof(buf));
            if (n <= 0)
                break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
};

// Guards the two buffers below, which Collect fills from the driver's callback while the test
// thread reads them. Nothing in this file empties them, so a test that counts from zero needs them
// still empty when its body starts.
std::mutex g_rxMutex;
std::vector<U32> g_rxChunks;
std::string g_rxBytes;

// Receive callback handed to uart_open. It records the length of the call as well as the bytes, so
// that a test can check both the chunk sizes and the joined stream.
void Collect(U8* pBuffer, U32 bufLen)
{
    std::lock_guard<std::mutex> lock(g_rxMutex);
    g_rxChunks.push_back(bufLen);
    g_rxBytes.append(reinterpret_cast<char*>(pBuffer), bufLen);
}

size_t Collected()
{
    std::lock_guard<std::mutex> lock(g_rxMutex);
    return g_rxBytes.size();
}

// Polls every 10 ms up to 500 times, so it gives up after about 5 seconds. The last line counts
// again because bytes may have arrived during the final sleep. More bytes than asked for also
// count as success.
bool WaitFor(size_t bytes)
{
    for (int i = 0; i < 500 && Collected() < bytes; ++i)
        usleep(10000);
    return Collected() >= bytes;
}

// One combination of line settings with the control flags it must produce: all bits of expectSet
// have to be on and all bits of expectClear off.
struct Settings
{
    UART_DATA_BITS_T data;
    UART_STOP_BITS_T stop;
    UART_PARITY_T parity;
    tcflag_t expectSet;
    tcflag_t expectClear;
};

}  // namespace

TEST(SerialDriver, OpensRawWithTheAskedLineSettings)
{
    const Settings cases[] = {
        {UART_DATA_BITS_8, UART_STOP_BITS_1, UART_PARITY_NONE, CS8 | CREAD, PARENB | CSTOPB},
        // A pseudo-terminal always keeps 8 bits without parity enable; the
        // stop-bit and odd-parity choices are what it shows of the others.
        {UART_DATA_BITS_7, UART_STOP_BITS_2, UART_PARITY_ODD, CREAD | PARODD | CSTOPB, 0},
        {UART_DATA_BITS_8, UART_STOP_BITS_1, UART_PARITY_EVEN, CS8 | CREAD, PARODD | CSTOPB},
    };
    for (const Settings& c : cases) {
        // Every case runs with its own Pty and root, so the ttySP2 link can be made anew.
        hosttest::RunInFreshRoot([&](const std::string& root) {
            Pty pty(root, "ttySP2");
            ASSERT_TRUE(uart_open(UART_PORT_2, UART_BAUDRATE_115200, c.data, c.stop, c.parity, nullptr));
            const int fd = uart_get_porthandle(UART_PORT_2);
            ASSERT_GE(fd, 0);
            struct termios tio;
            ASSERT_EQ(tcgetattr(fd, &tio), 0);
            // Comparing with the whole mask demands all its bits; a plain non-zero test would pass
            // with one of them set.
            EXPECT_EQ(tio.c_cflag & c.expectSet, c.expectSet);
            EXPECT_EQ(tio.c_cflag & c.expectClear, 0u);
            // With the input, output and local flags all zero, the line does no newline
            // translation, echo or line editing, and bytes pass unchanged.
            EXPECT_EQ(tio.c_iflag, 0u);
            EXPECT_EQ(tio.c_oflag, 0u);
            EXPECT_EQ(tio.c_lflag, 0u);
            // VMIN and VTIME both zero make read return at once with whatever is there, even
            // nothing, so waiting has to be done outside read.
            EXPECT_EQ(tio.c_cc[VMIN], 0);
            EXPECT_EQ(tio.c_cc[VTIME], 0);
            EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B115200));
            EXPECT_TRUE(uart_close(UART_PORT_2));
            EXPECT_EQ(uart_get_porthandle(UART_PORT_2), -1);
        });
    }
}

TEST(SerialDriver, DevicePathsGoThroughTheRoot)
{
    hosttest::RunInFreshRoot([](const std::string& root) {
        // No link has been made in this root yet, so there is no device to open and the call has
        // to return false.
        EXPECT_FALSE(uart_open(UART_PORT_3, UART_BAUDRATE_9600, UART_DATA_BITS_8, UART_STOP_BITS_1,
                               UART_PARITY_NONE, nullptr));
        Pty usb(root, "ttyUSB1");
        EXPECT_TRUE(uart_open(UART_PORT_USB1, UART_BAUDRATE_9600, UART_DATA_BITS_8, UART_STOP_BITS_1,
                              UART_PARITY_NONE, nullptr));
        // Port USB1 is open at this point, but ttyUSB0 has no link; success here would mean that
        // the ports share a path.
        EXPECT_FALSE(uart_open(UART_PORT_USB0, UART_BAUDRATE_9600, UART_DATA_BITS_8, UART_STOP_BITS_1,
                               UART_PARITY_NONE, nullptr));
        uart_close(UART_PORT_USB1);
        EXPECT_TRUE(uart_close(UART_PORT_USB0));  // closed: nothing to do
    });
}

TEST(SerialDriver, BurstReachesTheCallbackInChunksOfAtMost255)
{
    hosttest::RunInFreshRoot([](const std::string& root) {
        Pty pty(root, "ttySP2");
        ASSERT_TRUE(uart_open(UART_PORT_2, UART_BAUDRATE_115200, UART_DATA_BITS_8, UART_STOP_BITS_1,
                              UART_PARITY_NONE, Collect));
        // 300 bytes cannot fit in one chunk of 255, so at least two calls are needed. The letters
        // repeat every 26 bytes, which does not divide 255, so a lost or swapped chunk shows up in
        // the comparison.
        std::string burst;
        for (int i = 0; i < 300; ++i)
            burst += static_cast<char>('A' + i % 26);
        ASSERT_EQ(write(pty.master, burst.data(), burst.size()), 300);
        ASSERT_TRUE(WaitFor(300));
        // The port is closed before the lock is taken. Holding the lock here would block Collect,
        // and a close that waits for the receive thread would then hang.
        uart_close(UART_PORT_2);
        std::lock_guard<std::mutex> lock(g_rxMutex);
        EXPECT_EQ(g_rxBytes, burst);
        EXPECT_GE(g_rxChunks.size(), 2u);
        for (U32 n : g_rxChunks) {
            EXPECT_GE(n, 1u);
            EXPECT_LE(n, 255u);
        }
    });
}

TEST(SerialDriver, ReopeningJoinsTheOldReceiveThread)
{
    hosttest::RunInFreshRoot([](const std::string& root) {
        Pty pty(root, "ttySP2");
        ASSERT_TRUE(uart_open(UART_PORT_2, UART_BAUDRATE_115200, UART_DATA_BITS_8, UART_STOP_BITS_1,
                              UART_PARITY_NONE, Collect));
        // The port is opened again without a close in between, this time with no callback. A
        // receive thread left from the first open would compete for the bytes written next.
        ASSERT_TRUE(uart_open(UART_PORT_2, UART_BAUDRATE_115200, UART_DATA_BITS_8, UART_STOP_BITS_1,
                              UART_PARITY_NONE, nullptr));
        ASSERT_EQ(write(pty.master, "xyz", 3), 3);
        // Gives a leftover receive thread time to take the bytes; without the pause the zero count
        // below would prove little.
        usleep(200000);
        EXPECT_EQ(Collected(), 0u);  // no callback any more: the caller reads
        char buf[8] = {0};
        U32 n = 0;
        EXPECT_TRUE(uart_read_buffer_wait(UART_PORT_2, buf, sizeof(buf), 2000, &n));
        // The text is built from the returned count, so the check does not depend on a terminating
        // zero.
        EXPECT_EQ(std::string(buf, n), "xyz");
        uart_close(UART_PORT_2);
    });
}

TEST(SerialDriver, ReadsRefuseWhileAReceiveThreadOwnsTheInput)
{
    hosttest::RunInFreshRoot([](const std::string& root) {
        Pty pty(root, "ttySP2");
        ASSERT_TRUE(uart_open(UART_PORT_2, UART_BAUDRATE_115200, UART_DATA_BITS_8, UART_STOP_BITS_1,
                              UART_PARITY_NONE, Collect));
        // The outputs start at non-zero values to show that a refused read sets them to zero
        // instead of leaving them alone.
        U8 byte = 7;
        EXPECT_FALSE(uart_read_byte(UART_PORT_2, &byte));
        EXPECT_EQ(byte, 0);
        U8 buf[4];
        U32 n = 99;
        EXPECT_FALSE(uart_read_buffer(UART_PORT_2, buf, sizeof(buf), &n));
        EXPECT_EQ(n, 0u);
        n = 99;
        EXPECT_FALSE(uart_read_buffer_wait(UART_PORT_2, reinterpret_cast<char*>(buf), sizeof(buf), 100, &n));
        EXPECT_EQ(n, 0u);
        uart_close(UART_PORT_2);
    });
}

TEST(SerialDriver, TimedReadWithZeroTimeoutReturnsAtOnce)
{
    hosttest::RunInFreshRoot([](const std::string& root) {
        Pty pty(root, "ttySP2");
        ASSERT_TRUE(uart_open(UART_PORT_2, UART_BAUDRATE_115200, UART_DATA_BITS_8, UART_STOP_BITS_1,
                              UART_PARITY_NONE, nullptr));
        ASSERT_EQ(write(pty.master, "ab", 2), 2);
        // Lets both bytes reach the slave first, so that the false result comes from the zero
        // timeout and not from an empty line.
        usleep(50000);
        char buf[4];
        U32 n = 9;
        EXPECT_FALSE(uart_read_buffer_wait(UART_PORT_2, buf, sizeof(buf), 0, &n));
        EXPECT_EQ(n, 0u);
        // The bytes are still there for a later read.
        U8 b = 0;
        // Takes 'a' and leaves 'b', so the next read returns one byte although the buffer has room
        // for four; a short read still counts as success.
        EXPECT_TRUE(uart_read_byte(UART_PORT_2, &b));
        EXPECT_EQ(b, 'a');
        n = 0;
        EXPECT_TRUE(uart_read_buffer(UART_PORT_2, reinterpret_cast<U8*>(buf), sizeof(buf), &n));
        EXPECT_EQ(n, 1u);
        EXPECT_FALSE(uart_read_buffer_wait(UART_PORT_2, buf, sizeof(buf), 50, &n));  // nothing more
        uart_close(UART_PORT_2);
    });
}

// A write larger than the line's output buffer is taken in parts; the
// driver completes it instead of reporting a cut sentence as sent.
TEST(SerialDriver, WriteLargerThanTheOutputBufferIsCompleted)
{
    hosttest::RunInFreshRoot([](const std::string& root) {
        Pty pty(root, "ttySP2");
        ASSERT_TRUE(uart_open(UART_PORT_2, UART_BAUDRATE_115200, UART_DATA_BITS_8, UART_STOP_BITS_1,
                              UART_PARITY_NONE, nullptr));
        std::vector<U8> data(256 * 1024);
        // The sequence runs 3, 10, 17 and so on, wrapping at 256. As 7 is odd, all 256 byte values
        // occur, including control characters that a line not in raw mode would alter.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<U8>(i * 7 + 3);
        std::string received;
        // The reader has to run before the write starts, because the write blocks this thread and
        // needs the other side emptied to get on.
        std::thread reader([&] {
            // A slow reader: the writer meets a full buffer again and again.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // The deadline ends the loop even if the write falls short, so that join returns and
            // the test fails instead of hanging.
            while (std::chrono::steady_clock::now() < until && received.size() < data.size()) {
                char buf[1024];
                struct pollfd p = {pty.master, POLLIN, 0};
                if (poll(&p, 1, 50) > 0) {
                    const ssize_t n = read(pty.master, buf, sizeof(buf));
                    if (n > 0)
                        received.append(buf, static_cast<size_t>(n));
                }
            }
        });
        const BOOL ok = uart_write_buffer(UART_PORT_2, data.data(), static_cast<U32>(data.size()));
        // Nothing guards received with a lock; the join is what makes it ready to read on this
        // thread.
        reader.join();
        EXPECT_TRUE(ok);
        // This must stop the test on a mismatch, since memcmp below reads data.size() bytes from
        // both buffers.
        ASSERT_EQ(received.size(), data.size());
        EXPECT_EQ(0, memcmp(received.data(), data.data(), data.size()));
        uart_close(UART_PORT_2);
    });
}

TEST(SerialDriver, WriteOnABlockedLineFailsInsteadOfHanging)
{
    hosttest::RunInFreshRoot([](const std::string& root) {
        Pty pty(root, "ttySP2");
        ASSERT_TRUE(uart_open(UART_PORT_2, UART_BAUDRATE_115200, UART_DATA_BITS_8, UART_STOP_BITS_1,
                              UART_PARITY_NONE, nullptr));
        std::vector<U8> data(1024 * 1024, 'x');  // nobody reads the other side
        EXPECT_FALSE(uart_write_buffer(UART_PORT_2, data.data(), static_cast<U32>(data.size())));
        // A failed write leaves the port open: flush succeeds here, while on a closed port it
        // stops the program.
        EXPECT_TRUE(uart_flush(UART_PORT_2, TRUE, TRUE));
        uart_close(UART_PORT_2);
    });
}

TEST(SerialDriverDeathTest, OperationsOnAClosedPortStopTheProgram)
{
    PANEL_THREADSAFE_DEATH_TESTS();
    // The text is a regular expression, hence the escaped brackets. The statement runs in a child
    // process, so the stop does not end the test run.
    EXPECT_DEATH(uart_flush(UART_PORT_2, TRUE, TRUE), "m_portHandles\\[uart\\] != -1");
    const U8 b = 0;
    EXPECT_DEATH(uart_write_buffer(UART_PORT_2, &b, 1), "m_portHandles\\[uart\\] != -1");
}
