#!/usr/bin/env python3
"""gauge itself in the test guest, in panel mode (no PANEL_ROOT): on can0 (a
vcan interface), its display on /dev/fb0 (vfb in the panel's mode), the
simulated I/O board on /dev/ttySP2, its data in /app/data of the guest's
writable root.

  gauge_vm.py candump   can-utils: cansend frames reach the panel's
                        dispatcher; candump hears the panel's DM1 once a second
  gauge_vm.py j1939     the kernel's own J1939 stack: a CAN_J1939 socket
                        receives the panel's DM1; a DM2 of three trouble codes
                        sent as a BAM by the kernel is reassembled by the panel,
                        and after a request the panel sends the three codes
                        back in its own BAM transport, which the kernel
                        reassembles

Runs inside the guest only (PANEL_VM=1); exit 77 where it does not apply."""
import fcntl
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "lib"))
import panel_e2e as e2e  # noqa: E402

SKIP = 77
BUILD = os.environ.get("VM_BUILD", "")
SOURCE = os.environ.get("VM_SRC", "")
GAUGE = os.path.join(BUILD, "gauge")
IOB_SIM = os.path.join(BUILD, "test", "peers", "iob_sim", "iob_sim")
WORK = "/tmp/gauge-vm"

OUR_ADDRESS = 128

PGN_DM1 = 65226
PGN_DM2 = 65227
PGN_REQUEST = 59904
PGN_TP_CM = 60416
SOL_CAN_J1939 = getattr(socket, "SOL_CAN_J1939", 107)




def panel_framebuffer():
    """The keyed panel's mode on /dev/fb0, as its boot sets it: 320 x 240,
    16 bits per pixel, three pages (fb_var_screeninfo: 40 words)."""
    with open("/dev/fb0", "r+b", buffering=0) as fb:
        var = bytearray(160)
        fcntl.ioctl(fb, 0x4600, var)  # FBIOGET_VSCREENINFO
        words = list(struct.unpack("40I", var))
        words[0:8] = [320, 240, 320, 720, 0, 0, 16, 0]
        words[21] = 0  # activate now
        fcntl.ioctl(fb, 0x4601, struct.pack("40I", *words))  # FBIOPUT_VSCREENINFO



def symbols(path):
    """The program's defined (not weak) function names."""
    out = subprocess.run(["nm", "-C", "--defined-only", path], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, universal_newlines=True).stdout
    return {line.split(" ", 2)[2].split("(")[0] for line in out.splitlines()
            if len(line.split(" ", 2)) == 3 and line.split(" ", 2)[1] in ("T", "t")}


class Panel:
    def __init__(self):
        self.procs = []
        self.out = os.path.join(WORK, "gauge.out")

    def start(self, configured=False):
        """Starts the panel. configured: a first start writes the factory
        settings file, which is then marked as configured (address 128) and
        the panel started again with it (a panel without a configuration
        keeps its own address invalid and sends no transport messages)."""
        if configured:
            self._boot(keep_data=False)
            dbase = "/app/data/dbase.bin"
            if not e2e.wait_for(lambda: e2e.settings_complete(dbase), 120):
                raise RuntimeError("the first start wrote no settings file")
            self.stop()
            self.procs = []
            configured_bytes = e2e.configured_settings(e2e.read_settings(dbase), OUR_ADDRESS)
            with open(dbase, "wb") as f:
                f.write(configured_bytes)
            self._boot(keep_data=True)
            if "DATABASE| PASSED CHECKSUM CHECK" not in self.text():
                raise RuntimeError("the configured settings were not accepted")
            return
        self._boot(keep_data=False)

    def _boot(self, keep_data):
        panel_framebuffer()
        # The panel's root file system version; the guest's kernel release
        # ("6.1.0-N-amd64") is replaced by a panel release of the same
        # numbering for gauge's version gate.
        with open("/etc/VERSION", "w") as f:
            f.write("100\n")
        # The panel's data partition (a fresh one: the first start).
        if not keep_data:
            shutil.rmtree("/app/data", ignore_errors=True)
            os.makedirs("/app/data")
        shim = os.path.join(WORK, "panel_uname.so")
        subprocess.run(["cc", "-shared", "-fPIC", "-O", "-o", shim,
                        os.path.join(SOURCE, "test", "vm", "panel_uname.c"), "-ldl"], check=True)
        for p in ("/dev/ttySP2",):
            if os.path.lexists(p):
                os.unlink(p)
        self.iob_log = open(os.path.join(WORK, "iob_sim.out"), "w")
        # The key switch on: with it off the panel ignores reported faults.
        script = os.path.join(WORK, "iob.script")
        with open(script, "w") as f:
            f.write("0 key 1\n")
        iob = subprocess.Popen([IOB_SIM, "--link", "/dev/ttySP2", "--script", script], stdout=self.iob_log,
                               stderr=subprocess.STDOUT)
        self.procs.append(iob)
        if not e2e.wait_for(lambda: os.path.islink("/dev/ttySP2"), 30):
            raise RuntimeError("iob_sim did not link /dev/ttySP2: " + e2e.read(os.path.join(WORK, "iob_sim.out")))
        env = dict(os.environ, LD_PRELOAD=shim, PANEL_VM_KERNEL_RELEASE="4.9.88-panel-101")
        env.pop("PANEL_ROOT", None)
        with open(self.out, "w") as out:
            self.gauge = subprocess.Popen([GAUGE], env=env, cwd=WORK, stdout=out, stderr=subprocess.STDOUT)
        self.procs.append(self.gauge)
        if not e2e.wait_for(lambda: "T_CANRECEIVE_ENGBus_xInit: is at the wall" in self.text()
                        or self.gauge.poll() is not None, 120):
            raise RuntimeError("gauge's receive task did not start")
        if self.gauge.poll() is not None:
            raise RuntimeError("gauge ended with status %s" % self.gauge.returncode)

    def text(self):
        return e2e.read(self.out)

    def spawn(self, args, **kw):
        p = subprocess.Popen(args, **kw)
        self.procs.append(p)
        return p

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


def candump_frames(path):
    """(identifier, data) of each line of candump -L."""
    pattern = re.compile(r"^\(\d+\.\d+\) can0 ([0-9A-F]{3}|[0-9A-F]{8})#([0-9A-F]*)$")
    frames = []
    for line in e2e.read(path).splitlines():
        m = pattern.match(line.strip())
        if m:
            frames.append((int(m.group(1), 16), bytes.fromhex(m.group(2))))
    return frames


def panel_dm1(frames):
    """The source address of the panel's first single-frame DM1 (priority
    6), or None."""
    for can_id, data in frames:
        if can_id & 0x03FFFF00 == 0x00FECA00 and (can_id >> 26) & 7 == 6 and len(data) == 8:
            return can_id & 0xFF
    return None


def test_candump(panel):
    dump = os.path.join(WORK, "candump.log")
    with open(dump, "w") as f:
        panel.spawn(["candump", "-L", "can0"], stdout=f, stderr=subprocess.DEVNULL)
    panel.start()
    failed = []
    # Frames of the engine (source 0) and of another node, as cansend puts them.
    frames = [("18FEEE00#5A64FFFFFFFFFFFF", 65262, 0), ("0CF00400#FF7D7DE02EFFFFFF", 61444, 0),
              ("18FEF103#0102", 65265, 3)]

    def announced(pgn, sa):
        return re.search(r"first frame of PGN %d \(0x%05X\) from source %d\b" % (pgn, pgn, sa), panel.text())

    for frame, pgn, sa in frames:
        ok = e2e.wait_for(lambda: subprocess.run(["cansend", "can0", frame]).returncode == 0 and
                      e2e.wait_for(lambda: announced(pgn, sa), 1), 60)
        if not ok:
            failed.append("%s did not reach the dispatcher as PGN %d from %d" % (frame, pgn, sa))
        else:
            print("gauge: " + announced(pgn, sa).group(0))
    # The panel's DM1 goes out every second, single frame, priority 6.
    if not e2e.wait_for(lambda: panel_dm1(candump_frames(dump)) is not None, 30):
        failed.append("candump heard no DM1 from the panel")
    else:
        sa = panel_dm1(candump_frames(dump))
        dm1 = [d for i, d in candump_frames(dump) if i == (0x18FECA00 | sa)]
        print("candump: %d DM1 frames from the panel at address %d, first %s" % (len(dm1), sa, dm1[0].hex()))
        if not e2e.wait_for(lambda: len([1 for i, _ in candump_frames(dump) if i == (0x18FECA00 | sa)]) >= 3, 30):
            failed.append("the panel's DM1 does not repeat")
    # Everything the panel sent (all but cansend's frames) is a J1939 frame.
    sent = {int(f.split("#")[0], 16) for f, _, _ in frames}
    for line in e2e.read(dump).splitlines():
        m = re.match(r"^\(\d+\.\d+\) can0 ([0-9A-F]+)#", line.strip())
        if m and int(m.group(1), 16) not in sent and len(m.group(1)) != 8:
            failed.append("not an extended frame: " + line.strip())
    if panel.gauge.poll() is not None:
        failed.append("gauge ended (status %s)" % panel.gauge.returncode)
    return failed


def j1939_socket(addr, promisc=False):
    s = socket.socket(socket.PF_CAN, socket.SOCK_DGRAM, socket.CAN_J1939)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    if promisc:
        s.setsockopt(SOL_CAN_J1939, socket.SO_J1939_PROMISC, 1)
    s.bind(("can0", socket.J1939_NO_NAME, socket.J1939_NO_PGN, addr))
    return s


def j1939_receive(s, want, timeout):
    """The first message (data, pgn, source) for which want(data, pgn, source)."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        r, _, _ = select.select([s], [], [], max(0.0, end - time.monotonic()))
        if not r:
            break
        data, addr = s.recvfrom(2048)
        pgn, sa = addr[2], addr[3]
        if want(data, pgn, sa):
            return data, pgn, sa
    return None


def trouble_code(spn, fmi, occ):
    return bytes([spn & 0xFF, (spn >> 8) & 0xFF, ((spn >> 16) & 7) << 5 | fmi, occ & 0x7F])


def test_j1939(panel):
    have = symbols(GAUGE)
    needed = ["t_FaultMessages_u16SendFaultMessage", "t_FaultMessages_vRequestDM2Message",
              "t_FaultMessage_vUpdateExternalFault"]
    missing = [n for n in needed if n not in have]
    if missing:
        print("gauge has no %s yet" % ", ".join(missing))
        return None
    dump = os.path.join(WORK, "candump.log")
    panel.start(configured=True)
    listener = j1939_socket(0xFE, promisc=True)
    engine = j1939_socket(0x00)
    with open(dump, "w") as f:
        panel.spawn(["candump", "-L", "can0"], stdout=f, stderr=subprocess.DEVNULL)
    failed = []
    # candump listens once it has heard the panel's first frame.
    if not e2e.wait_for(lambda: len(candump_frames(dump)) > 0, 30):
        return ["candump heard nothing from the panel"]

    got = j1939_receive(listener, lambda d, pgn, sa: pgn == PGN_DM1 and sa != 0x00, 30)
    if got is None:
        return ["the J1939 socket received no DM1 from the panel"]
    data, _, panel_sa = got
    print("J1939: DM1 from the panel (address %d): %s" % (panel_sa, data.hex()))
    if len(data) != 8 and (len(data) < 10 or (len(data) - 2) % 4 != 0):
        failed.append("DM1 of %d bytes" % len(data))

    # The engine's DM2 with three previously active codes: 14 bytes, so the
    # kernel sends it as a broadcast announce (BAM) with two data packets.
    codes = [(110, 3, 2), (100, 1, 5), (520206, 31, 1)]
    payload = bytes([0x00, 0xFF]) + b"".join(trouble_code(*c) for c in codes)
    engine.sendto(payload, ("can0", socket.J1939_NO_NAME, PGN_DM2, 0xFF))
    time.sleep(0.5)
    if not e2e.wait_for(lambda: any(i & 0x03FFFFFF == 0x00ECFF00 and d[:1] == b"\x20" for i, d in candump_frames(dump)), 10):
        failed.append("the kernel sent no BAM announcement")
    # Then the request for DM2 to the panel, repeated until its answer comes.
    want = {(spn, fmi) for spn, fmi, _ in codes}

    def dm2(d, pgn, sa):
        if pgn != PGN_DM2 or sa != panel_sa or len(d) < 6:
            return False
        got_codes = set()
        for i in range(2, len(d) - 3, 4):
            spn = d[i] | d[i + 1] << 8 | (d[i + 2] >> 5) << 16
            got_codes.add((spn, d[i + 2] & 0x1F))
        return want <= got_codes

    answer = None
    for _ in range(10):
        engine.sendto(bytes([PGN_DM2 & 0xFF, (PGN_DM2 >> 8) & 0xFF, PGN_DM2 >> 16]),
                      ("can0", socket.J1939_NO_NAME, PGN_REQUEST, panel_sa))
        answer = j1939_receive(listener, dm2, 3)
        if answer is not None:
            break
    if answer is None:
        failed.append("no DM2 from the panel with the codes %s" % sorted(want))
        seen = {}
        for i, d in candump_frames(dump):
            seen.setdefault(i, d)
        for i in sorted(seen):
            print("candump: %08X %s" % (i, seen[i].hex()))
    else:
        data = answer[0]
        print("J1939: DM2 from the panel, %d bytes reassembled: %s" % (len(data), data.hex()))
        # The three codes, and any fault of the panel's own that is inactive.
        if len(data) < 4 * len(codes) + 2 or (len(data) - 2) % 4 != 0:
            failed.append("DM2 of %d bytes for %d codes" % (len(data), len(codes)))
        # On the wire: the panel's own announcement and data packets.
        frames = candump_frames(dump)
        bam = [d for i, d in frames if i & 0x03FFFFFF == (0x00ECFF00 | panel_sa) and d[:1] == b"\x20"]
        if not bam:
            failed.append("candump saw no BAM announcement from the panel")
        else:
            b = bam[-1]
            print("candump: the panel's announcement %s" % b.hex())
            if b[1] | b[2] << 8 != len(data) or b[3] != (len(data) + 6) // 7 or b[5:8] != b"\xcb\xfe\x00":
                failed.append("announcement %s does not describe the DM2" % b.hex())
            packets = [d for i, d in frames if i & 0x03FFFFFF == (0x00EBFF00 | panel_sa)]
            if len(packets) < (len(data) + 6) // 7:
                failed.append("%d data packets from the panel" % len(packets))
    if panel.gauge.poll() is not None:
        failed.append("gauge ended (status %s)" % panel.gauge.returncode)
    return failed


def main():
    if os.environ.get("PANEL_VM") != "1":
        print("runs in the test guest only")
        return SKIP
    if os.environ.get("VM_ARCH") != "amd64":
        return SKIP
    for prog in (GAUGE, IOB_SIM):
        if not os.access(prog, os.X_OK):
            print("not built: " + prog)
            return SKIP
    if not os.path.exists("/dev/fb0") or not os.path.exists("/sys/class/net/can0"):
        print("no /dev/fb0 or can0 in this guest")
        return SKIP
    which = sys.argv[1] if len(sys.argv) > 1 else ""
    tests = {"candump": test_candump, "j1939": test_j1939}
    if which not in tests:
        print("usage: gauge_vm.py candump|j1939")
        return 2
    if which == "candump" and (shutil.which("candump") is None or shutil.which("cansend") is None):
        print("can-utils not installed")
        return SKIP
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    panel = Panel()
    try:
        failed = tests[which](panel)
    except (RuntimeError, OSError, subprocess.CalledProcessError) as e:
        failed = [str(e)]
    finally:
        panel.stop()
    if failed is None:
        return SKIP
    for f in failed:
        print("FAIL: " + f)
    if failed:
        print("gauge's output (end):\n" + panel.text()[-3000:])
        for f in failed:
            print("FAIL: " + f)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
