#!/usr/bin/env python3
"""How long `wait` waits: durations, times, and a sound port's sound.

Usage: wait_test.py <path to vanto-view>

A transcript cannot see time, so each case is a script run on its own,
timed from outside.  The bounds are loose on the slow side (a loaded
machine) and strict on the fast side: a wait that returns early is the
fault looked for.
"""
import subprocess
import sys
import time

# One second of 44100 Hz, 2-channel, 16-bit silence as a WAV binary.
WAV = ("join #{5249464634B1020057415645666D7420100000000100020044AC000010B10200040010006461746110B10200} "
       "head insert/dup copy #{} #{00} 176400")

# (script, least seconds, most seconds)
CASES = [
    ("wait 0.5", 0.5, 1.2),
    ("wait 0:00:00.3", 0.3, 1.0),
    ("wait 1", 1.0, 1.8),
    (f"p: open sound:// insert p {WAV} wait p", 1.0, 1.8),
    # After close the port has no sound to wait for.
    (f"p: open sound:// insert p {WAV} close p wait p", 0.0, 0.5),
    ("wait 0 wait -1 wait -0.5 wait -0:00:01 wait none wait [] wait \"x\"", 0.0, 0.5),
]


def run(exe, script):
    start = time.monotonic()
    proc = subprocess.run([exe, "--do", script], capture_output=True, text=True, timeout=30)
    return time.monotonic() - start, proc


def main():
    exe = sys.argv[1]
    # The whole run must last at least the wait; start-up only counts
    # against the upper bound, as the fastest of a few empty runs.
    base = min(run(exe, "none")[0] for _ in range(3))
    failures = 0
    for script, least, most in CASES:
        took, proc = run(exe, script)
        errors = [line for line in proc.stdout.splitlines() + proc.stderr.splitlines() if "**" in line]
        if proc.returncode != 0 or errors or not least <= took <= most + base:
            failures += 1
            print(f"FAIL {script[:60]}: took {took:.2f} s (allowed {least}..{most} plus {base:.2f} s "
                  f"of start-up), status {proc.returncode} {errors}")
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
