#!/bin/sh
# The touch driver: tslib reading a uinput touch screen.
[ "$VM_ARCH" = amd64 ] || exit 77
prog="$VM_BUILD/test/test_vm_drivers"
[ -x "$prog" ] || { echo "not built: $prog"; exit 77; }
exec "$prog" --gtest_filter='VmTouch.*' --gtest_brief=1
