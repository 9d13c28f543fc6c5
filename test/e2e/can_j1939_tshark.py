#!/usr/bin/env python3
"""The frames the panel sends on the engine bus, as ecu_sim recorded them,
read back by Wireshark's J1939 dissector: priority, parameter group,
source and destination of every frame are what the sender asked for.
The candump log becomes a pcap file (LINKTYPE_CAN_SOCKETCAN). Skipped
(status 77) where tshark is not installed."""
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77
BUILD = os.environ.get("PANEL_BUILD_DIR", "")
ECU_SIM = os.path.join(BUILD, "test", "peers", "ecu_sim", "ecu_sim")
CAN_PROBE = os.path.join(BUILD, "test", "peers", "can_probe", "can_probe")
LINKTYPE_CAN_SOCKETCAN = 227
CAN_EFF_FLAG = 0x80000000

# (priority, PGN argument (PDU1: destination in the low byte), source, data)
SENT = [
    (6, 0xEA00, 0x28, "E5FE00"),             # request to 0
    (6, 0xEAFF, 0x28, "ECFE00"),             # request to all
    (3, 0xEA00 + 0xF9, 0x28, "CAFE00"),      # request to 0xF9, priority 3
    (3, 0x0000 + 0x00, 0x28, "01FFFFFFFFFFFFFF"),  # TSC1 to 0 (PGN 0)
    (6, 0xD700 + 0x17, 0x28, "0102030405060708"),  # binary data transfer reply to 0x17
    (6, 0xFECA, 0x28, "00FF000000000000"),   # DM1 (PDU2)
    (6, 0xFFF0, 0x28, "0102030405060708"),   # proprietary B (PDU2)
    (7, 0xFEE6, 0x28, "0000000000000000"),   # time/date, priority 7
    (6, 0x1EF2C, 0x28, "0102030405060708"),  # data page 1, PDU1 to 0x2C
]


def expected_fields(prio, pgn, sa):
    pf = (pgn >> 8) & 0xFF
    if pf < 240:
        return (prio, pgn & 0x3FF00, sa, pgn & 0xFF)
    return (prio, pgn & 0x3FFFF, sa, None)


def log_to_pcap(log_path, pcap_path):
    frames = []
    with open(log_path) as f:
        for line in f:
            m = re.match(r"^\((\d+)\.(\d{6})\) can\d+ ([0-9A-F]{3}|[0-9A-F]{8})#([0-9A-F]*)$", line.strip())
            if not m:
                continue
            sec, usec, ident, data = int(m.group(1)), int(m.group(2)), m.group(3), bytes.fromhex(m.group(4))
            can_id = int(ident, 16) | (CAN_EFF_FLAG if len(ident) == 8 else 0)
            frames.append((sec, usec, can_id, data))
    with open(pcap_path, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, LINKTYPE_CAN_SOCKETCAN))
        for sec, usec, can_id, data in frames:
            # The SocketCAN pseudo-header carries the identifier big-endian.
            rec = struct.pack(">IBBBB", can_id, len(data), 0, 0, 0) + data.ljust(8, b"\0")
            f.write(struct.pack("<IIII", sec, usec, len(rec), len(rec)) + rec)
    return len(frames)



def kernel_can_interface():
    """can0 when the kernel has SocketCAN and the interface exists (then the
    panel uses it and ecu_sim must too); None on the virtual bus."""
    try:
        s = socket.socket(socket.AF_CAN, socket.SOCK_RAW, socket.CAN_RAW)
    except (OSError, AttributeError):
        return None
    s.close()
    return "can0" if os.path.exists("/sys/class/net/can0") else None

def main():
    tshark = shutil.which("tshark")
    if tshark is None:
        print("tshark is not installed")
        return SKIP
    for prog in (ECU_SIM, CAN_PROBE):
        if not os.access(prog, os.X_OK):
            print("not built: " + prog)
            return SKIP
    tmp = tempfile.mkdtemp(prefix="panel-e2e-j1939-")
    root = os.path.join(tmp, "root")
    os.makedirs(root)
    env = dict(os.environ, PANEL_ROOT=root)
    log = os.path.join(tmp, "ecu.log")
    iface = kernel_can_interface()
    where = ["--iface", iface] if iface else []
    ecu = subprocess.Popen([ECU_SIM, "--name", "ecu", "--log", log] + where, env=env, stdout=subprocess.PIPE)
    try:
        # ecu_sim says where it is once it listens.
        print(ecu.stdout.readline().decode(errors="replace").strip())
        args = ["%X:%X:%X#%s" % s for s in SENT]
        probe = subprocess.run([CAN_PROBE] + ([] if iface else ["--wait-member"]) + args, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, timeout=120)
        if probe.returncode != 0:
            print(probe.stdout.decode(errors="replace"))
            print("FAIL: can_probe status %d" % probe.returncode)
            return 1
        end = time.monotonic() + 30
        while time.monotonic() < end:
            with open(log) as f:
                if sum(1 for _ in f) >= len(SENT):
                    break
            time.sleep(0.1)
        ecu.send_signal(signal.SIGTERM)
        ecu.wait(timeout=10)

        pcap = os.path.join(tmp, "bus.pcap")
        count = log_to_pcap(log, pcap)
        if count != len(SENT):
            print("FAIL: %d frames recorded, %d sent" % (count, len(SENT)))
            return 1
        result = subprocess.run(
            [tshark, "-n", "-r", pcap, "-d", "can.subdissector,j1939", "-T", "fields", "-E", "separator=,",
             "-e", "j1939.priority", "-e", "j1939.pgn", "-e", "j1939.src_addr", "-e", "j1939.dst_addr"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        if result.returncode != 0:
            print(result.stderr.decode(errors="replace"))
            print("FAIL: tshark status %d" % result.returncode)
            return 1
        rows = [r for r in result.stdout.decode().splitlines() if r.strip()]
        failed = len(rows) != len(SENT)
        for (prio, pgn, sa, _), row in zip(SENT, rows):
            want = expected_fields(prio, pgn, sa)
            fields = row.split(",")
            got_dst = int(fields[3], 0) if len(fields) > 3 and fields[3] != "" else None
            got = (int(fields[0], 0), int(fields[1], 0), int(fields[2], 0), got_dst)
            if want[3] is None and got[3] == 255:
                got = got[:3] + (None,)
            ok = got == want
            failed |= not ok
            print("%s priority %d PGN %6d source %3d destination %-4s  tshark: %s"
                  % ("ok  " if ok else "FAIL", want[0], want[1], want[2],
                     "-" if want[3] is None else str(want[3]), row))
        return 1 if failed else 0
    finally:
        if ecu.poll() is None:
            ecu.kill()
            ecu.wait()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
