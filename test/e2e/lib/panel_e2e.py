"""Shared pieces of the end-to-end scripts: where the programs are, a fresh
panel root, starting and stopping gauge and its peers, waiting, candump logs,
pcap files, tshark and the settings file's checksum.

A script imports it with
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
    import panel_e2e as e2e
Every script keeps its own temporary folder (tempfile.mkdtemp with its own
prefix), so the scripts can run side by side."""
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import time

SKIP = 77  # the status CTest counts as skipped

BUILD = os.path.abspath(os.environ["PANEL_BUILD_DIR"]) if os.environ.get("PANEL_BUILD_DIR") else ""
SOURCE = os.path.abspath(os.environ.get("PANEL_SOURCE_DIR") or
                         os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
MKROOT = os.path.join(SOURCE, "scripts", "mkroot")


def program(name, build=None):
    """A program of the build folder: the top level, or tools/<name>/<name>."""
    build = BUILD if build is None else build
    for path in (os.path.join(build, name), os.path.join(build, "tools", name, name)):
        if os.path.exists(path):
            return path
    return os.path.join(build, name)


def peer(name):
    """A simulated peer: test/peers/<name>/<name> in the build folder."""
    return os.path.join(BUILD, "test", "peers", name, name)


GAUGE = program("gauge")
ECU_SIM = peer("ecu_sim")
IOB_SIM = peer("iob_sim")
CAN_PROBE = peer("can_probe")


def built(*progs):
    """True when every program can be run; else names the first missing one."""
    for prog in progs:
        if not os.access(prog, os.X_OK):
            print("not built: " + prog)
            return False
    return True


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def wait_for(pred, timeout=30.0, step=0.05):
    """Polls pred until it holds or the time is up; its last answer."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if pred():
            return True
        time.sleep(step)
    return pred()


def read(path):
    """A text file's content, "" while it does not exist."""
    try:
        with open(path, "r", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def make_root(root, *args):
    """A fresh panel root by scripts/mkroot (args before the folder)."""
    subprocess.run(["sh", MKROOT, *args, root], check=True, stdout=subprocess.DEVNULL)
    return root


def stop(proc, timeout=15):
    """Ends a process we started: SIGTERM, then SIGKILL after the timeout."""
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def stop_all(procs, timeout=15):
    for p in reversed(procs):
        stop(p, timeout)


def tty_linked(root):
    """iob_sim has linked the board's serial port into the root."""
    return os.path.islink(os.path.join(root, "dev", "ttySP2"))


def start_iob_sim(root, env, args=(), stdout=subprocess.DEVNULL, timeout=30):
    """iob_sim on the root's serial port; None where it linked no dev/ttySP2
    in time (the process is then ended)."""
    proc = subprocess.Popen([IOB_SIM, *args], env=env, stdout=stdout, stderr=subprocess.STDOUT)
    if not wait_for(lambda: tty_linked(root), timeout):
        stop(proc)
        return None
    return proc


class IobBoard:
    """iob_sim with its control socket: ask() sends one control line and
    returns the reply line. Its output goes to tmp/iob_sim.out, the
    sentences it receives to tmp/iob.log."""

    def __init__(self, root, tmp, env=None):
        self.log = os.path.join(tmp, "iob.log")
        self.sock_path = os.path.join(tmp, "iob.sock")
        self.out = open(os.path.join(tmp, "iob_sim.out"), "w")
        self.proc = subprocess.Popen([IOB_SIM, "--control", self.sock_path, "--log", self.log],
                                     env=env or dict(os.environ, PANEL_ROOT=root), stdout=self.out,
                                     stderr=subprocess.STDOUT)
        link = os.path.join(root, "dev", "ttySP2")
        if not wait_for(lambda: os.path.lexists(link) and os.path.exists(self.sock_path), 10, 0.01):
            self.stop()
            raise Failure("iob_sim did not link dev/ttySP2")
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(self.sock_path)
        self.buf = b""

    def ask(self, line):
        self.sock.sendall((line + "\n").encode())
        while b"\n" not in self.buf:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise Failure("iob_sim control closed")
            self.buf += chunk
        reply, self.buf = self.buf.split(b"\n", 1)
        return reply.decode()

    def count(self, letter):
        """How many sentences of a letter the board received."""
        return int(self.ask("count " + letter).split()[1])

    def received(self):
        """Every sentence the board received, in order."""
        try:
            with open(self.log) as f:
                return [l[3:].rstrip("\n") for l in f if l.startswith("rx ")]
        except FileNotFoundError:
            return []

    def stop(self):
        if self.proc.poll() is None and getattr(self, "sock", None) is not None:
            try:
                self.ask("quit")
            except (OSError, Failure):
                pass
        stop(self.proc, timeout=10)
        if getattr(self, "sock", None) is not None:
            self.sock.close()
        self.out.close()


def start_gauge(env, cwd, out_path):
    """gauge with its console in out_path."""
    with open(out_path, "w") as out:
        return subprocess.Popen([GAUGE], env=env, cwd=cwd, stdout=out, stderr=subprocess.STDOUT)


def tail(path, size=3000):
    return read(path)[-size:]


# ---- CAN -----------------------------------------------------------------------------------

def kernel_can_interface():
    """can0 when the kernel has SocketCAN and the interface exists (then the
    panel uses it and ecu_sim must too); None on the virtual bus."""
    try:
        s = socket.socket(socket.AF_CAN, socket.SOCK_RAW, socket.CAN_RAW)
    except (OSError, AttributeError):
        return None
    s.close()
    return "can0" if os.path.exists("/sys/class/net/can0") else None


def start_ecu_sim(env, log, iface, *args, wait_listening=False):
    """ecu_sim as node "ecu" logging what it hears to log, on the kernel's
    interface iface or (None) the virtual bus. With wait_listening it
    returns once ecu_sim says where it listens (and prints that line)."""
    where = ["--iface", iface] if iface else []
    proc = subprocess.Popen([ECU_SIM, "--name", "ecu", "--log", log, *args] + where, env=env,
                            stdout=subprocess.PIPE if wait_listening else subprocess.DEVNULL)
    if wait_listening:
        try:
            print(proc.stdout.readline().decode(errors="replace").strip())
        except BaseException:
            proc.kill()
            proc.wait()
            raise
    return proc


def run_can_probe(env, iface, sent):
    """can_probe sends (priority, PGN, source, data hex) frames through the
    panel's transmit path; on the virtual bus it first waits for a member
    to send to. Its status and its output."""
    args = ["%X:%X:%X#%s" % s for s in sent]
    probe = subprocess.run([CAN_PROBE] + ([] if iface else ["--wait-member"]) + args, env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    return probe.returncode, probe.stdout.decode(errors="replace")


def joined_bus(gauge, root, out_path, iface, started_line, timeout=60):
    """Waits until gauge is on the engine bus: on the kernel's interface its
    receive task prints started_line; on the virtual bus it has a member
    socket in run/can0/. False (with a note and gauge's output) otherwise."""
    if iface:
        if wait_for(lambda: started_line in read(out_path), timeout):
            return True
        print("gauge's receive task did not start; its output:\n%s" % tail(out_path))
        return False
    member = os.path.join(root, "run", "can0", "gauge-%d.sock" % gauge.pid)
    if wait_for(lambda: os.path.exists(member), timeout):
        print("gauge joined the bus as " + os.path.basename(member))
        return True
    print("gauge did not join %s; its output:\n%s" % (os.path.dirname(member), tail(out_path)))
    return False


def first_frame_seen(text, pgn, sa):
    """gauge's dispatcher announced the first frame of a group from a source."""
    return re.search(r"first frame of PGN %d \(0x%05X\) from source %d\b" % (pgn, pgn, sa), text)


def j1939_id(prio, pgn, sa):
    """A 29-bit identifier, written from the identifier rule."""
    return ((prio & 7) << 26) | ((pgn & 0x3FFFF) << 8) | (sa & 0xFF)


def j1939_fields(can_id):
    """Priority, parameter group, source and destination (None for PDU2) of
    a 29-bit identifier, from the J1939 identifier rules."""
    prio = (can_id >> 26) & 7
    pgn = (can_id >> 8) & 0x3FFFF
    if ((pgn >> 8) & 0xFF) < 240:
        return prio, pgn & 0x3FF00, can_id & 0xFF, pgn & 0xFF
    return prio, pgn, can_id & 0xFF, None


def candump_frames(log_path, iface=r"\S+"):
    """(sec, usec, identifier, data) of every extended frame of at most 8
    bytes in a candump log (lines of interfaces matching iface), and the
    lines that are not such frames."""
    line_re = re.compile(r"^\((\d+)\.(\d{6})\) %s ([0-9A-F]{8})#((?:[0-9A-F]{2}){0,8})$" % iface)
    frames, bad = [], []
    for line in read(log_path).splitlines():
        if not line.strip():
            continue
        m = line_re.match(line.strip())
        if not m:
            bad.append(line)
            continue
        frames.append((int(m.group(1)), int(m.group(2)), int(m.group(3), 16), bytes.fromhex(m.group(4))))
    return frames, bad


LINKTYPE_CAN_SOCKETCAN = 227
CAN_EFF_FLAG = 0x80000000


def write_pcap(frames, path):
    """A pcap file of extended frames (sec, usec, 29-bit identifier, data)."""
    with open(path, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, LINKTYPE_CAN_SOCKETCAN))
        for sec, usec, can_id, data in frames:
            # The SocketCAN pseudo-header carries the identifier big-endian.
            rec = struct.pack(">IBBBB", can_id | CAN_EFF_FLAG, len(data), 0, 0, 0) + data.ljust(8, b"\0")
            f.write(struct.pack("<IIII", sec, usec, len(rec), len(rec)) + rec)


def tshark_fields(tshark, pcap, dissector, fields):
    """One row (list of field texts) per frame, as tshark's dissector reads
    it; (None, tshark's errors) where tshark fails."""
    cmd = [tshark, "-n", "-r", pcap, "-d", "can.subdissector,%s" % dissector, "-T", "fields", "-E", "separator=;",
           "-E", "occurrence=f"]
    for name in fields:
        cmd += ["-e", name]
    out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if out.returncode != 0:
        return None, out.stderr.decode(errors="replace")
    return [r.split(";") for r in out.stdout.decode().splitlines()], ""


J1939_FIELDS = ["j1939.priority", "j1939.pgn", "j1939.src_addr", "j1939.dst_addr"]


def dissected_fields(row):
    """(priority, PGN, source, destination or None) of a J1939 dissector row;
    None where the row holds no numbers."""
    try:
        dst = int(row[3], 0) if len(row) > 3 and row[3] else None
        got = (int(row[0], 0), int(row[1], 0), int(row[2], 0), dst)
    except (ValueError, IndexError):
        return None
    return got


def check_j1939_dissector(tshark, pcap, frames):
    """Failures where Wireshark's J1939 dissector reads other fields from a
    frame than the identifier rules give; and the rows it read (None where
    tshark failed)."""
    rows, err = tshark_fields(tshark, pcap, "j1939", J1939_FIELDS)
    if rows is None:
        return ["tshark (j1939) failed: " + err], None
    failures = []
    if len(rows) != len(frames):
        failures.append("the J1939 dissector read %d of %d frames" % (len(rows), len(frames)))
    for (_, _, can_id, _), row in zip(frames, rows):
        got = dissected_fields(row)
        if got is None:
            failures.append("%08X: the J1939 dissector gave %s" % (can_id, row))
            continue
        want = j1939_fields(can_id)
        if want[3] is None and got[3] == 255:
            got = got[:3] + (None,)
        if got != want:
            failures.append("%08X: J1939 dissector %s, expected %s" % (can_id, got, want))
    return failures, rows


# ---- the settings file ---------------------------------------------------------------------

# 687 little-endian words, word 0 the checksum of words 2 on.
WORDS = 687
OUR_ADDRESS = 31
LAST_FULL_CONFIG_SOURCE = 7


def checksum(values):
    """The settings file's checksum of a list of words."""
    c0 = c1 = 0
    i = 0
    while len(values) - i >= 360:
        for v in values[i:i + 360]:
            c0 = (c0 + v) & 0xFFFFFFFF
            c1 = (c1 + c0) & 0xFFFFFFFF
        c0 %= 65535
        c1 %= 65535
        i += 360
    for v in values[i:]:
        c0 = (c0 + v) & 0xFFFFFFFF
        c1 = (c1 + c0) & 0xFFFFFFFF
    return (c0 % 65535) + ((c1 % 65535) << 16)


def settings_complete(dbase):
    return os.path.exists(dbase) and os.path.getsize(dbase) == WORDS * 4


def read_settings(dbase):
    with open(dbase, "rb") as f:
        return list(struct.unpack("<%dI" % WORDS, f.read()))


def configured_settings(words, address):
    """The bytes of the settings of a panel configured at an address, made
    from a settings file's words (word 0 recomputed)."""
    words = list(words)
    words[LAST_FULL_CONFIG_SOURCE] = 1
    words[OUR_ADDRESS] = address
    words[0] = checksum(words[2:])
    return struct.pack("<%dI" % WORDS, *words)


def run_main(main):
    """sys.exit with main's status; a Failure is reported and fails."""
    try:
        sys.exit(main())
    except Failure as e:
        print("FAILED:", e)
        sys.exit(1)
