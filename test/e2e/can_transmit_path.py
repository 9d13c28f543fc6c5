#!/usr/bin/env python3
"""Frames the panel queues on the engine bus (H_CANTRANSMIT_vSend and the
"EngineCTX" task, driven by can_probe) reach ecu_sim on the virtual bus
unchanged and in order, including a burst larger than the transmit queue;
a 3-byte request goes out with three data bytes."""
import os
import re
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import panel_e2e as e2e  # noqa: E402


def main():
    if not e2e.built(e2e.ECU_SIM, e2e.CAN_PROBE):
        return e2e.SKIP
    tmp = tempfile.mkdtemp(prefix="panel-e2e-cantx-")
    root = os.path.join(tmp, "root")
    os.makedirs(root)
    env = dict(os.environ, PANEL_ROOT=root)
    log = os.path.join(tmp, "ecu.log")
    iface = e2e.kernel_can_interface()
    ecu = e2e.start_ecu_sim(env, log, iface, wait_listening=True)
    try:
        # (prio, pgn, sa, data hex); twelve 8-byte frames, then a request.
        sent = [(6, 0xFF00 + i, 0x28, "%02X00112233445566" % i) for i in range(12)]
        sent.append((6, 0xEA00, 0x28, "E5FE00"))           # request to 0 (3-byte form)
        sent.append((3, 0xEA00 + 0xF9, 0x28, "CAFE00"))    # request to 0xF9
        sent.append((6, 0xFEF1, 0x28, "0102"))             # padded with 0xFF to 8 bytes
        status, output = e2e.run_can_probe(env, iface, sent)
        print(output.strip()[-2000:])
        if status != 0:
            print("FAIL: can_probe status %d" % status)
            return 1

        expected = []
        for prio, pgn, sa, data in sent:
            if len(data) != 6:
                data = (data + "FF" * 8)[:16]
            expected.append("%08X#%s" % (e2e.j1939_id(prio, pgn, sa), data))
        heard = []
        end = time.monotonic() + 30
        while time.monotonic() < end:
            with open(log) as f:
                heard = [l.split(" ", 2)[2].strip() for l in f if re.match(r"^\(\d+\.\d{6}\) can0 ", l)]
            if len(heard) >= len(expected):
                break
            time.sleep(0.1)
        failed = heard != expected
        for i, want in enumerate(expected):
            got = heard[i] if i < len(heard) else "(nothing)"
            print("%s %-28s %s" % ("ok  " if got == want else "FAIL", want, got))
        if len(heard) > len(expected):
            print("FAIL: extra frames: %s" % heard[len(expected):])
        return 1 if failed else 0
    finally:
        e2e.stop(ecu, timeout=10)
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
