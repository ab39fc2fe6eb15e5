#!/usr/bin/env python3
"""Loading a large text again and again must not keep the abandoned blocks.

Usage: memory_test.py <path to vanto-loadtest>

Loads a ~10 MB text of mixed literals once, then 50 times in one process,
and compares the peak resident set sizes: with the collector reclaiming each
block once the next load replaces it, 50 loads stay well under four times
the peak of one.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
from gen_literals import generate  # noqa: E402

LOADS = 50
LIMIT = 4.0


def run(tool, path, times):
    result = subprocess.run([tool, "load", path, str(times)], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=800, check=False)
    if result.returncode != 0:
        sys.exit(f"vanto-loadtest load {times} failed ({result.returncode}): {result.stderr.decode()[:2000]}")
    report = dict(line.split(" ", 1) for line in result.stdout.decode().splitlines())
    return {k: int(v) for k, v in report.items()}


def main():
    tool = sys.argv[1]
    text, _, _ = generate(10 * 1024 * 1024, seed=7)
    with tempfile.TemporaryDirectory(prefix="vanto-memory-") as tmp:
        path = os.path.join(tmp, "data.vt")
        with open(path, "w", encoding="ascii") as f:
            f.write(text)
        once = run(tool, path, 1)
        many = run(tool, path, LOADS)
    print(f"1 load:  {once}")
    print(f"{LOADS} loads: {many}")
    if once["values"] <= 0 or many["values"] != once["values"]:
        print("FAIL: the loads did not give the same non-empty block")
        return 1
    ratio = many["peak-rss-kb"] / once["peak-rss-kb"]
    print(f"peak RSS ratio {ratio:.2f} (limit {LIMIT})")
    if ratio >= LIMIT:
        print(f"FAIL: {LOADS} loads peaked at {ratio:.2f} times the memory of one")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
