// The CAN driver on the kernel's SocketCAN: can0 is a vcan interface in the
// test guest, and a raw socket of the test on the same interface is the
// other node. What the driver sends the test reads as the kernel's frame;
// what the test sends the driver reads as its frame record.
#include <errno.h>
#include <libsocketcan.h>
#include <linux/can.h>
#include <linux/can/error.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Platforms/K10/can_drv.h"
#include "test/vm_drivers/vm_support.h"

namespace {

// A raw socket on can0 that hears every frame (error frames included).
class Peer
{
public:
    Peer()
    {
        m_fd = socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
        if (m_fd < 0) return;
        struct ifreq ifr;
        std::memset(&ifr, 0, sizeof(ifr));
        std::snprintf(ifr.ifr_name, sizeof(ifr.ifr_name), "can0");
        struct sockaddr_can addr;
        std::memset(&addr, 0, sizeof(addr));
        addr.can_family = AF_CAN;
        can_err_mask_t all = CAN_ERR_MASK;
        if (ioctl(m_fd, SIOCGIFINDEX, &ifr) != 0 ||
            setsockopt(m_fd, SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &all, sizeof(all)) != 0) {
            close(m_fd);
            m_fd = -1;
            return;
        }
        addr.can_ifindex = ifr.ifr_ifindex;
        if (bind(m_fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr)) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~Peer()
    {
        if (m_fd >= 0) close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    bool send(canid_t id, const std::vector<U8>& data)
    {
        struct can_frame f;
        std::memset(&f, 0, sizeof(f));
        f.can_id = id;
        f.len = static_cast<U8>(data.size());
        if (!data.empty()) std::memcpy(f.data, data.data(), data.size());
        return write(m_fd, &f, sizeof(f)) == static_cast<ssize_t>(sizeof(f));
    }
    // The next frame within the time-out.
    bool receive(struct can_frame* pFrame, int timeoutMs = 20000)
    {
        struct pollfd p = {m_fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1) return false;
        return read(m_fd, pFrame, sizeof(*pFrame)) == static_cast<ssize_t>(sizeof(*pFrame));
    }
    // Whether a frame arrives within the time.
    bool quiet(int ms)
    {
        struct pollfd p = {m_fd, POLLIN, 0};
        return poll(&p, 1, ms) == 0;
    }

private:
    int m_fd = -1;
};

U64 SysStat(const char* pcName)
{
    std::ifstream in(std::string("/sys/class/net/can0/statistics/") + pcName);
    unsigned long long v = 0;
    in >> v;
    return v;
}

U64 NowMicros()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<U64>(tv.tv_sec) * 1000000u + static_cast<U64>(tv.tv_usec);
}

// The driver's next frame on CAN_PORT1 (the socket never blocks: poll it).
bool DriverReceive(CAN_MSG_T* pMsg)
{
    return vmtest::WaitFor([&] { return can_receive_message(CAN_PORT1, pMsg) == 0; });
}

class VmCan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VM_ONLY();
        ASSERT_EQ(can_open(CAN_PORT1), 0) << "can0 must be a vcan interface in the guest";
        CAN_MSG_T stale;
        while (can_receive_message(CAN_PORT1, &stale) == 0) {
        }
    }
    void TearDown() override
    {
        if (vmtest::InGuest()) can_close(CAN_PORT1);
    }
};

TEST_F(VmCan, OpensTheVirtualInterfaceWhoseBitRateTheKernelRefuses)
{
    // The kernel itself refuses the controller settings on a vcan interface;
    // the driver takes that as "nothing to configure" and the port is open.
    errno = 0;
    EXPECT_NE(can_set_bitrate("can0", 250000), 0);
    errno = 0;
    EXPECT_NE(can_set_restart_ms("can0", 1000), 0);
    int state = -1;
    EXPECT_NE(can_get_state("can0", &state), 0) << "a vcan interface reports no controller state";

    EXPECT_TRUE(can_is_open(CAN_PORT1));
    EXPECT_EQ(can_open(CAN_PORT1), 0) << "opening an open port changes nothing";
    EXPECT_EQ(can_status_get(CAN_PORT1), CAN_STATUS_ERROR_ACTIVE);
    // A new bit rate reopens the port, which works again.
    EXPECT_EQ(can_bitrate_set(CAN_PORT1, 500000), 0);
    EXPECT_TRUE(can_is_open(CAN_PORT1));
    EXPECT_EQ(can_bitrate_set(CAN_PORT1, 250000), 0);

    // Closed: stopped without asking the interface, and the interface is
    // still up for the others on it.
    EXPECT_EQ(can_close(CAN_PORT1), 0);
    EXPECT_FALSE(can_is_open(CAN_PORT1));
    EXPECT_EQ(can_status_get(CAN_PORT1), CAN_STATUS_STOPPED);
    CAN_MSG_T msg{};
    msg.msg_length = 1;
    EXPECT_EQ(can_transmit_message(CAN_PORT1, &msg), -1);
    EXPECT_EQ(can_receive_message(CAN_PORT1, &msg), -1);
    std::ifstream flags("/sys/class/net/can0/flags");
    unsigned long f = 0;
    flags >> std::hex >> f;
    EXPECT_NE(f & IFF_UP, 0u) << "can0 stays up after the port closes";
    EXPECT_EQ(can_bitrate_set(CAN_PORT1, 250000), -1) << "a closed port stays closed";
    EXPECT_EQ(can_open(CAN_PORT1), 0);
}

struct Frame {
    const char* name;
    canid_t kernelId;  // the kernel frame's identifier with its flag bits
    U32 id;
    U8 extend;
    U8 remote;
    std::vector<U8> data;
};

const std::vector<Frame>& Frames()
{
    static const std::vector<Frame> frames = {
        {"ET1 from the engine (extended, 8 bytes)", 0x98FEEE00u, 0x18FEEE00u, 1, 0, {0x5A, 0x64, 0xFF, 0xFF, 1, 2, 3, 4}},
        {"extended, 3 bytes", 0x8CF00400u, 0x0CF00400u, 1, 0, {0x11, 0x22, 0x33}},
        {"highest extended identifier, no data", 0x9FFFFFFFu, 0x1FFFFFFFu, 1, 0, {}},
        {"standard identifier, 2 bytes", 0x123u, 0x123u, 0, 0, {0xA5, 0x5A}},
        {"highest standard identifier, 8 bytes", 0x7FFu, 0x7FFu, 0, 0, {8, 7, 6, 5, 4, 3, 2, 1}},
        {"extended remote request", 0xD8EA00F9u, 0x18EA00F9u, 1, 1, {}},
        {"standard remote request", 0x40000321u, 0x321u, 0, 1, {}},
    };
    return frames;
}

TEST_F(VmCan, ReceivedFramesBecomeRecordsWithTheSocketsTimeStamp)
{
    Peer peer;
    ASSERT_TRUE(peer.ok());
    for (const Frame& f : Frames()) {
        SCOPED_TRACE(f.name);
        const U64 before = NowMicros();
        ASSERT_TRUE(peer.send(f.kernelId, f.data));
        CAN_MSG_T msg;
        std::memset(&msg, 0xCC, sizeof(msg));
        ASSERT_TRUE(DriverReceive(&msg));
        EXPECT_EQ(msg.id, f.id);
        EXPECT_EQ(msg.extend, f.extend);
        EXPECT_EQ(msg.request_remote, f.remote);
        EXPECT_EQ(msg.msg_length, f.data.size());
        for (size_t i = 0; i < f.data.size(); i++) EXPECT_EQ(msg.msg_content[i], f.data[i]) << "byte " << i;
        // The kernel's receive time (wall clock), taken between the send and now.
        EXPECT_GE(msg.timestampMicrosecs + 1000, before);
        EXPECT_LE(msg.timestampMicrosecs, NowMicros() + 1000);
    }
    CAN_MSG_T msg;
    EXPECT_EQ(can_receive_message(CAN_PORT1, &msg), -1) << "nothing else is waiting";
}

TEST_F(VmCan, TransmittedRecordsGoOutAsTheKernelsFrames)
{
    Peer peer;
    ASSERT_TRUE(peer.ok());
    for (const Frame& f : Frames()) {
        SCOPED_TRACE(f.name);
        CAN_MSG_T msg{};
        msg.id = f.id;
        msg.extend = f.extend;
        msg.request_remote = f.remote;
        msg.msg_length = static_cast<U8>(f.data.size());
        for (size_t i = 0; i < f.data.size(); i++) msg.msg_content[i] = f.data[i];
        for (size_t i = f.data.size(); i < 8; i++) msg.msg_content[i] = 0xEE;  // beyond the length
        ASSERT_EQ(can_transmit_message(CAN_PORT1, &msg), 0);
        struct can_frame frame;
        ASSERT_TRUE(peer.receive(&frame));
        EXPECT_EQ(frame.can_id, f.kernelId)
            << std::hex << "on the wire 0x" << frame.can_id << ", expected 0x" << f.kernelId;
        EXPECT_EQ(frame.len, f.data.size());
        for (size_t i = 0; i < f.data.size(); i++) EXPECT_EQ(frame.data[i], f.data[i]) << "byte " << i;
    }
    EXPECT_TRUE(peer.quiet(200)) << "one frame per transmission";
}

TEST_F(VmCan, ErrorFramesAreNeverReadAsData)
{
    Peer peer;
    Peer listener;  // a sender does not hear its own frames
    ASSERT_TRUE(peer.ok());
    ASSERT_TRUE(listener.ok());
    // An error frame (controller problem, bus-off) put on the interface.
    const std::vector<U8> errData = {0, CAN_ERR_CRTL_RX_WARNING, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(peer.send(CAN_ERR_FLAG | CAN_ERR_CRTL | CAN_ERR_BUSOFF, errData)) << std::strerror(errno);
    struct can_frame heard;
    ASSERT_TRUE(listener.receive(&heard)) << "the kernel passes error frames to a socket that asks for them";
    EXPECT_NE(heard.can_id & CAN_ERR_FLAG, 0u);
    // Only error frames waiting: no frame for the driver.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    CAN_MSG_T msg;
    EXPECT_EQ(can_receive_message(CAN_PORT1, &msg), -1);
    // An error frame before a data frame: the data frame comes through.
    ASSERT_TRUE(peer.send(CAN_ERR_FLAG | CAN_ERR_BUSOFF, errData));
    ASSERT_TRUE(peer.send(0x98FECA00u, {0x04, 0xFF, 0xC6, 0x0C, 0x03, 0x01, 0xFF, 0xFF}));
    ASSERT_TRUE(DriverReceive(&msg));
    EXPECT_EQ(msg.id, 0x18FECA00u);
    EXPECT_EQ(msg.extend, 1);
    EXPECT_EQ(msg.msg_length, 8);
    EXPECT_EQ(can_receive_message(CAN_PORT1, &msg), -1);
}

TEST_F(VmCan, StatisticsAreTheInterfacesCounters)
{
    Peer peer;
    ASSERT_TRUE(peer.ok());
    CAN_STATS_T before;
    ASSERT_EQ(can_statistics_get(CAN_PORT1, &before), 0);
    EXPECT_EQ(before.tx_packets, SysStat("tx_packets"));
    EXPECT_EQ(before.tx_bytes, SysStat("tx_bytes"));
    // Three frames out (8 + 3 + 0 bytes), two in (5 + 1 bytes).
    const U8 lengths[] = {8, 3, 0};
    for (U8 len : lengths) {
        CAN_MSG_T msg{};
        msg.id = 0x18FF0000u | len;
        msg.extend = 1;
        msg.msg_length = len;
        ASSERT_EQ(can_transmit_message(CAN_PORT1, &msg), 0);
        struct can_frame frame;
        ASSERT_TRUE(peer.receive(&frame));
    }
    ASSERT_TRUE(peer.send(0x98FEEE00u, {1, 2, 3, 4, 5}));
    ASSERT_TRUE(peer.send(0x123u, {9}));
    CAN_MSG_T msg;
    ASSERT_TRUE(DriverReceive(&msg));
    ASSERT_TRUE(DriverReceive(&msg));
    CAN_STATS_T after;
    ASSERT_EQ(can_statistics_get(CAN_PORT1, &after), 0);
    // A vcan interface counts every frame put on it as sent (and, looped
    // back to the other sockets, as received).
    EXPECT_EQ(after.tx_packets - before.tx_packets, 5u);
    EXPECT_EQ(after.tx_bytes - before.tx_bytes, 17u);
    EXPECT_EQ(after.rx_packets - before.rx_packets, 5u);
    EXPECT_EQ(after.rx_bytes - before.rx_bytes, 17u);
    EXPECT_EQ(after.rx_packets, SysStat("rx_packets"));
    EXPECT_EQ(after.rx_errors, SysStat("rx_errors"));
    EXPECT_EQ(after.tx_errors, SysStat("tx_errors"));
    EXPECT_EQ(after.collisions, SysStat("collisions"));
    // No controller behind the interface: its error counters stay 0.
    EXPECT_EQ(after.tx_berr_count, 0u);
    EXPECT_EQ(after.rx_berr_count, 0u);
    EXPECT_EQ(after.bus_off_count, 0u);
    EXPECT_EQ(after.bus_restart_count, 0u);
}

}  // namespace
