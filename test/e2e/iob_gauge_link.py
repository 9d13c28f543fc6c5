#!/usr/bin/env python3
"""gauge in host mode with the simulated I/O board: the start-up burst is
answered and finished quickly, the request cycle runs ("j", "Q" and the
outputs at least every 250 ms), and an alarm index that the board reports
with its digital inputs is mirrored back.

The board's side is observed through iob_sim's control socket and its log
of received sentences."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import panel_e2e as e2e  # noqa: E402
from panel_e2e import check, wait_for  # noqa: E402


def frame(body):
    s = "$" + body + "*"
    return s + "%02X" % (sum(s.encode()) & 0xFF)


def run():
    if not e2e.built(e2e.GAUGE, e2e.IOB_SIM):
        return e2e.SKIP
    tmp = tempfile.mkdtemp(prefix="iob-e2e-")
    root = os.path.join(tmp, "root")
    e2e.make_root(root)
    board = e2e.IobBoard(root, tmp)
    gauge_out = open(os.path.join(tmp, "gauge.out"), "w")
    env = dict(os.environ, PANEL_ROOT=root)
    env.pop("SLOWMS", None)
    board.ask("key 1")
    board.ask("alarm 3")
    gauge = subprocess.Popen([e2e.GAUGE], env=env, stdout=gauge_out, stderr=subprocess.STDOUT)
    try:
        burst_end = frame("t,FF,FF,FF,FFFF,FFFF")
        check(wait_for(lambda: board.received().count(burst_end) >= 2, 60),
              "the start-up burst did not reach its last command")
        rx = board.received()
        first = rx.index(frame("s,00"))
        last = len(rx) - 1 - rx[::-1].index(burst_end)
        burst = rx[first:last + 1]
        # Every command answered at once: each goes out a single time (23
        # commands); a silent board would have been sent each 4 to 6 times.
        check(len(burst) == 23, "burst of %d sentences, expected 23: %s" % (len(burst), burst))
        check(burst[:6] == [frame(b) for b in ("s,00", "s,03", "s,00", "C", "t,FF,FF,FF,FFFF,FFFF", "W")],
              "burst starts %s" % burst[:6])

        # The request cycle: "j" and "Q" keep coming, outputs at least every 250 ms.
        j0, q0, h0 = board.count("j"), board.count("Q"), board.count("H")
        time.sleep(2.0)
        j1, q1, h1 = board.count("j"), board.count("Q"), board.count("H")
        check(j1 - j0 >= 5 and q1 - q0 >= 5, "request cycle too slow: j %d, Q %d in 2 s" % (j1 - j0, q1 - q0))
        check(h1 - h0 >= 4, "outputs sent %d times in 2 s" % (h1 - h0))
        check(board.ask("outputs").startswith("outputs "), "outputs query")

        # The alarm index reported with the inputs comes back unchanged.
        check(wait_for(lambda: int(board.ask("mirrors").split()[1]) >= 1, 20), "alarm index not mirrored")
        mirrors = [s for s in board.received() if s.startswith("$Q,")]
        check(mirrors and mirrors[0] == frame("Q,0,0,0,0,0,0,1,0,0,03"), "mirror %s" % mirrors[:1])

        # The key turned off and on: the board's own reports keep flowing.
        board.ask("key 0")
        board.ask("key 1")
        check(gauge.poll() is None, "gauge ended early")
    finally:
        e2e.stop(gauge, timeout=20)
        board.stop()
        gauge_out.close()
    shutil.rmtree(tmp, ignore_errors=True)
    print("iob_gauge_link: passed")
    return 0


if __name__ == "__main__":
    e2e.run_main(run)
