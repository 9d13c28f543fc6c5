#!/bin/sh
# The I2C EEPROM driver on /dev/i2c-0 (i2c-stub chips at 0x50 and 0x51).
[ "$VM_ARCH" = amd64 ] || exit 77
prog="$VM_BUILD/test/test_vm_drivers"
[ -x "$prog" ] || { echo "not built: $prog"; exit 77; }
exec "$prog" --gtest_filter='VmI2cEeprom.*' --gtest_brief=1
