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
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import panel_e2e as e2e  # noqa: E402

PANEL = 0x80          # the panel's address as delivered
ENGINE = 0x00
TOOL = 0xF9           # the node that sends the requests
DM1_CODES = [(100, 3, 1), (520000, 31, 2), (190, 0, 126)]
DM2_CODES = [(111, 4, 2), (222, 5, 3), (333, 6, 4)]
# Groups the dispatcher must have seen: EEC1, ET1, TP.CM, TP.DT, request.
GROUPS = [(61444, ENGINE), (65262, ENGINE), (60416, ENGINE), (60160, ENGINE), (59904, TOOL)]


def codes_text(codes):
    return ",".join("%d/%d/%d" % c for c in codes)


def heard_frames(log_path):
    """(sec, usec, identifier, data) of every extended frame in the log, and
    the lines that are not such frames."""
    return e2e.candump_frames(log_path)


def transfers(frames, source):
    """The broadcast transfers of a source, reassembled from the wire rules:
    list of (announced size, packets, PGN, payload or None if incomplete)."""
    out, current = [], None
    for _, _, can_id, data in frames:
        _, pgn, sa, da = e2e.j1939_fields(can_id)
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


def check_with_tshark(frames, panel_transfers, tmp):
    """Failures found by Wireshark's dissectors (empty where tshark is missing)."""
    tshark = shutil.which("tshark")
    if tshark is None:
        print("tshark is not installed: dissector checks skipped")
        return []
    pcap = os.path.join(tmp, "panel.pcap")
    e2e.write_pcap(frames, pcap)
    failures, rows = e2e.check_j1939_dissector(tshark, pcap, frames)
    if rows is None:
        return failures
    print("J1939 dissector: %d frames of the panel read" % len(rows))

    # The transport: every announcement the dissector decodes agrees with ours.
    bam = "isobus.transport_protocol.broadcast_announce_message."
    rows, err = e2e.tshark_fields(tshark, pcap, "isobus",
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
    if not e2e.built(e2e.GAUGE, e2e.ECU_SIM, e2e.IOB_SIM):
        return e2e.SKIP
    tmp = tempfile.mkdtemp(prefix="panel-e2e-j1939faults-")
    root = os.path.join(tmp, "root")
    procs = []
    try:
        e2e.make_root(root)
        env = dict(os.environ, PANEL_ROOT=root)
        iob_script = os.path.join(tmp, "iob.script")
        with open(iob_script, "w") as f:
            # The key switch on (the fault list takes no codes while it is off).
            for ms in range(500, 60000, 5000):
                f.write("%d key 1\n" % ms)
        iob = e2e.start_iob_sim(root, env, ["--script", iob_script])
        if iob is None:
            print("iob_sim did not link dev/ttySP2")
            return 1
        procs.append(iob)
        # A configured panel: the first start writes the factory settings
        # (which a later start refuses as never configured); they become
        # those of a panel configured at its delivered address.
        dbase = os.path.join(root, "app", "data", "dbase.bin")
        first_out = os.path.join(tmp, "first.out")
        first = e2e.start_gauge(env, tmp, first_out)
        ok = e2e.wait_for(lambda: e2e.settings_complete(dbase), 120, 0.1)
        e2e.stop(first, timeout=30)
        if not ok:
            print("the first start wrote no settings file:\n" + e2e.tail(first_out))
            return 1
        words = e2e.read_settings(dbase)
        with open(dbase, "wb") as f:
            f.write(e2e.configured_settings(words, PANEL))

        out_path = os.path.join(tmp, "gauge.out")
        gauge = e2e.start_gauge(env, tmp, out_path)
        procs.append(gauge)
        if (not e2e.wait_for(lambda: "CHECKSUM CHECK" in e2e.read(out_path), 60, 0.1)
                or "PASSED CHECKSUM CHECK" not in e2e.read(out_path)):
            print("gauge did not take the settings; its output:\n%s" % e2e.tail(out_path))
            return 1
        iface = e2e.kernel_can_interface()
        if not e2e.joined_bus(gauge, root, out_path, iface, "T_CANRECEIVE_ENGBus_xInit: is through the wall"):
            return 1
        if not e2e.wait_for(lambda: "is through the wall" in e2e.read(out_path), 60, 0.1):
            print("gauge's tasks did not start; its output:\n%s" % e2e.tail(out_path))
            return 1

        script = os.path.join(tmp, "ecu.script")
        with open(script, "w") as f:
            f.write("0+100x900 eec1:%02X:1500\n" % ENGINE)
            f.write("50+100x900 et1:%02X:90\n" % ENGINE)
            f.write("200+1000x90 dm1:%02X:0400:%s\n" % (ENGINE, codes_text(DM1_CODES)))
            f.write("600+1000x90 dm2:%02X:0000:%s\n" % (ENGINE, codes_text(DM2_CODES)))
            f.write("3000+2000x45 rqst:%02X:%02X:65227\n" % (TOOL, PANEL))
        log = os.path.join(tmp, "ecu.log")
        ecu = e2e.start_ecu_sim(env, log, iface, "--script", script)
        procs.append(ecu)

        def panel_dm2():
            frames, _ = heard_frames(log)
            for size, packets, pgn, payload in transfers(frames, PANEL):
                if pgn == 65227 and payload is not None and dm2_ok(decode_codes(payload)):
                    return True
            return False

        def seen(pgn, sa):
            return e2e.first_frame_seen(e2e.read(out_path), pgn, sa)

        e2e.wait_for(lambda: panel_dm2() and all(seen(p, s) for p, s in GROUPS), 90)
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
            print("gauge's output (end):\n" + e2e.tail(out_path))
        return 1 if failed else 0
    finally:
        e2e.stop_all(procs)
        if os.environ.get("KEEP_TMP"):
            print("kept " + tmp)
        else:
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
