#!/usr/bin/env python3
"""gauge in host mode on the virtual CAN bus: it joins PANEL_ROOT/run/can0/,
the frames a simulated engine controller (ecu_sim) sends reach its
parameter-group dispatcher (each group is announced on the console the first
time it arrives), and whatever the panel sends reaches ecu_sim as extended
J1939 frames. gauge's start-up needs the simulated I/O board (iob_sim)."""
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
SOURCE = os.environ.get("PANEL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
GAUGE = os.path.join(BUILD, "gauge")
ECU_SIM = os.path.join(BUILD, "test", "peers", "ecu_sim", "ecu_sim")
IOB_SIM = os.path.join(BUILD, "test", "peers", "iob_sim", "iob_sim")

# (candump frame, PGN the dispatcher derives, source address)
FRAMES = [
    ("18FEEE00#5A64FFFFFFFFFFFF", 65262, 0),    # ET1 from the engine
    ("0CF00400#FF7D7DE02EFFFFFF", 61444, 0),    # EEC1, priority 3
    ("18EA2CF9#E5FE00", 59904, 249),            # request to 0x2C: destination cleared
    ("18FECA00#04FFC60C0301FFFF", 65226, 0),    # DM1
    ("18FEF103#0102", 65265, 3),                # a short frame of an unlisted group
    ("19EF2C00#0102030405060708", 126764, 0),   # data page 1, PDU1: destination kept
]


def wait_for(pred, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if pred():
            return True
        time.sleep(0.05)
    return pred()


def read(path):
    try:
        with open(path, "r", errors="replace") as f:
            return f.read()
    except OSError:
        return ""



def kernel_can_interface():
    """can0 when the kernel has SocketCAN and the interface exists (then the
    panel uses it and ecu_sim must too); None on the virtual bus."""
    try:
        s = socket.socket(socket.AF_CAN, socket.SOCK_RAW, socket.CAN_RAW)
    except (OSError, AttributeError):
        return None
    s.close()
    return "can0" if os.path.exists("/sys/class/net/can0") else None


def j1939_fields(can_id):
    """Priority, parameter group, source and destination (None for PDU2) of
    a 29-bit identifier, from the J1939 identifier rules."""
    prio = (can_id >> 26) & 7
    pgn = (can_id >> 8) & 0x3FFFF
    pf = (pgn >> 8) & 0xFF
    if pf < 240:
        return prio, pgn & 0x3FF00, can_id & 0xFF, pgn & 0xFF
    return prio, pgn, can_id & 0xFF, None


def check_with_tshark(frames, tmp):
    """Wireshark's J1939 dissector reads the same fields from every frame;
    a list of failures (empty where tshark is missing)."""
    tshark = shutil.which("tshark")
    if tshark is None or not frames:
        return []
    pcap = os.path.join(tmp, "panel.pcap")
    with open(pcap, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 227))  # LINKTYPE_CAN_SOCKETCAN
        for sec, usec, can_id, data in frames:
            rec = struct.pack(">IBBBB", can_id | 0x80000000, len(data), 0, 0, 0) + data.ljust(8, b"\0")
            f.write(struct.pack("<IIII", sec, usec, len(rec), len(rec)) + rec)
    out = subprocess.run([tshark, "-n", "-r", pcap, "-d", "can.subdissector,j1939", "-T", "fields",
                          "-E", "separator=,", "-e", "j1939.priority", "-e", "j1939.pgn",
                          "-e", "j1939.src_addr", "-e", "j1939.dst_addr"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
    rows = [r for r in out.stdout.decode().splitlines() if r.strip()]
    failures = []
    if len(rows) != len(frames):
        failures.append("tshark decoded %d of %d frames" % (len(rows), len(frames)))
    for (_, _, can_id, _), row in zip(frames, rows):
        f = row.split(",")
        dst = int(f[3], 0) if len(f) > 3 and f[3] else None
        got = (int(f[0], 0), int(f[1], 0), int(f[2], 0), dst)
        want = j1939_fields(can_id)
        if want[3] is None and got[3] == 255:
            got = got[:3] + (None,)
        if got != want:
            failures.append("%08X: tshark %s, expected %s" % (can_id, got, want))
    return failures

def main():
    for prog in (GAUGE, ECU_SIM, IOB_SIM):
        if not os.access(prog, os.X_OK):
            print("not built: " + prog)
            return SKIP
    tmp = tempfile.mkdtemp(prefix="panel-e2e-can-")
    root = os.path.join(tmp, "root")
    procs = []
    try:
        subprocess.run(["sh", os.path.join(SOURCE, "scripts", "mkroot"), root], check=True,
                       stdout=subprocess.DEVNULL)
        env = dict(os.environ, PANEL_ROOT=root)
        iob = subprocess.Popen([IOB_SIM], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(iob)
        if not wait_for(lambda: os.path.islink(os.path.join(root, "dev", "ttySP2")), 30):
            print("iob_sim did not link dev/ttySP2")
            return 1
        out_path = os.path.join(tmp, "gauge.out")
        with open(out_path, "w") as out:
            gauge = subprocess.Popen([GAUGE], env=env, cwd=tmp, stdout=out, stderr=subprocess.STDOUT)
        procs.append(gauge)
        iface = kernel_can_interface()
        if iface:
            # The kernel has CAN: the panel opens the interface itself.
            if not wait_for(lambda: "T_CANRECEIVE_ENGBus_xInit: is at the wall" in read(out_path), 60):
                print("gauge's receive task did not start; its output:\n%s" % read(out_path)[-3000:])
                return 1
        else:
            bus = os.path.join(root, "run", "can0")
            member = "gauge-%d.sock" % gauge.pid
            if not wait_for(lambda: os.path.exists(os.path.join(bus, member)), 60):
                print("gauge did not join %s; its output:\n%s" % (bus, read(out_path)[-3000:]))
                return 1
            print("gauge joined the bus as " + member)

        # Frames that arrive before the receive task has registered its
        # queue are dropped by design, so ecu_sim repeats them every second.
        script = os.path.join(tmp, "ecu.script")
        with open(script, "w") as f:
            for second in range(90):
                for frame, _, _ in FRAMES:
                    f.write("%d %s\n" % (second * 1000, frame))
        log = os.path.join(tmp, "ecu.log")
        where = ["--iface", iface] if iface else []
        ecu = subprocess.Popen([ECU_SIM, "--name", "ecu", "--log", log, "--script", script] + where, env=env,
                               stdout=subprocess.DEVNULL)
        procs.append(ecu)

        def announced():
            text = read(out_path)
            return all(re.search(r"first frame of PGN %d \(0x%05X\) from source %d\b" % (pgn, pgn, sa), text)
                       for _, pgn, sa in FRAMES)

        wait_for(announced, 90)
        text = read(out_path)
        failed = False
        for frame, pgn, sa in FRAMES:
            if not re.search(r"first frame of PGN %d \(0x%05X\) from source %d\b" % (pgn, pgn, sa), text):
                print("FAIL: %s did not reach the dispatcher as PGN %d from %d" % (frame, pgn, sa))
                failed = True
        for line in text.splitlines():
            if "first frame of PGN" in line:
                print("gauge: " + line)
        if gauge.poll() is not None:
            print("FAIL: gauge ended (status %s)" % gauge.returncode)
            failed = True

        # Every frame the panel sent is a 29-bit J1939 frame of at most 8 bytes.
        time.sleep(1.5)
        heard = [l for l in read(log).splitlines() if l.strip()]
        pattern = re.compile(r"^\((\d+)\.(\d{6})\) can\d ([0-9A-F]{8})#((?:[0-9A-F]{2}){0,8})$")
        frames = []
        for line in heard:
            m = pattern.match(line)
            if not m:
                print("FAIL: not an extended frame of at most 8 bytes: " + line)
                failed = True
                continue
            frames.append((int(m.group(1)), int(m.group(2)), int(m.group(3), 16), bytes.fromhex(m.group(4))))
        print("ecu_sim heard %d frames from the panel" % len(heard))
        for failure in check_with_tshark(frames, tmp):
            print("FAIL: " + failure)
            failed = True
        return 1 if failed else 0
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(timeout=15)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
