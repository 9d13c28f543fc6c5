// The serial EEPROM on the I2C bus, in two partitions with file-like
// positions over a RAM copy and a background writer; and the file EEPROM,
// a 32 KiB image kept in a file.
#pragma once

#include "Platforms/K10/platform_types.h"

typedef enum
{
    I2CEEPROMPART_IOCALIB = 0,
    I2CEEPROMPART_USER = 1,
    I2CEEPROMPART_MAX = 2,
} I2CEEPROMPART_T;

typedef struct
{
    U32 dataSize;
    U32 dataStartAddr;
} EEPROMPARTINFO_T;

#define I2C_EEPROM_SIZE 512u
#define FILE_EEPROM_SIZE (32u * 1024u)

// I2C EEPROM.
BOOL i2c_eeprom_init(void);
BOOL i2c_eeprom_deinit(void);
U32 i2c_eeprom_get_size(I2CEEPROMPART_T partition);
S32 i2c_eeprom_get_position(I2CEEPROMPART_T partition);
BOOL i2c_eeprom_set_position(I2CEEPROMPART_T partition, S32 offset);
U32 i2c_eeprom_read(I2CEEPROMPART_T partition, void* pDest, U32 numBytes);
U32 i2c_eeprom_write(I2CEEPROMPART_T partition, const void* pSrc, U32 numBytes);
BOOL i2c_eeprom_is_eof(I2CEEPROMPART_T partition);
// Hands the partition's changes to the writer thread.
BOOL i2c_eeprom_sync(I2CEEPROMPART_T partition);

// The chip's slave address and register of a byte address below 512.
void _i2c_eeprom_chip_address(U32 address, U8* pSlave, U8* pRegister);

// File EEPROM.
void eeprom_init(void);
void eeprom_deinit(void);
void eeprom_read(U32 address, void* buff, U32 size);
void eeprom_write(U32 address, const void* buff, U32 size);
