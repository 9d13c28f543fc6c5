#!/bin/sh
# gauge in panel mode on can0 with the kernel's J1939 stack: its DM1, a DM2
# BAM it reassembles and its own BAM of the same codes.
[ "$VM_ARCH" = amd64 ] || exit 77
exec python3 "$(dirname "$0")/gauge_vm.py" j1939
