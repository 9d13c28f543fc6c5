#!/usr/bin/env python3
"""The frames the panel sends on the engine bus, as ecu_sim recorded them,
read back by Wireshark's J1939 dissector: priority, parameter group,
source and destination of every frame are what the sender asked for.
The candump log becomes a pcap file (LINKTYPE_CAN_SOCKETCAN). Skipped
(status 77) where tshark is not installed."""
import os
import shutil
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import panel_e2e as e2e  # noqa: E402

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
    """The recorded frames as a pcap file; their count, and the lines that
    are not extended frames of at most 8 bytes."""
    frames, bad = e2e.candump_frames(log_path, iface=r"can\d+")
    e2e.write_pcap(frames, pcap_path)
    return len(frames), bad


def main():
    tshark = shutil.which("tshark")
    if tshark is None:
        print("tshark is not installed")
        return e2e.SKIP
    if not e2e.built(e2e.ECU_SIM, e2e.CAN_PROBE):
        return e2e.SKIP
    tmp = tempfile.mkdtemp(prefix="panel-e2e-j1939-")
    root = os.path.join(tmp, "root")
    os.makedirs(root)
    env = dict(os.environ, PANEL_ROOT=root)
    log = os.path.join(tmp, "ecu.log")
    iface = e2e.kernel_can_interface()
    ecu = e2e.start_ecu_sim(env, log, iface, wait_listening=True)
    try:
        status, output = e2e.run_can_probe(env, iface, SENT)
        if status != 0:
            print(output)
            print("FAIL: can_probe status %d" % status)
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
        count, bad = log_to_pcap(log, pcap)
        for line in bad:
            print("FAIL: not an extended frame of at most 8 bytes: " + line)
        if bad or count != len(SENT):
            print("FAIL: %d frames recorded, %d sent" % (count, len(SENT)))
            return 1
        rows, err = e2e.tshark_fields(tshark, pcap, "j1939", e2e.J1939_FIELDS)
        if rows is None:
            print(err)
            print("FAIL: tshark failed")
            return 1
        failed = len(rows) != len(SENT)
        if failed:
            print("FAIL: tshark read %d of %d frames" % (len(rows), len(SENT)))
        for (prio, pgn, sa, _), row in zip(SENT, rows):
            want = expected_fields(prio, pgn, sa)
            got = e2e.dissected_fields(row)
            if got is not None and want[3] is None and got[3] == 255:
                got = got[:3] + (None,)
            ok = got == want
            failed |= not ok
            print("%s priority %d PGN %6d source %3d destination %-4s  tshark: %s"
                  % ("ok  " if ok else "FAIL", want[0], want[1], want[2],
                     "-" if want[3] is None else str(want[3]), ",".join(row)))
        return 1 if failed else 0
    finally:
        if ecu.poll() is None:
            ecu.kill()
            ecu.wait()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
