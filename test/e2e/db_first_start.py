#!/usr/bin/env python3
"""First start of gauge in a fresh panel root: the settings file is written
by the save task; later starts accept or reject it by its checks."""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(os.environ.get("PANEL_BUILD_DIR", ""))
SOURCE = os.path.abspath(os.environ.get("PANEL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")))
GAUGE = os.path.join(BUILD, "gauge")
WORDS = 687
OUR_ADDRESS = 31
LAST_FULL_CONFIG_SOURCE = 7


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


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


def run_gauge(root, until, timeout):
    """Starts gauge, waits until a file or an output line appears, stops it
    (by its own pid) and returns its output."""
    log = os.path.join(root, "gauge.out")
    env = dict(os.environ, PANEL_ROOT=root, TZ="UTC")
    with open(log, "wb") as out:
        proc = subprocess.Popen([GAUGE], env=env, stdout=out, stderr=subprocess.STDOUT, cwd=root)
        deadline = time.monotonic() + timeout
        try:
            while time.monotonic() < deadline and proc.poll() is None:
                if until(log):
                    break
                time.sleep(0.2)
        finally:
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
    with open(log, "rb") as f:
        return f.read().decode("latin-1")


def has_line(text):
    return lambda log: text in open(log, "rb").read().decode("latin-1")


def main():
    if not os.access(GAUGE, os.X_OK):
        fail("no gauge program in PANEL_BUILD_DIR")
    root = tempfile.mkdtemp(prefix="db_first_start.")
    try:
        subprocess.run([os.path.join(SOURCE, "scripts", "mkroot"), root], check=True,
                       stdout=subprocess.DEVNULL)
        dbase = os.path.join(root, "app", "data", "dbase.bin")
        if os.path.exists(dbase):
            os.remove(dbase)

        # First start: factory path, then the file about 2 s after the tasks run.
        out = run_gauge(root, lambda log: os.path.exists(dbase) and os.path.getsize(dbase) == WORDS * 4, 120)
        if "DATABASE| FAILED CHECKSUM CHECK" not in out:
            fail("first start did not take the factory path")
        if "*****RESTORING DEFAULTS******" not in out:
            fail("factory defaults not restored")
        if not os.path.exists(dbase):
            fail("no settings file after the first start")
        data = open(dbase, "rb").read()
        if len(data) != WORDS * 4:
            fail("settings file has %d bytes" % len(data))
        words = list(struct.unpack("<%dI" % WORDS, data))
        if words[0] != checksum(words[2:]):
            fail("word 0 is not the checksum of words 2 to 686")
        if os.path.exists(dbase + ".tmp"):
            fail("temporary file left behind")

        # Factory settings carry configuration source 0: rejected again.
        out = run_gauge(root, has_line("CHECKSUM CHECK"), 60)
        if "DATABASE| FAILED CHECKSUM CHECK" not in out:
            fail("factory settings accepted")

        # A configured panel's file is accepted; word 1 is outside the
        # checksum, word 2 inside.
        words[LAST_FULL_CONFIG_SOURCE] = 1
        words[OUR_ADDRESS] = 128
        words[0] = checksum(words[2:])
        good = struct.pack("<%dI" % WORDS, *words)
        cases = [
            ("configured", good, "PASSED"),
            ("word 1 changed", good[:4] + bytes([good[4] ^ 0x21]) + good[5:], "PASSED"),
            ("word 2 changed", good[:8] + bytes([good[8] ^ 0x01]) + good[9:], "FAILED"),
            ("cut short", good[:2000], "FAILED"),
        ]
        for name, content, want in cases:
            with open(dbase, "wb") as f:
                f.write(content)
            out = run_gauge(root, has_line("CHECKSUM CHECK"), 60)
            if "DATABASE| %s CHECKSUM CHECK" % want not in out:
                fail("%s: expected %s" % (name, want))
        print("PASS")
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
