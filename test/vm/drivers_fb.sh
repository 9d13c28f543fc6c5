#!/bin/sh
# The display driver on /dev/fb0 (vfb): geometry, three pages, pan, the shown
# page read back.
[ "$VM_ARCH" = amd64 ] || exit 77
prog="$VM_BUILD/test/test_vm_drivers"
[ -x "$prog" ] || { echo "not built: $prog"; exit 77; }
exec "$prog" --gtest_filter='VmLcd.*' --gtest_brief=1
