#!/usr/bin/env python3
"""gauge in host mode with a simulated engine controller (ecu_sim) that
broadcasts EEC1, ET1, a DM1 with three trouble codes and a DM2 with three
more (both through the broadcast announce transport), and asks the panel
for its DM2. The panel takes every group, keeps the DM2 codes as
previously active faults of the engine controller and answers the request
with a DM2 that carries exactly those codes, itself through the broadcast
transport. Where tshark is installed, its J1939 dissector reads every frame
the panel sent, and its transport reassembly (ISOBUS dissector, the same
transport protocol) agrees with the panel's announcements."""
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

PANEL = 0x80          # the panel's address as delivered
ENGINE = 0x00
TOOL = 0xF9           # the node that sends the requests
DM1_CODES = [(100, 3, 1), (520000, 31, 2), (190, 0, 126)]
DM2_CODES = [(111, 4, 2), (222, 5, 3), (333, 6, 4)]
# Groups the dispatcher must have seen: EEC1, ET1, TP.CM, TP.DT, request.
GROUPS = [(61444, ENGINE), (65262, ENGINE), (60416, ENGINE), (60160, ENGINE), (59904, TOOL)]
# The settings file: 687 little-endian words, word 0 the checksum of words 2 on.
WORDS = 687
LAST_FULL_CONFIG_SOURCE = 7
OUR_ADDRESS = 31


def checksum(values):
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


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def codes_text(codes):
    return ",".join("%d/%d/%d" % c for c in codes)


def wait_for(pred, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if pred():
            return True
        time.sleep(0.1)
    return pred()


def read(path):
    try:
        with open(path, "r", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def kernel_can_interface():
    try:
        s = socket.socket(socket.AF_CAN, socket.SOCK_RAW, socket.CAN_RAW)
    except (OSError, AttributeError):
        return None
    s.close()
    return "can0" if os.path.exists("/sys/class/net/can0") else None


LINE = re.compile(r"^\((\d+)\.(\d{6})\) \S+ ([0-9A-F]{8})#((?:[0-9A-F]{2}){0,8})$")


def heard_frames(log_path):
    """(sec, usec, identifier, data) of every extended frame in the log, and
    the lines that are not such frames."""
    frames, bad = [], []
    for line in read(log_path).splitlines():
        if not line.strip():
            continue
        m = LINE.match(line.strip())
        if not m:
            bad.append(line)
            continue
        frames.append((int(m.group(1)), int(m.group(2)), int(m.group(3), 16), bytes.fromhex(m.group(4))))
    return frames, bad


def j1939_fields(can_id):
    prio = (can_id >> 26) & 7
    pgn = (can_id >> 8) & 0x3FFFF
    if ((pgn >> 8) & 0xFF) < 240:
        return prio, pgn & 0x3FF00, can_id & 0xFF, pgn & 0xFF
    return prio, pgn, can_id & 0xFF, None


def transfers(frames, source):
    """The broadcast transfers of a source, reassembled from the wire rules:
    list of (announced size, packets, PGN, payload or None if incomplete)."""
    out, current = [], None
    for _, _, can_id, data in frames:
        _, pgn, sa, da = j1939_fields(can_id)
        if sa != source:
            continue
        if pgn == 0xEC00 and da == 0xFF and len(data) == 8 and data[0] == 0x20:
            size = data[1] | (data[2] << 8)
            current = [size, data[3], data[5] | (data[6] << 8) | (data[7] << 16), b"", 0]
            out.append(current)
        elif pgn == 0xEB00 and da == 0xFF and current is not None and len(data) == 8:
            if data[0] == current[4] + 1:
                current[4] = data[0]
                current[3] += data[1:]
    return [(c[0], c[1], c[2], c[3][:c[0]] if len(c[3]) >= c[0] else None) for c in out]


def dm2_ok(codes):
    """The panel's DM2 holds the engine's previously active codes, none of
    its active ones (the panel's own previously active faults may join)."""
    return all(c in codes for c in DM2_CODES) and not any(c in codes for c in DM1_CODES)


def decode_codes(payload):
    codes = []
    for i in range(2, len(payload) - 3, 4):
        b = payload[i:i + 4]
        codes.append((b[0] | (b[1] << 8) | ((b[2] >> 5) << 16), b[2] & 0x1F, b[3] & 0x7F))
    return codes


def write_pcap(frames, path):
    with open(path, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 227))  # LINKTYPE_CAN_SOCKETCAN
        for sec, usec, can_id, data in frames:
            rec = struct.pack(">IBBBB", can_id | 0x80000000, len(data), 0, 0, 0) + data.ljust(8, b"\0")
            f.write(struct.pack("<IIII", sec, usec, len(rec), len(rec)) + rec)


def tshark_fields(tshark, pcap, dissector, fields):
    cmd = [tshark, "-n", "-r", pcap, "-d", "can.subdissector,%s" % dissector, "-T", "fields", "-E", "separator=;",
           "-E", "occurrence=f"]
    for name in fields:
        cmd += ["-e", name]
    out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if out.returncode != 0:
        return None, out.stderr.decode(errors="replace")
    return [r.split(";") for r in out.stdout.decode().splitlines()], ""


def check_with_tshark(frames, panel_transfers, tmp):
    """Failures found by Wireshark's dissectors (empty where tshark is missing)."""
    tshark = shutil.which("tshark")
    if tshark is None:
        print("tshark is not installed: dissector checks skipped")
        return []
    failures = []
    pcap = os.path.join(tmp, "panel.pcap")
    write_pcap(frames, pcap)
    rows, err = tshark_fields(tshark, pcap, "j1939",
                              ["j1939.priority", "j1939.pgn", "j1939.src_addr", "j1939.dst_addr"])
    if rows is None:
        return ["tshark (j1939) failed: " + err]
    if len(rows) != len(frames):
        failures.append("the J1939 dissector read %d of %d frames" % (len(rows), len(frames)))
    for (_, _, can_id, _), row in zip(frames, rows):
        try:
            dst = int(row[3], 0) if len(row) > 3 and row[3] else None
            got = (int(row[0], 0), int(row[1], 0), int(row[2], 0), dst)
        except ValueError:
            failures.append("%08X: the J1939 dissector gave %s" % (can_id, row))
            continue
        want = j1939_fields(can_id)
        if want[3] is None and got[3] == 255:
            got = got[:3] + (None,)
        if got != want:
            failures.append("%08X: J1939 dissector %s, expected %s" % (can_id, got, want))
    print("J1939 dissector: %d frames of the panel read" % len(rows))

    # The transport: every announcement the dissector decodes agrees with ours.
    bam = "isobus.transport_protocol.broadcast_announce_message."
    rows, err = tshark_fields(tshark, pcap, "isobus",
                              [bam + "total_message_size", bam + "total_number_of_packets", bam + "pgn",
                               "isobus.reassembled.data"])
    if rows is None:
        return failures + ["tshark (isobus) failed: " + err]
    announced = [(int(r[0], 0), int(r[1], 0), int(r[2], 0)) for r in rows if len(r) >= 3 and r[0]]
    ours = [(size, packets, pgn) for size, packets, pgn, _ in panel_transfers]
    if announced != ours:
        failures.append("transport announcements: dissector %s, ours %s" % (announced, ours))
    reassembled = [bytes.fromhex(r[3].replace(":", "")) for r in rows if len(r) >= 4 and r[3]]
    complete = [p for _, _, _, p in panel_transfers if p is not None]
    if reassembled and [r[:len(p)] for r, p in zip(reassembled, complete)] != complete[:len(reassembled)]:
        failures.append("reassembled payloads differ: dissector %s, ours %s"
                        % ([r.hex() for r in reassembled], [p.hex() for p in complete]))
    print("transport dissector: %d announcements, %d reassembled messages" % (len(announced), len(reassembled)))
    return failures


def main():
    for prog in (GAUGE, ECU_SIM, IOB_SIM):
        if not os.access(prog, os.X_OK):
            print("not built: " + prog)
            return SKIP
    tmp = tempfile.mkdtemp(prefix="panel-e2e-j1939faults-")
    root = os.path.join(tmp, "root")
    procs = []
    try:
        subprocess.run(["sh", os.path.join(SOURCE, "scripts", "mkroot"), root], check=True,
                       stdout=subprocess.DEVNULL)
        env = dict(os.environ, PANEL_ROOT=root)
        iob_script = os.path.join(tmp, "iob.script")
        with open(iob_script, "w") as f:
            # The key switch on (the fault list takes no codes while it is off).
            for ms in range(500, 60000, 5000):
                f.write("%d key 1\n" % ms)
        iob = subprocess.Popen([IOB_SIM, "--script", iob_script], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        procs.append(iob)
        if not wait_for(lambda: os.path.islink(os.path.join(root, "dev", "ttySP2")), 30):
            print("iob_sim did not link dev/ttySP2")
            return 1
        # A configured panel: the first start writes the factory settings
        # (which a later start refuses as never configured); they become
        # those of a panel configured at its delivered address.
        dbase = os.path.join(root, "app", "data", "dbase.bin")
        with open(os.path.join(tmp, "first.out"), "w") as out:
            first = subprocess.Popen([GAUGE], env=env, cwd=tmp, stdout=out, stderr=subprocess.STDOUT)
        ok = wait_for(lambda: os.path.exists(dbase) and os.path.getsize(dbase) == WORDS * 4, 120)
        stop(first)
        if not ok:
            print("the first start wrote no settings file:\n" + read(os.path.join(tmp, "first.out"))[-3000:])
            return 1
        with open(dbase, "rb") as f:
            words = list(struct.unpack("<%dI" % WORDS, f.read()))
        words[LAST_FULL_CONFIG_SOURCE] = 1
        words[OUR_ADDRESS] = PANEL
        words[0] = checksum(words[2:])
        with open(dbase, "wb") as f:
            f.write(struct.pack("<%dI" % WORDS, *words))

        out_path = os.path.join(tmp, "gauge.out")
        with open(out_path, "w") as out:
            gauge = subprocess.Popen([GAUGE], env=env, cwd=tmp, stdout=out, stderr=subprocess.STDOUT)
        procs.append(gauge)
        if not wait_for(lambda: "CHECKSUM CHECK" in read(out_path), 60) or "PASSED CHECKSUM CHECK" not in read(out_path):
            print("gauge did not take the settings; its output:\n%s" % read(out_path)[-3000:])
            return 1
        iface = kernel_can_interface()
        if iface:
            if not wait_for(lambda: "T_CANRECEIVE_ENGBus_xInit: is through the wall" in read(out_path), 60):
                print("gauge's receive task did not start; its output:\n%s" % read(out_path)[-3000:])
                return 1
        else:
            member = os.path.join(root, "run", "can0", "gauge-%d.sock" % gauge.pid)
            if not wait_for(lambda: os.path.exists(member), 60):
                print("gauge did not join the bus; its output:\n%s" % read(out_path)[-3000:])
                return 1
        if not wait_for(lambda: "is through the wall" in read(out_path), 60):
            print("gauge's tasks did not start; its output:\n%s" % read(out_path)[-3000:])
            return 1

        script = os.path.join(tmp, "ecu.script")
        with open(script, "w") as f:
            f.write("0+100x900 eec1:%02X:1500\n" % ENGINE)
            f.write("50+100x900 et1:%02X:90\n" % ENGINE)
            f.write("200+1000x90 dm1:%02X:0400:%s\n" % (ENGINE, codes_text(DM1_CODES)))
            f.write("600+1000x90 dm2:%02X:0000:%s\n" % (ENGINE, codes_text(DM2_CODES)))
            f.write("3000+2000x45 rqst:%02X:%02X:65227\n" % (TOOL, PANEL))
        log = os.path.join(tmp, "ecu.log")
        where = ["--iface", iface] if iface else []
        ecu = subprocess.Popen([ECU_SIM, "--name", "ecu", "--log", log, "--script", script] + where, env=env,
                               stdout=subprocess.DEVNULL)
        procs.append(ecu)

        def panel_dm2():
            frames, _ = heard_frames(log)
            for size, packets, pgn, payload in transfers(frames, PANEL):
                if pgn == 65227 and payload is not None and dm2_ok(decode_codes(payload)):
                    return True
            return False

        def seen(pgn, sa):
            return re.search(r"first frame of PGN %d \(0x%05X\) from source %d\b" % (pgn, pgn, sa), read(out_path))

        wait_for(lambda: panel_dm2() and all(seen(p, s) for p, s in GROUPS), 90)
        time.sleep(1.0)  # the packets of a transfer still on their way
        failed = False
        for pgn, sa in GROUPS:
            if not seen(pgn, sa):
                print("FAIL: PGN %d from %d did not reach the dispatcher" % (pgn, sa))
                failed = True
        if gauge.poll() is not None:
            print("FAIL: gauge ended (status %s)" % gauge.returncode)
            failed = True

        frames, bad = heard_frames(log)
        for line in bad:
            print("FAIL: not an extended frame of at most 8 bytes: " + line)
            failed = True
        panel_frames = [fr for fr in frames if (fr[2] & 0xFF) == PANEL]
        ours = transfers(frames, PANEL)
        dm2 = [t for t in ours if t[2] == 65227]
        print("the panel sent %d frames, %d transfers (%d of DM2)" % (len(panel_frames), len(ours), len(dm2)))
        answered = [t for t in dm2 if t[3] is not None]
        if not answered:
            print("FAIL: no complete DM2 transfer from the panel")
            failed = True
        for size, packets, pgn, payload in answered:
            codes = decode_codes(payload)
            ok = size == 4 * len(codes) + 2 and packets == (size + 6) // 7 and dm2_ok(codes)
            print("%s DM2 of %d bytes in %d packets: codes %s" % ("ok  " if ok else "FAIL", size, packets, codes))
            failed |= not ok
        for failure in check_with_tshark(panel_frames, ours, tmp):
            print("FAIL: " + failure)
            failed = True
        if failed:
            print("gauge's output (end):\n" + read(out_path)[-3000:])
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
        if os.environ.get("KEEP_TMP"):
            print("kept " + tmp)
        else:
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
