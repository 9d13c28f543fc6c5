#!/usr/bin/env python3
"""First start of gauge in a fresh panel root: the settings file is written
by the save task; later starts accept or reject it by its checks."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import panel_e2e as e2e  # noqa: E402
from panel_e2e import WORDS, checksum  # noqa: E402


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


def run_gauge(root, until, timeout):
    """Starts gauge, waits until a file or an output line appears, stops it
    (by its own pid) and returns its output."""
    log = os.path.join(root, "gauge.out")
    env = dict(os.environ, PANEL_ROOT=root, TZ="UTC")
    with open(log, "wb") as out:
        proc = subprocess.Popen([e2e.GAUGE], env=env, stdout=out, stderr=subprocess.STDOUT, cwd=root)
        deadline = time.monotonic() + timeout
        try:
            while time.monotonic() < deadline and proc.poll() is None:
                if until(log):
                    break
                time.sleep(0.2)
        finally:
            e2e.stop(proc, timeout=30)
    with open(log, "rb") as f:
        return f.read().decode("latin-1")


def has_line(text):
    return lambda log: text in open(log, "rb").read().decode("latin-1")


def main():
    if not os.access(e2e.GAUGE, os.X_OK):
        fail("no gauge program in PANEL_BUILD_DIR")
    root = tempfile.mkdtemp(prefix="db_first_start.")
    try:
        e2e.make_root(root)
        dbase = os.path.join(root, "app", "data", "dbase.bin")
        if os.path.exists(dbase):
            os.remove(dbase)

        # First start: factory path, then the file about 2 s after the tasks run.
        out = run_gauge(root, lambda log: e2e.settings_complete(dbase), 120)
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
        good = e2e.configured_settings(words, 128)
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
