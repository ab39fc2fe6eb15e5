#!/usr/bin/env python3
"""Times the full canvas repaint path: runs canvas_repaint.vt and measures
the time between its "start" and "done" lines (200 repaints of an 800x600
canvas with 1,000 shapes, each rendered into a buffer and shown on the X
server).  Needs DISPLAY (run under xvfb-run).

    repaint_timer.py VANTO-VIEW [RUNS]
"""
import os
import subprocess
import sys
import time

FRAMES = 200


def one_run(vanto, script):
    proc = subprocess.Popen([vanto, script], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            cwd=os.path.dirname(script), text=True)
    start = None
    for line in proc.stdout:
        line = line.strip()
        if line == "start":
            start = time.monotonic()
        elif line == "done" and start is not None:
            elapsed = time.monotonic() - start
            proc.wait(timeout=30)
            return elapsed
    proc.wait(timeout=30)
    sys.exit(f"canvas_repaint.vt did not finish (status {proc.returncode})")


def main():
    vanto = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "canvas_repaint.vt")
    times = [one_run(vanto, script) for _ in range(runs)]
    best = min(times)
    print(f"full repaint: {FRAMES} frames, best of {runs} {best * 1000 / FRAMES:.2f} ms/frame, "
          f"{FRAMES / best:.1f} fps")


if __name__ == "__main__":
    main()
