// Serial port driver: raw termios ports, a receive thread per port with a
// callback, non-blocking reads and writes that complete.
#include "Platforms/K10/serial_drv.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "Platforms/K10/drv_assert.h"
#include "Platforms/K10/multithread.h"
#include "Platforms/host/host.h"

#define UART_ASSERT(expr) DRV_ASSERT_IN("serial_drv.cpp", (expr), #expr)

namespace {

// A write that makes no progress for this long is given up (the line is
// blocked, e.g. by flow control or a peer that stopped reading).
constexpr int kWriteStallMs = 1000;
// The receive thread's wait for input; bounds the latency of uart_close.
constexpr int kRxPollMs = 50;

// Indexed directly by UART_BAUDRATE_T, so the order must follow the enum: UART_BAUDRATE_9600 is 5
// and picks B9600.
constexpr speed_t kBaudTable[] = {B110,   B300,   B1200,   B2400,   B4800,   B9600,  B19200,
                                  B38400, B57600, B115200, B230400, B460800, B921600};
static_assert(sizeof(kBaudTable) / sizeof(kBaudTable[0]) == UART_BAUDRATE_921600 + 1, "one speed per baud value");

// -1 marks a closed port. A port added to the enum needs its own -1 here, because a missing
// initialiser would be 0, which is a valid descriptor.
int m_portHandles[UART_PORT_MAX] = {-1, -1, -1, -1};
// A non-null entry also means that the receive thread owns the port's input; the read functions
// then refuse to run.
uart_callback_func m_callbackFuncs[UART_PORT_MAX] = {};
pthread_t m_threadHandles[UART_PORT_MAX] = {};
bool m_threadStarted[UART_PORT_MAX] = {};
std::atomic<bool> m_bRunThread[UART_PORT_MAX] = {};

// The number in the name is the enum value itself, so UART_PORT_2 is /dev/ttySP2 and not
// /dev/ttySP0.
std::string DevicePath(UART_PORT_T uart)
{
    char name[32];
    if (uart == UART_PORT_USB0 || uart == UART_PORT_USB1)
        snprintf(name, sizeof(name), "/dev/ttyUSB%d", static_cast<int>(uart));
    else
        snprintf(name, sizeof(name), "/dev/ttySP%d", static_cast<int>(uart));
    return host_path(name);
}

bool ValidPort(UART_PORT_T uart)
{
    return static_cast<int>(uart) >= 0 && uart < UART_PORT_MAX;
}

// Runs until uart_close clears the port's run flag. The descriptor is read once at the start; that
// holds because uart_open stores it before creating the thread and uart_close joins the thread
// before closing it.
void* ReceiveThread(void* pArg)
{
    const UART_PORT_T uart = static_cast<UART_PORT_T>(reinterpret_cast<intptr_t>(pArg));
    const int fd = m_portHandles[uart];
    U8 buffer[UART_RX_CHUNK];
    while (m_bRunThread[uart].load(std::memory_order_acquire)) {
        struct pollfd pfd = {fd, POLLIN, 0};
        const int ready = poll(&pfd, 1, kRxPollMs);
        // A timeout and an interrupted poll both go back to the loop test, so an idle port looks
        // at its run flag about every 50 ms.
        if (ready <= 0)
            continue;
        if (pfd.revents & (POLLERR | POLLNVAL)) {
            // Nothing to read from a broken line; wait out the period.
            (void)ThreadSleepCurrent(kRxPollMs);
            continue;
        }
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got > 0) {
            // The callback runs on this thread, so it must not close or reopen its own port:
            // uart_close would wait for the very thread it is called from.
            uart_callback_func cb = m_callbackFuncs[uart];
            if (cb)
                cb(buffer, static_cast<U32>(got));
        } else if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            // Hang-up (the other side of a pseudo-terminal closed): no data
            // until it comes back; do not spin.
            (void)ThreadSleepCurrent(kRxPollMs);
        }
    }
    return nullptr;
}

}  // namespace

BOOL uart_open(UART_PORT_T uart, UART_BAUDRATE_T baud, UART_DATA_BITS_T dataBits, UART_STOP_BITS_T stopBits,
               UART_PARITY_T parity, uart_callback_func pCallbackFunc)
{
    if (!ValidPort(uart))
        return FALSE;
    // An open port is closed first, its receive thread included, so a second open replaces the
    // settings without leaking the descriptor. The old connection is gone even when the new open
    // fails.
    uart_close(uart);
    UART_ASSERT(static_cast<int>(baud) >= 0 && baud <= UART_BAUDRATE_921600);

    const std::string path = DevicePath(uart);
    // O_NOCTTY keeps the port from becoming the controlling terminal of the process, and
    // O_NONBLOCK keeps open from waiting for a carrier signal.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return FALSE;

    struct termios tio;
    memset(&tio, 0, sizeof(tio));
    tcgetattr(fd, &tio);
    // Plain assignment drops the character size, parity and stop bits left by an earlier user of
    // the port. CLOCAL ignores the modem control lines, CREAD enables the receiver.
    tio.c_cflag = CREAD | CLOCAL;
    tio.c_cflag |= (dataBits == UART_DATA_BITS_7) ? CS7 : CS8;
    if (parity != UART_PARITY_NONE)
        tio.c_cflag |= PARENB;
    // Odd parity needs PARENB and PARODD together; PARENB alone is even parity.
    if (parity == UART_PARITY_ODD)
        tio.c_cflag |= PARODD;
    if (stopBits == UART_STOP_BITS_2)
        tio.c_cflag |= CSTOPB;
    // With these flags cleared there is no line editing, echo, signal character, newline
    // translation or software flow control, so binary data passes unchanged.
    tio.c_iflag = 0;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    for (int i = 0; i < 17 && i < NCCS; ++i)
        tio.c_cc[i] = 0;
    cfsetispeed(&tio, kBaudTable[baud]);
    cfsetospeed(&tio, kBaudTable[baud]);
    tcsetattr(fd, TCSANOW, &tio);
    // Discards input that arrived before the new settings took effect and may have been decoded at
    // another speed.
    tcflush(fd, TCIFLUSH);

    // The handle, the callback and the run flag must all be set before pthread_create, since the
    // new thread reads them as soon as it starts.
    m_portHandles[uart] = fd;
    if (pCallbackFunc) {
        m_callbackFuncs[uart] = pCallbackFunc;
        m_bRunThread[uart].store(true, std::memory_order_release);
        if (pthread_create(&m_threadHandles[uart], nullptr, ReceiveThread,
                           reinterpret_cast<void*>(static_cast<intptr_t>(uart))) != 0) {
            // Takes back the steps above, so a failed thread start leaves the port closed with
            // nothing for uart_close to join.
            m_bRunThread[uart].store(false);
            m_callbackFuncs[uart] = nullptr;
            close(fd);
            m_portHandles[uart] = -1;
            return FALSE;
        }
        m_threadStarted[uart] = true;
    }
    return TRUE;
}

BOOL uart_close(UART_PORT_T uart)
{
    if (!ValidPort(uart))
        return FALSE;
    if (m_portHandles[uart] == -1)
        return TRUE;
    if (m_threadStarted[uart]) {
        m_bRunThread[uart].store(false, std::memory_order_release);
        // Joining comes before close: a closed descriptor number can be given to another file, and
        // the thread would then read from that. The wait lasts up to one poll period plus any
        // callback still running.
        pthread_join(m_threadHandles[uart], nullptr);
        m_threadStarted[uart] = false;
        m_callbackFuncs[uart] = nullptr;
    }
    close(m_portHandles[uart]);
    m_portHandles[uart] = -1;
    return TRUE;
}

// Throws the buffered bytes away; to wait until output has been sent, use uart_drain_wait. With
// both flags FALSE nothing happens and the result is still TRUE.
BOOL uart_flush(UART_PORT_T uart, BOOL bFlushInput, BOOL bFlushOutput)
{
    UART_ASSERT(ValidPort(uart));
    UART_ASSERT(m_portHandles[uart] != -1);
    if (bFlushInput && bFlushOutput)
        tcflush(m_portHandles[uart], TCIOFLUSH);
    else if (bFlushInput)
        tcflush(m_portHandles[uart], TCIFLUSH);
    else if (bFlushOutput)
        tcflush(m_portHandles[uart], TCOFLUSH);
    return TRUE;
}

BOOL uart_write_buffer(UART_PORT_T uart, const U8* pBuffer, U32 bufferLen)
{
    UART_ASSERT(ValidPort(uart));
    UART_ASSERT(m_portHandles[uart] != -1);
    if (bufferLen == 0)
        return TRUE;
    if (!pBuffer)
        return FALSE;
    const int fd = m_portHandles[uart];
    U32 done = 0;
    // The port is non-blocking: a full output buffer takes part of the
    // sentence or none of it. Wait for room and hand over the rest, so that
    // TRUE always means every byte was accepted.
    while (done < bufferLen) {
        // If 60 of 100 bytes are taken, done becomes 60 and the next write offers the remaining
        // 40.
        const ssize_t n = write(fd, pBuffer + done, bufferLen - done);
        if (n > 0) {
            done += static_cast<U32>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return FALSE;
        // The 1000 ms limit starts afresh at each wait, so it bounds a stall and not the whole
        // call; a slow line that keeps taking bytes may need much longer.
        struct pollfd pfd = {fd, POLLOUT, 0};
        int ready;
        do {
            ready = poll(&pfd, 1, kWriteStallMs);
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0 || (pfd.revents & (POLLERR | POLLNVAL)))
            return FALSE;
    }
    return TRUE;
}

BOOL uart_write_byte(UART_PORT_T uart, U8 byteToSend)
{
    return uart_write_buffer(uart, &byteToSend, 1);
}

BOOL uart_read_byte(UART_PORT_T uart, U8* pByteRead)
{
    UART_ASSERT(ValidPort(uart));
    UART_ASSERT(m_portHandles[uart] != -1);
    if (pByteRead)
        *pByteRead = 0;
    if (m_callbackFuncs[uart] || !pByteRead)
        return FALSE;
    return read(m_portHandles[uart], pByteRead, 1) == 1 ? TRUE : FALSE;
}

BOOL uart_read_buffer(UART_PORT_T uart, U8* pBuffer, U32 bufferLen, U32* pNumBytesRead)
{
    UART_ASSERT(ValidPort(uart));
    UART_ASSERT(m_portHandles[uart] != -1);
    if (pNumBytesRead)
        *pNumBytesRead = 0;
    if (m_callbackFuncs[uart] || !pBuffer || bufferLen == 0)
        return FALSE;
    const ssize_t n = read(m_portHandles[uart], pBuffer, bufferLen);
    if (n <= 0)
        return FALSE;
    if (pNumBytesRead)
        *pNumBytesRead = static_cast<U32>(n);
    return TRUE;
}

BOOL uart_read_buffer_wait(UART_PORT_T uart, char* pBuffer, U32 bufferLen, U32 timeoutMs, U32* pNumBytesRead)
{
    UART_ASSERT(pBuffer != 0);
    UART_ASSERT(bufferLen != 0);
    UART_ASSERT(pNumBytesRead != 0);
    UART_ASSERT(ValidPort(uart));
    UART_ASSERT(m_portHandles[uart] != -1);
    *pNumBytesRead = 0;
    // A timeout of 0 returns FALSE without looking at the port, even when input is waiting.
    if (m_callbackFuncs[uart] || timeoutMs == 0)
        return FALSE;
    struct pollfd pfd = {m_portHandles[uart], POLLIN, 0};
    // poll takes a signed int and waits without limit on a negative one, so larger values are
    // capped: 0xFFFFFFFF becomes 0x7FFFFFFF.
    const int wait = timeoutMs > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(timeoutMs);
    int ready;
    do {
        ready = poll(&pfd, 1, wait);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0 || !(pfd.revents & POLLIN))
        return FALSE;
    // A single read takes what has arrived, up to bufferLen; the call does not wait for the buffer
    // to fill.
    const ssize_t n = read(m_portHandles[uart], pBuffer, bufferLen);
    if (n <= 0)
        return FALSE;
    *pNumBytesRead = static_cast<U32>(n);
    return TRUE;
}

// The driver keeps ownership of the descriptor: a caller must not close it, and it is valid only
// until uart_close.
int uart_get_porthandle(UART_PORT_T uart)
{
    if (!ValidPort(uart))
        return -1;
    return m_portHandles[uart];
}

// Blocks with no time limit until the output has been transmitted. TRUE from uart_write_buffer
// only means that the bytes were accepted for sending.
BOOL uart_drain_wait(UART_PORT_T uart)
{
    if (!ValidPort(uart) || m_portHandles[uart] == -1)
        return FALSE;
    return tcdrain(m_portHandles[uart]) == 0 ? TRUE : FALSE;
}
