/*
 * Serves a small I2C EEPROM from memory, as partitions that are read and written like files with a
 * position. Reads and writes touch m_userBuffer; i2c_eeprom_sync copies a changed partition to
 * m_syncBuffer and flags it, and a background thread writes flagged partitions out, so a sync does
 * not wait for the slow bus. m_mutex guards the buffers, positions and flags while that thread
 * runs. The partition calls stop the program unless i2c_eeprom_init has succeeded.
 */
#include "Platforms/K10/eeprom_drv.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "Platforms/K10/multithread.h"
#include "Platforms/K10/safe_file.h"
#include "Platforms/K10/drv_assert.h"
#include "Platforms/host/host.h"


#define I2C_EEPROM_DEVICE "/dev/i2c-0"
#define I2C_EEPROM_SLAVE_LOW 0x50
#define I2C_EEPROM_TRIES 10
#define I2C_EEPROM_WAIT_MS 1000

namespace {
// Size, then start address. The second partition covers bytes 128 to 511 and so crosses address
// 256, where the slave address changes.
constexpr std::array<EEPROMPARTINFO_T, I2CEEPROMPART_MAX> m_partitions = {{
    {128, 0},    // I2CEEPROMPART_IOCALIB
    {384, 128},  // I2CEEPROMPART_USER
}};
static_assert(m_partitions[0].dataSize + m_partitions[1].dataSize == I2C_EEPROM_SIZE, "partitions fill the chip");
static_assert(m_partitions[1].dataStartAddr == m_partitions[0].dataStartAddr + m_partitions[0].dataSize);

// Used without a lock: i2c_eeprom_init is done with it before the thread starts, then the thread
// alone uses it, and i2c_eeprom_deinit closes it after the join.
int m_handle = -1;
// The chip is a plain 512-byte image file (development machine).
bool m_isImageFile = false;
std::string m_imagePath;
// What callers read and write, including changes not yet synced.
U8 m_userBuffer[I2C_EEPROM_SIZE];
// What was last handed over for writing; comparing it with m_userBuffer shows whether a sync has
// work to do.
U8 m_syncBuffer[I2C_EEPROM_SIZE];
S32 m_currentPositions[I2CEEPROMPART_MAX];
// One bit per partition that waits to be written, 1 << partition.
U32 m_eventFlags = 0;
MUTEXHANDLE_T m_mutex = nullptr;
EVENTHANDLE_T m_event = nullptr;
THREADHANDLE_T m_thread = nullptr;
std::atomic<bool> m_isInitialised{false};

void _i2c_eeprom_check_init()
{
    if (!m_isInitialised.load()) DRV_ASSERT("i2c_eeprom_drv not initialised!" && 0);
}

// The choice stays with the handle and applies to the transfers that follow, so it has to precede
// them.
bool _i2c_select(U8 slave) { return ioctl(m_handle, I2C_SLAVE, static_cast<unsigned long>(slave)) == 0; }

bool _i2c_smbus(char readWrite, U8 command, int size, union i2c_smbus_data* pData)
{
    struct i2c_smbus_ioctl_data args;
    args.read_write = readWrite;
    args.command = command;
    args.size = static_cast<U32>(size);
    args.data = pData;
    return ioctl(m_handle, I2C_SMBUS, &args) == 0;
}

// Selects the chip of an address; *pReg is the address within the chip.
bool _i2c_select_address(U32 address, U8* pReg)
{
    if (address >= I2C_EEPROM_SIZE) return false;
    U8 slave;
    _i2c_eeprom_chip_address(address, &slave, pReg);
    return _i2c_select(slave);
}

// Runs one transfer up to I2C_EEPROM_TRIES times, a millisecond apart (the
// chip does not answer while it writes); true once one succeeded.
template <typename Transfer>
bool _i2c_retry(Transfer transfer)
{
    for (int i = 0; i < I2C_EEPROM_TRIES; i++) {
        if (transfer()) return true;
        // No pause after the last try: ten tries have nine pauses.
        if (i + 1 < I2C_EEPROM_TRIES) usleep(1000);
    }
    return false;
}

BOOL _i2c_eeprom_read_byte(U32 address, U8* pValue)
{
    U8 reg;
    if (!_i2c_select_address(address, &reg)) return FALSE;
    const bool done = _i2c_retry([&] {
        union i2c_smbus_data data;
        // The first transfer sends only the address within the chip, the second reads the byte
        // found there. A retry repeats both, so the read never relies on an address from a failed
        // try.
        if (!_i2c_smbus(I2C_SMBUS_WRITE, reg, I2C_SMBUS_BYTE, nullptr) ||
            !_i2c_smbus(I2C_SMBUS_READ, 0, I2C_SMBUS_BYTE, &data))
            return false;
        *pValue = data.byte;
        return true;
    });
    if (done) return TRUE;
    fprintf(stderr, "ERROR: _i2c_eeprom_read_byte() - %s\n", strerror(errno));
    return FALSE;
}

BOOL _i2c_eeprom_write_byte(U32 address, U8 value)
{
    U8 reg;
    if (!_i2c_select_address(address, &reg)) return FALSE;
    const bool done = _i2c_retry([&] {
        union i2c_smbus_data data;
        data.byte = value;
        // The address within the chip travels as the command, followed by the byte. The chip is
        // then busy storing it, which the retries of the next transfer bridge.
        return _i2c_smbus(I2C_SMBUS_WRITE, reg, I2C_SMBUS_BYTE_DATA, &data);
    });
    if (done) return TRUE;
    fprintf(stderr, "ERROR: _i2c_eeprom_write_byte() - %s\n", strerror(errno));
    return FALSE;
}

// The image file's 512 bytes; bytes beyond a short file read as erased.
bool _image_read(U8* pImage)
{
    memset(pImage, 0xFF, I2C_EEPROM_SIZE);
    const int fd = open(m_imagePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = pread(fd, pImage, I2C_EEPROM_SIZE, 0);
    close(fd);
    if (n < 0) return false;
    if (static_cast<size_t>(n) < I2C_EEPROM_SIZE) memset(pImage + n, 0xFF, I2C_EEPROM_SIZE - static_cast<size_t>(n));
    return true;
}

// Puts bytes [start, start + count) into the image file, replacing it whole.
bool _image_write(const U8* pBuffer, U32 start, U32 count)
{
    U8 image[I2C_EEPROM_SIZE];
    if (!_image_read(image)) return false;
    // The other partition's bytes come from the file just read, so replacing the whole file keeps
    // them.
    memcpy(image + start, pBuffer + start, count);
    const int err = safe_file_write(m_imagePath.c_str(), image, I2C_EEPROM_SIZE);
    // The error comes back as a value; it is put into errno because the caller prints that.
    if (err != 0) errno = err;
    return err == 0;
}

// pBuffer is a full-size image indexed by chip address, not a pointer to the first wanted byte:
// with start 128, the data lands at pBuffer[128]. The write function below uses the same layout.
BOOL _i2c_eeprom_read_buffer(U32 start, U8* pBuffer, U32 count)
{
    if (m_isImageFile) {
        U8 image[I2C_EEPROM_SIZE];
        if (!_image_read(image)) {
            fprintf(stderr, "ERROR: _i2c_eeprom_read_byte() - %s\n", strerror(errno));
            return FALSE;
        }
        memcpy(pBuffer + start, image + start, count);
        return TRUE;
    }
    for (U32 a = start; a < start + count; a++) {
        if (!_i2c_eeprom_read_byte(a, &pBuffer[a])) return FALSE;
    }
    return TRUE;
}

BOOL _i2c_eeprom_write_buffer(U32 start, const U8* pBuffer, U32 count)
{
    if (m_isImageFile) {
        if (_image_write(pBuffer, start, count)) return TRUE;
        fprintf(stderr, "ERROR: _i2c_eeprom_write_byte() - %s\n", strerror(errno));
        return FALSE;
    }
    for (U32 a = start; a < start + count; a++) {
        if (!_i2c_eeprom_write_byte(a, pBuffer[a])) return FALSE;
    }
    return TRUE;
}

// One pass over the partitions waiting to be written. A partition whose
// write fails stays waiting and is tried again at the next pass.
void _i2c_eeprom_write_pending()
{
    U8 privateBuffer[I2C_EEPROM_SIZE];
    for (U32 p = 0; p < I2CEEPROMPART_MAX; p++) {
        const U32 bit = 1u << p;
        bool isPending = false;
        MutexLock(&m_mutex);
        if (m_eventFlags & bit) {
            // Copied under the lock and written after it is released, so that callers are not held
            // up by the bus. The bit is cleared together with the copy; a sync during the write
            // sets it again, and the newer data goes out in a later pass.
            memcpy(privateBuffer + m_partitions[p].dataStartAddr, m_syncBuffer + m_partitions[p].dataStartAddr,
                   m_partitions[p].dataSize);
            m_eventFlags &= ~bit;
            isPending = true;
        }
        MutexUnlock(&m_mutex);
        if (!isPending) continue;
        if (!_i2c_eeprom_write_buffer(m_partitions[p].dataStartAddr, privateBuffer, m_partitions[p].dataSize)) {
            MutexLock(&m_mutex);
            m_eventFlags |= bit;
            MutexUnlock(&m_mutex);
        }
    }
}

U32 _i2c_eeprom_thread_func(THREADHANDLE_T* pThreadHandle, void*)
{
    while (ThreadIsRunning(pThreadHandle)) {
        // The time limit matters as well as the signal: it brings the thread back for a partition
        // whose write failed, even if no further sync comes.
        EventTimedWait(&m_event, I2C_EEPROM_WAIT_MS);
        _i2c_eeprom_write_pending();
    }
    // What was handed over before the stop still reaches the chip.
    _i2c_eeprom_write_pending();
    return 0;
}

bool _valid(I2CEEPROMPART_T partition)
{
    return static_cast<int>(partition) >= 0 && static_cast<int>(partition) < I2CEEPROMPART_MAX;
}

void _i2c_eeprom_close()
{
    if (m_handle >= 0) close(m_handle);
    m_handle = -1;
}
}  // namespace

// Bit 8 of the address selects one of two slave addresses, the low 8 bits the byte behind it.
// Address 300 (0x12C) gives slave 0x51 and register 0x2C.
void _i2c_eeprom_chip_address(U32 address, U8* pSlave, U8* pRegister)
{
    *pSlave = static_cast<U8>(I2C_EEPROM_SLAVE_LOW | ((address >> 8) & 1u));
    *pRegister = static_cast<U8>(address & 0xFFu);
}

BOOL i2c_eeprom_init(void)
{
    if (m_isInitialised.load()) return TRUE;
    memset(m_userBuffer, 0, sizeof(m_userBuffer));
    memset(m_syncBuffer, 0, sizeof(m_syncBuffer));
    for (S32& position : m_currentPositions) position = 0;

    const std::string device = host_path(I2C_EEPROM_DEVICE);
    m_handle = open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (m_handle <= 0) {
        if (m_handle == 0) close(m_handle);
        m_handle = -1;
        return FALSE;
    }
    m_isImageFile = false;
    // A plain file refuses this I2C request. In host mode such a file is accepted as the chip's
    // image; anything else fails the start.
    if (!_i2c_select(I2C_EEPROM_SLAVE_LOW)) {
        struct stat st;
        if (host_mode() && fstat(m_handle, &st) == 0 && S_ISREG(st.st_mode)) {
            m_isImageFile = true;
            m_imagePath = device;
        } else {
            _i2c_eeprom_close();
            return FALSE;
        }
    }
    if (!_i2c_eeprom_read_buffer(0, m_syncBuffer, I2C_EEPROM_SIZE)) {
        _i2c_eeprom_close();
        return FALSE;
    }
    // Both buffers start equal to the chip, so the first sync writes nothing unless a caller
    // changed something.
    memcpy(m_userBuffer, m_syncBuffer, sizeof(m_userBuffer));
    m_eventFlags = 0;
    if (!MutexCreate(&m_mutex)) {
        _i2c_eeprom_close();
        return FALSE;
    }
    if (!EventCreate(&m_event, FALSE)) {
        MutexDestroy(&m_mutex);
        _i2c_eeprom_close();
        return FALSE;
    }
    // Started last, because the thread uses the mutex, the event and the loaded buffers at once.
    // Each failure releases what was created before it.
    if (!ThreadCreate(&m_thread, _i2c_eeprom_thread_func, nullptr, THREADPRIORITY_ABOVE_NORMAL)) {
        EventDestroy(&m_event);
        MutexDestroy(&m_mutex);
        _i2c_eeprom_close();
        return FALSE;
    }
    m_isInitialised.store(true);
    return TRUE;
}

// Stops the thread after its final pass, then frees what it used. Data written but not synced is
// lost, because the final pass takes its bytes from m_syncBuffer.
BOOL i2c_eeprom_deinit(void)
{
    if (!m_isInitialised.exchange(false)) return TRUE;
    // Requested before the signal, so that the woken thread finds the stop and does not wait
    // again.
    ThreadRequestShutdown(&m_thread);
    EventSignal(&m_event);
    // The mutex, event and handle must outlive the thread's last pass, hence the join before they
    // go.
    ThreadJoin(&m_thread);
    ThreadDestroy(&m_thread);
    EventDestroy(&m_event);
    MutexDestroy(&m_mutex);
    _i2c_eeprom_close();
    return TRUE;
}

U32 i2c_eeprom_get_size(I2CEEPROMPART_T partition)
{
    _i2c_eeprom_check_init();
    if (!_valid(partition)) return 0;
    return m_partitions[partition].dataSize;
}

S32 i2c_eeprom_get_position(I2CEEPROMPART_T partition)
{
    _i2c_eeprom_check_init();
    if (!_valid(partition)) return 0;
    MutexLock(&m_mutex);
    const S32 position = m_currentPositions[partition];
    MutexUnlock(&m_mutex);
    return position;
}

// Clamps instead of failing: in the 384-byte partition, 500 becomes 384 and -5 becomes 0. The size
// itself is allowed and means end of data.
BOOL i2c_eeprom_set_position(I2CEEPROMPART_T partition, S32 offset)
{
    _i2c_eeprom_check_init();
    if (!_valid(partition)) return FALSE;
    const S32 size = static_cast<S32>(m_partitions[partition].dataSize);
    if (offset < 0) offset = 0;
    if (offset > size) offset = size;
    MutexLock(&m_mutex);
    m_currentPositions[partition] = offset;
    MutexUnlock(&m_mutex);
    return TRUE;
}

U32 i2c_eeprom_read(I2CEEPROMPART_T partition, void* pDest, U32 numBytes)
{
    _i2c_eeprom_check_init();
    if (!_valid(partition) || pDest == nullptr) return 0;
    const EEPROMPARTINFO_T& info = m_partitions[partition];
    MutexLock(&m_mutex);
    const U32 position = static_cast<U32>(m_currentPositions[partition]);
    // The position stays within 0 to dataSize, so the subtraction cannot wrap. At position 380 of
    // 384, a request for 10 bytes yields 4, and the next one yields 0.
    const U32 count = numBytes < info.dataSize - position ? numBytes : info.dataSize - position;
    memcpy(pDest, m_userBuffer + info.dataStartAddr + position, count);
    m_currentPositions[partition] += static_cast<S32>(count);
    MutexUnlock(&m_mutex);
    return count;
}

// Changes memory alone; the bytes reach the chip after i2c_eeprom_sync. A result below numBytes
// means that the partition ended first.
U32 i2c_eeprom_write(I2CEEPROMPART_T partition, const void* pSrc, U32 numBytes)
{
    _i2c_eeprom_check_init();
    if (!_valid(partition) || pSrc == nullptr) return 0;
    const EEPROMPARTINFO_T& info = m_partitions[partition];
    MutexLock(&m_mutex);
    const U32 position = static_cast<U32>(m_currentPositions[partition]);
    const U32 count = numBytes < info.dataSize - position ? numBytes : info.dataSize - position;
    memcpy(m_userBuffer + info.dataStartAddr + position, pSrc, count);
    m_currentPositions[partition] += static_cast<S32>(count);
    MutexUnlock(&m_mutex);
    return count;
}

BOOL i2c_eeprom_is_eof(I2CEEPROMPART_T partition)
{
    _i2c_eeprom_check_init();
    if (!_valid(partition)) return FALSE;
    MutexLock(&m_mutex);
    const BOOL isEof = m_currentPositions[partition] >= static_cast<S32>(m_partitions[partition].dataSize);
    MutexUnlock(&m_mutex);
    return isEof;
}

// TRUE means that the partition is unchanged or handed to the thread, not that the chip already
// holds it; a failed write is not reported here.
BOOL i2c_eeprom_sync(I2CEEPROMPART_T partition)
{
    _i2c_eeprom_check_init();
    if (!_valid(partition)) return FALSE;
    const EEPROMPARTINFO_T& info = m_partitions[partition];
    MutexLock(&m_mutex);
    // Unchanged data is not handed over, which spares the chip needless write cycles.
    if (memcmp(m_userBuffer + info.dataStartAddr, m_syncBuffer + info.dataStartAddr, info.dataSize) != 0) {
        memcpy(m_syncBuffer + info.dataStartAddr, m_userBuffer + info.dataStartAddr, info.dataSize);
        m_eventFlags |= 1u << partition;
        EventSignal(&m_event);
    }
    MutexUnlock(&m_mutex);
    return TRUE;
}
