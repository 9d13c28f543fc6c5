#!/bin/sh
# The CAN driver on can0 (a vcan interface) against the kernel's SocketCAN.
prog="$VM_BUILD/test/test_vm_drivers"
[ -x "$prog" ] || { echo "not built: $prog"; exit 77; }
exec "$prog" --gtest_filter='VmCan.*' --gtest_brief=1
