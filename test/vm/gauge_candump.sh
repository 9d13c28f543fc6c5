#!/bin/sh
# gauge in panel mode on can0 with can-utils: cansend frames reach its
# dispatcher, candump hears its DM1.
[ "$VM_ARCH" = amd64 ] || exit 77
exec python3 "$(dirname "$0")/gauge_vm.py" candump
