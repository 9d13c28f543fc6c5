#!/usr/bin/env python3
"""flashwright against the simulated I/O board: "-i" prints the board's
versions, "-u" writes a valid S-record file through the boot loader, a
corrupt file is refused before anything is erased, and option errors or no
mode print the usage with exit status 255."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import panel_e2e as e2e  # noqa: E402

TOOL = e2e.program("flashwright")
SIM = e2e.IOB_SIM


def s1(address, data, delta=0):
    count = len(data) + 3
    total = count + (address >> 8) + (address & 0xFF) + sum(data)
    return "S1%02X%04X%s%02X" % (count, address, "".join("%02X" % b for b in data), (~total + delta) & 0xFF)


def run(root, *args):
    p = subprocess.run([TOOL, *args], env=dict(os.environ, PANEL_ROOT=root), capture_output=True, timeout=120)
    return p.returncode, p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")


failures = []


def check(cond, what, detail=""):
    if not cond:
        failures.append(what)
        print("FAIL:", what, detail)


def main():
    if not (os.access(TOOL, os.X_OK) and os.access(SIM, os.X_OK)):
        print("flashwright or iob_sim not built")
        return 77
    tmp = tempfile.mkdtemp(prefix="flashwright_e2e_")
    root = os.path.join(tmp, "root")
    os.makedirs(os.path.join(root, "dev"))
    board = e2e.IobBoard(root, tmp)
    try:
        # Versions of the application.
        check(board.ask("versions 0x12 0x04 0x07") == "ok", "versions set")
        rc, out, _ = run(root, "-i", "-u", "/nonexistent.s19")
        check(rc == 0, "-i exit 0", out)
        check("IOB App Version:\t18\n" in out and "IOB Booloader Version:\t4\n" in out and
              "IOB HW Version:\t\t7\n" in out, "-i versions", out)
        check(board.ask("count e") == "count 0", "-i erases nothing")

        # Valid file, older than the board's: not needed; forced: written.
        good = os.path.join(tmp, "good.s19")
        with open(good, "w") as f:
            f.write("S0050000001AE0\n" + s1(0x0400, [0xDE, 0xAD, 0xBE, 0xEF]) + "\n" +
                    s1(0x0404, [0x01, 0x02]) + "\nS9030000FC\n")
        rc, out, _ = run(root, "-u", good)
        check(rc == 0 and "File FW Version: 26\n" in out and "Update not needed" not in out,
              "newer file is written", out)
        check(board.ask("records") == "records 2", "two records written")
        check(board.ask("flash 0x3FF 8") == "flash FFDEADBEEF0102FF", "flash contents")
        check(board.ask("erases") == "erases 1", "one erase")
        check("IOB Update Complete!" in out and "IOB Update: 100.0%\r" in out, "progress printed", out)
        check(board.ask("count x") != "count 0", "application started")

        check(board.ask("versions 0x1A 0x04 0x07") == "ok", "versions set again")
        rc, out, _ = run(root, "-u", good)
        check(rc == 0 and "IOB at version 26. Update not needed.\n" in out, "same version not needed", out)
        check(board.ask("erases") == "erases 1", "no erase when not needed")
        rc, out, _ = run(root, "-f", "-u", good)
        check(rc == 0 and "IOB Update Complete!" in out, "-f writes", out)
        check(board.ask("erases") == "erases 2", "forced erase")

        # Corrupt file: refused before the erase.
        bad = os.path.join(tmp, "bad.s19")
        with open(bad, "w") as f:
            f.write(s1(0x0400, [1, 2, 3]) + "\n" + s1(0x0403, [4], 1) + "\n")
        rc, out, _ = run(root, "-u", bad)
        check(rc == 255 and "Invalid S0 record! Forcing update..." in out and
              "IO_FW_ProcessFile| could not verify: " + s1(0x0403, [4], 1) in out, "corrupt file refused", out)
        check(board.ask("erases") == "erases 2", "corrupt file erases nothing")
        rc, out, _ = run(root, "-u", os.path.join(tmp, "missing.s19"))
        check(rc == 255 and "Cannot process file, unable to open firmware file." in out, "missing file", out)

        # Command mode and usage.
        rc, out, _ = run(root, "-c", "H,1,0,0,0,0")
        check(rc == 0 and board.ask("outputs") == "outputs 1,0,0,0,0", "-c sends the sentence", out)
        rc, out, err = run(root)
        check(rc == 255 and "Argument Error!\nflashwright version: 1.05\nUsage: flashwright" in out, "no mode", out)
        rc, out, err = run(root, "-c")
        check(rc == 255 and err == "Unknown option `-c'.\n" and "\tc: Send command string" in out, "-c alone", err)
        rc, out, err = run(root, "-u")
        check(rc == 255 and err == "Option -u requires an argument.\n", "-u alone", err)
        rc, out, err = run(root, "-q")
        check(rc == 255 and err == "Unknown option `-q'.\n", "unknown option", err)

        # Boot loader versions.
        check(board.ask("bootloader 1") == "ok", "boot loader set")
        rc, out, _ = run(root, "-i")
        check(rc == 0 and "IOB in Bootloader\nIOB Booloader Version:\t4\n" in out, "-i in boot loader", out)

        # No board.
        board.stop()
        board = None
        rc, out, err = run(root, "-i")
        check(rc == 255, "no port", err)
    finally:
        if board:
            board.stop()
    if failures:
        print("log kept in", tmp)
        return 1
    shutil.rmtree(tmp, ignore_errors=True)
    print("ok")
    return 0


if __name__ == "__main__":
    e2e.run_main(main)
