#!/usr/bin/env python3
"""gauge in host mode: start-up lines, the fourteen tasks, the version gate's
red and white screen, SLOWMS, SIGTERM and SIGINT exits, and that the log
daemon restart leaves other processes alone.

Each case runs gauge on a fresh panel root made by scripts/mkroot, with the
simulated I/O board when it is built. Run one case by naming it."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import panel_e2e as e2e  # noqa: E402
from panel_e2e import Failure, check, wait_for  # noqa: E402


PAGE_PIXELS = 320 * 240
WALKER = re.compile(r"^White walker :(.+): is through the wall\.$", re.M)


class Panel:
    """A fresh root, the peers and one gauge process."""

    def __init__(self, mkroot_args=(), env=None, with_iob=True):
        self.tmp = tempfile.mkdtemp(prefix="foundation-")
        self.root = os.path.join(self.tmp, "root")
        e2e.make_root(self.root, *mkroot_args)
        self.env = dict(os.environ, PANEL_ROOT=self.root)
        self.env.pop("SLOWMS", None)
        self.env.pop("PRODUCT_ID", None)
        self.env.update(env or {})
        self.peers = []
        self.have_iob = with_iob and os.access(e2e.IOB_SIM, os.X_OK)
        if self.have_iob:
            log = open(os.path.join(self.tmp, "iob_sim.log"), "w")
            self.peers.append(subprocess.Popen(
                [e2e.IOB_SIM, "--control", os.path.join(self.root, "run", "iob_sim.sock")],
                env=self.env, stdout=log, stderr=subprocess.STDOUT))
            check(wait_for(lambda: os.path.exists(os.path.join(self.root, "dev", "ttySP2")), 10),
                  "iob_sim made no dev/ttySP2")
        self.out_path = os.path.join(self.tmp, "gauge.out")
        self.out = open(self.out_path, "w")
        self.gauge = subprocess.Popen([e2e.GAUGE], env=self.env, stdout=self.out, stderr=subprocess.STDOUT,
                                      start_new_session=True)

    def output(self):
        with open(self.out_path, errors="replace") as f:
            return f.read()

    def wait_output(self, text, timeout=30.0):
        return wait_for(lambda: text in self.output(), timeout)

    def walkers(self):
        return set(WALKER.findall(self.output()))

    def page0(self):
        with open(os.path.join(self.root, "dev", "fb0"), "rb") as f:
            return f.read(PAGE_PIXELS * 2)

    def shown_page(self):
        """The page the display shows (its offset is kept in dev/fb0.pan)."""
        with open(os.path.join(self.root, "dev", "fb0.pan")) as f:
            offset = int(f.read().strip() or "0")
        with open(os.path.join(self.root, "dev", "fb0"), "rb") as f:
            f.seek(offset * 320 * 2)
            return f.read(PAGE_PIXELS * 2)

    def signal_and_wait(self, sig, timeout=30.0):
        self.gauge.send_signal(sig)
        try:
            return self.gauge.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("gauge did not end within %.0f s after signal %d" % (timeout, sig))

    def close(self):
        if self.gauge.poll() is None:
            self.gauge.kill()
            self.gauge.wait()
        for p in self.peers:
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        self.out.close()
        shutil.rmtree(self.tmp, ignore_errors=True)


def uniform_colour(page):
    """The colour of a page whose pixels are all equal, else None."""
    if len(page) < PAGE_PIXELS * 2:
        return None
    first = page[0:2]
    if page != first * PAGE_PIXELS:
        return None
    return first[0] | (first[1] << 8)


# ---- cases -------------------------------------------------------------------------------

def case_starts_and_ends_on_sigterm():
    p = Panel()
    try:
        check(p.wait_output("OS Memory: Total "), "no memory line:\n" + p.output())
        out = p.output()
        for line in ("Hardware: PanelixK10\n", "Bootloader Version: 2016\n", "Kernel Version: 101\n",
                     "RootFS Version: 100\n"):
            check(line in out, "missing %r in:\n%s" % (line, out))
        check(re.search(r"^OS Memory: Total \d+ KB, Free \d+ KB$", out, re.M), "memory line form")
        check(p.wait_output("kova_main - start!!!"), "the application did not start")
        if p.have_iob:
            check(wait_for(lambda: len(p.walkers()) == 14, 60), "walkers through the wall: %s\n%s"
                  % (sorted(p.walkers()), p.output()))
            print("      all fourteen tasks through the wall")
        else:
            print("SKIP: iob_sim not built, the fourteen tasks are not checked")
        time.sleep(0.5)
        check(p.gauge.poll() is None, "gauge ended by itself:\n" + p.output())
        status = p.signal_and_wait(signal.SIGTERM)
        check(status == 0, "exit status %s after SIGTERM" % status)
        check("Shutdown..." in p.output(), "no Shutdown... line")
        check(uniform_colour(p.shown_page()) == 0x0000, "the shown page is not black after SIGTERM")
    finally:
        p.close()


def case_touch_product():
    p = Panel(mkroot_args=("--product", "256"))
    try:
        check(p.wait_output("Hardware: PanelixK20\n"), "touch panel not named:\n" + p.output())
        check(p.signal_and_wait(signal.SIGTERM) == 0, "exit status after SIGTERM")
    finally:
        p.close()


def version_gate(mkroot_args, label):
    p = Panel(mkroot_args=mkroot_args, with_iob=False)
    try:
        check(p.wait_output("RootFS Version: "), "no version lines")
        seen = []
        end = time.monotonic() + 4.0
        while time.monotonic() < end:
            c = uniform_colour(p.page0())
            if c is not None and (not seen or seen[-1] != c):
                seen.append(c)
            time.sleep(0.05)
        check(0xF800 in seen and 0xFFFF in seen, "%s: page 0 colours seen %s" % (label, [hex(c) for c in seen]))
        check(len(seen) >= 3, "%s: no alternation, colours seen %s" % (label, [hex(c) for c in seen]))
        check(set(seen) <= {0xF800, 0xFFFF}, "%s: other colours %s" % (label, [hex(c) for c in seen]))
        out = p.output()
        check("kova_main" not in out and "White walker" not in out, "%s: the application started" % label)
        status = p.signal_and_wait(signal.SIGTERM, 15)
        check(status == 0, "%s: exit status %s" % (label, status))
        check("Shutdown..." in p.output(), "%s: no Shutdown..." % label)
    finally:
        p.close()


def case_old_kernel_shows_red_and_white():
    version_gate(("--kernel", "100"), "kernel -100")


def case_old_rootfs_shows_red_and_white():
    version_gate(("--rootfs", "99"), "rootfs 99")


def count_passes(panel, seconds):
    """Main-loop passes seen as changes of the shown page's offset."""
    pan = os.path.join(panel.root, "dev", "fb0.pan")

    def read():
        return e2e.read(pan)

    first = read()
    check(wait_for(lambda: read() != first, 30, 0.002), "the display never flipped")
    last = read()
    changes = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        now = read()
        if now != last and now != "":
            changes += 1
            last = now
        time.sleep(0.002)
    return changes


def case_slowms_slows_each_pass():
    fast = Panel(with_iob=False)
    try:
        check(fast.wait_output("kova_main - start!!!"), "the application did not start")
        n_fast = count_passes(fast, 3.0)
    finally:
        fast.close()
    slow = Panel(env={"SLOWMS": "200"}, with_iob=False)
    try:
        check(slow.wait_output("kova_main - start!!!"), "the application did not start")
        n_slow = count_passes(slow, 3.0)
        check(slow.signal_and_wait(signal.SIGTERM) == 0, "exit status with SLOWMS")
    finally:
        slow.close()
    print("      passes in 3 s: %d without SLOWMS, %d with SLOWMS=200" % (n_fast, n_slow))
    # 3 s at one pass per 200 ms + a frame: at most 15 passes (slack for the edges).
    check(n_slow <= 18, "SLOWMS=200: %d passes in 3 s" % n_slow)
    # One pass per frame (60 Hz) without it: far more, even on a loaded machine.
    check(n_fast >= n_slow + 10, "without SLOWMS %d passes, with SLOWMS=200 %d" % (n_fast, n_slow))


def case_sigint_ends_after_the_pass():
    p = Panel(with_iob=False)
    try:
        check(p.wait_output("kova_main - start!!!"), "the application did not start")
        time.sleep(1.0)
        status = p.signal_and_wait(signal.SIGINT)
        check(status == 0, "exit status %s after SIGINT" % status)
        colour = uniform_colour(p.shown_page())
        check(colour == 0x0000, "the shown page is not black after SIGINT: %s" % colour)
        with open(os.path.join(p.root, "sys", "class", "pwm", "pwmchip0", "pwm0", "duty_cycle")) as f:
            check(f.read().strip() == "0", "the buzzer is not silent after SIGINT")
    finally:
        p.close()


def pids_of_root(root):
    """Processes whose command line names the root (the daemon we start)."""
    found = []
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % d, "rb") as f:
                cmd = f.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        if root in cmd:
            found.append(int(d))
    return found


def case_log_daemon_restart_touches_no_other_process():
    tmp = tempfile.mkdtemp(prefix="foundation-decoy-")
    decoys = []
    try:
        # Processes that "pgrep -f syslogd" and "killall gauge" would find on a
        # panel: they are not ours and must survive.
        gauge_copy = os.path.join(tmp, "gauge")
        shutil.copy("/bin/sleep", gauge_copy)
        decoys.append(subprocess.Popen(["syslogd", "300"], executable="/bin/sleep"))
        decoys.append(subprocess.Popen(["/app/data/busybox syslogd", "300"], executable="/bin/sleep"))
        decoys.append(subprocess.Popen([gauge_copy, "300"]))
        time.sleep(0.2)
        p = Panel(with_iob=False)
        try:
            check(p.wait_output("kova_main - start!!!"), "the application did not start")
            sock = os.path.join(p.root, "dev", "log")
            daemon = wait_for(lambda: os.path.exists(sock), 5)
            if daemon:
                check(pids_of_root(p.root + "/app/data/messages"), "no log daemon of ours runs")
            else:
                print("NOTE: the log daemon could not start here; records go to dev/console")
            for d in decoys:
                check(d.poll() is None, "decoy %s was ended" % d.args)
            check(p.signal_and_wait(signal.SIGTERM) == 0, "exit status")
            for d in decoys:
                check(d.poll() is None, "decoy %s was ended" % d.args)
            # Our daemon goes with the program.
            check(wait_for(lambda: not pids_of_root(p.root + "/app/data/messages"), 10),
                  "the log daemon outlived gauge")
        finally:
            p.close()
    finally:
        for d in decoys:
            if d.poll() is None:
                d.kill()
            d.wait()
        shutil.rmtree(tmp, ignore_errors=True)


CASES = {name[5:]: fn for name, fn in sorted(globals().items()) if name.startswith("case_")}


def main():
    if not os.access(e2e.GAUGE, os.X_OK):
        print("SKIP: no gauge in PANEL_BUILD_DIR=%r" % e2e.BUILD)
        return e2e.SKIP
    names = sys.argv[1:] or list(CASES)
    failed = 0
    for name in names:
        t0 = time.monotonic()
        try:
            CASES[name]()
            print("ok    %s (%.1f s)" % (name, time.monotonic() - t0))
        except Failure as e:
            failed += 1
            print("FAIL  %s: %s" % (name, e))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
