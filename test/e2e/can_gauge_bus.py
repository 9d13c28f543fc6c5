#!/usr/bin/env python3
"""gauge in host mode on the virtual CAN bus: it joins PANEL_ROOT/run/can0/,
the frames a simulated engine controller (ecu_sim) sends reach its
parameter-group dispatcher (each group is announced on the console the first
time it arrives), and whatever the panel sends reaches ecu_sim as extended
J1939 frames. gauge's start-up needs the simulated I/O board (iob_sim)."""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import panel_e2e as e2e  # noqa: E402

# (candump frame, PGN the dispatcher derives, source address)
FRAMES = [
    ("18FEEE00#5A64FFFFFFFFFFFF", 65262, 0),    # ET1 from the engine
    ("0CF00400#FF7D7DE02EFFFFFF", 61444, 0),    # EEC1, priority 3
    ("18EA2CF9#E5FE00", 59904, 249),            # request to 0x2C: destination cleared
    ("18FECA00#04FFC60C0301FFFF", 65226, 0),    # DM1
    ("18FEF103#0102", 65265, 3),                # a short frame of an unlisted group
    ("19EF2C00#0102030405060708", 126764, 0),   # data page 1, PDU1: destination kept
]


def check_with_tshark(frames, tmp):
    """Wireshark's J1939 dissector reads the same fields from every frame;
    a list of failures (empty where tshark is missing)."""
    tshark = shutil.which("tshark")
    if tshark is None or not frames:
        return []
    pcap = os.path.join(tmp, "panel.pcap")
    e2e.write_pcap(frames, pcap)
    failures, _ = e2e.check_j1939_dissector(tshark, pcap, frames)
    return failures


def main():
    if not e2e.built(e2e.GAUGE, e2e.ECU_SIM, e2e.IOB_SIM):
        return e2e.SKIP
    tmp = tempfile.mkdtemp(prefix="panel-e2e-can-")
    root = os.path.join(tmp, "root")
    procs = []
    try:
        e2e.make_root(root)
        env = dict(os.environ, PANEL_ROOT=root)
        iob = e2e.start_iob_sim(root, env)
        if iob is None:
            print("iob_sim did not link dev/ttySP2")
            return 1
        procs.append(iob)
        out_path = os.path.join(tmp, "gauge.out")
        gauge = e2e.start_gauge(env, tmp, out_path)
        procs.append(gauge)
        iface = e2e.kernel_can_interface()
        # With the kernel's CAN the panel opens the interface itself.
        if not e2e.joined_bus(gauge, root, out_path, iface, "T_CANRECEIVE_ENGBus_xInit: is at the wall"):
            return 1

        # Frames that arrive before the receive task has registered its
        # queue are dropped by design, so ecu_sim repeats them every second.
        script = os.path.join(tmp, "ecu.script")
        with open(script, "w") as f:
            for second in range(90):
                for frame, _, _ in FRAMES:
                    f.write("%d %s\n" % (second * 1000, frame))
        log = os.path.join(tmp, "ecu.log")
        ecu = e2e.start_ecu_sim(env, log, iface, "--script", script)
        procs.append(ecu)

        def announced():
            text = e2e.read(out_path)
            return all(e2e.first_frame_seen(text, pgn, sa) for _, pgn, sa in FRAMES)

        e2e.wait_for(announced, 90)
        text = e2e.read(out_path)
        failed = False
        for frame, pgn, sa in FRAMES:
            if not e2e.first_frame_seen(text, pgn, sa):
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
        frames, bad = e2e.candump_frames(log, iface=r"can\d")
        for line in bad:
            print("FAIL: not an extended frame of at most 8 bytes: " + line)
            failed = True
        print("ecu_sim heard %d frames from the panel" % (len(frames) + len(bad)))
        for failure in check_with_tshark(frames, tmp):
            print("FAIL: " + failure)
            failed = True
        return 1 if failed else 0
    finally:
        e2e.stop_all(procs)
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
