// The I2C EEPROM driver on the kernel's I2C bus: /dev/i2c-0 of the amd64
// guest is i2c-stub with two SMBus chips at 0x50 and 0x51, the two halves
// of the panel's 512-byte EEPROM. The test fills and reads the chips with
// its own SMBus byte-data transfers (which do not share the chips' byte
// pointer with the driver's transfers).
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "Platforms/K10/eeprom_drv.h"
#include "Platforms/K10/multithread.h"
#include "test/vm_drivers/vm_support.h"

namespace {

class Chips
{
public:
    Chips() { m_fd = open("/dev/i2c-0", O_RDWR | O_CLOEXEC); }
    ~Chips()
    {
        if (m_fd >= 0) close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    // One byte of the 512 by the panel's addressing: bit 8 selects the chip.
    bool write(U32 address, U8 value)
    {
        union i2c_smbus_data data;
        data.byte = value;
        return select(address) && transfer(I2C_SMBUS_WRITE, static_cast<U8>(address), &data);
    }
    int read(U32 address)
    {
        union i2c_smbus_data data;
        if (!select(address) || !transfer(I2C_SMBUS_READ, static_cast<U8>(address), &data)) return -1;
        return data.byte;
    }
    bool readAll(std::array<U8, 512>& image)
    {
        for (U32 a = 0; a < 512; a++) {
            const int v = read(a);
            if (v < 0) return false;
            image[a] = static_cast<U8>(v);
        }
        return true;
    }

private:
    bool select(U32 address)
    {
        return ioctl(m_fd, I2C_SLAVE, static_cast<unsigned long>(0x50 | ((address >> 8) & 1))) == 0;
    }
    bool transfer(U8 rw, U8 reg, union i2c_smbus_data* pData)
    {
        struct i2c_smbus_ioctl_data args;
        args.read_write = rw;
        args.command = reg;
        args.size = I2C_SMBUS_BYTE_DATA;
        args.data = pData;
        return ioctl(m_fd, I2C_SMBUS, &args) == 0;
    }
    int m_fd = -1;
};

U8 Initial(U32 a) { return static_cast<U8>(a * 7 + 3); }

TEST(VmI2cEeprom, ReadsBothChipsAndWritesBackOnlyTheChangedPartition)
{
    VM_ONLY();
    if (access("/dev/i2c-0", F_OK) != 0) GTEST_SKIP() << "no I2C bus in this guest";
    Chips chips;
    ASSERT_TRUE(chips.ok());
    for (U32 a = 0; a < 512; a++) ASSERT_TRUE(chips.write(a, Initial(a))) << "chip byte " << a;

    ThreadInit();
    ASSERT_TRUE(i2c_eeprom_init());

    // The whole chip was read at start: both halves, byte for byte.
    U8 calib[128];
    U8 user[384];
    ASSERT_EQ(i2c_eeprom_read(I2CEEPROMPART_IOCALIB, calib, sizeof(calib)), 128u);
    ASSERT_EQ(i2c_eeprom_read(I2CEEPROMPART_USER, user, sizeof(user)), 384u);
    for (U32 a = 0; a < 128; a++) EXPECT_EQ(calib[a], Initial(a)) << "byte " << a;
    for (U32 a = 0; a < 384; a++) EXPECT_EQ(user[a], Initial(128 + a)) << "byte " << 128 + a;
    EXPECT_EQ(user[300 - 128], Initial(300)) << "byte 300 is register 44 of the chip at 0x51";
    EXPECT_TRUE(i2c_eeprom_is_eof(I2CEEPROMPART_USER));

    // A change across the boundary of the two chips (bytes 250..269) and one
    // at the end; the calibration partition is changed back to what it was.
    ASSERT_TRUE(i2c_eeprom_set_position(I2CEEPROMPART_USER, 250 - 128));
    U8 change[20];
    for (U32 i = 0; i < sizeof(change); i++) change[i] = static_cast<U8>(0xA0 + i);
    ASSERT_EQ(i2c_eeprom_write(I2CEEPROMPART_USER, change, sizeof(change)), 20u);
    ASSERT_TRUE(i2c_eeprom_set_position(I2CEEPROMPART_USER, 383));
    const U8 last = 0x5C;
    ASSERT_EQ(i2c_eeprom_write(I2CEEPROMPART_USER, &last, 1), 1u);
    ASSERT_TRUE(i2c_eeprom_set_position(I2CEEPROMPART_IOCALIB, 0));
    ASSERT_EQ(i2c_eeprom_write(I2CEEPROMPART_IOCALIB, calib, sizeof(calib)), 128u);
    ASSERT_TRUE(i2c_eeprom_sync(I2CEEPROMPART_IOCALIB));
    ASSERT_TRUE(i2c_eeprom_sync(I2CEEPROMPART_USER));

    std::array<U8, 512> want;
    for (U32 a = 0; a < 512; a++) want[a] = Initial(a);
    for (U32 i = 0; i < sizeof(change); i++) want[250 + i] = change[i];
    want[511] = last;
    std::array<U8, 512> got{};
    EXPECT_TRUE(vmtest::WaitFor([&] { return chips.readAll(got) && got == want; }, 60));
    for (U32 a = 0; a < 512; a++) EXPECT_EQ(got[a], want[a]) << "chip byte " << a;

    // An untouched chip byte that the test changes behind the driver's back
    // stays as the test left it: only changed partitions are written.
    ASSERT_TRUE(chips.write(5, 0x99));
    ASSERT_TRUE(i2c_eeprom_sync(I2CEEPROMPART_IOCALIB));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(chips.read(5), 0x99);

    EXPECT_TRUE(i2c_eeprom_deinit());
}

}  // namespace
