#!/usr/bin/env python3
"""Run one console transcript against vanto-view.

A transcript is a file of lines typed at the ">> " prompt, each followed by
what the console prints for it (results, output and error lines alike):

    >> 1 + 2
    == 3
    >> print "x"
    x

Lines starting with "##" are comments; a comment "## env: NAME=value" sets
an environment variable for the run.  Trailing blank lines of an entry are
ignored.  The typed lines are piped into the console in one run, and its
standard output and standard error (merged) must equal the banner followed by
each entry's prompt and expected lines, and the final prompt.
"""
import os
import subprocess
import sys

BANNER = "VANTO 2 clone -- 2.7.8.3.1 (zora11-2026-11-10)\n"


def parse(path, env):
    entries = []  # (typed line, [expected lines], line number)
    with open(path, encoding="latin-1") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if line.startswith("## env:"):
                name, _, value = line[len("## env:"):].strip().partition("=")
                env[name] = value
                continue
            if line.startswith("##"):
                continue
            if line.startswith(">> "):
                entries.append((line[3:], [], number))
            elif entries:
                entries[-1][1].append(line)
            elif line.strip():
                sys.exit(f"{path}:{number}: expected output before the first >> line")
    for _, expected, _ in entries:
        while expected and not expected[-1].strip():
            expected.pop()
    return entries


def main():
    exe, path = sys.argv[1], sys.argv[2]
    env = dict(os.environ)
    entries = parse(path, env)
    typed = "".join(t + "\n" for t, _, _ in entries)
    run = subprocess.run([exe], input=typed.encode("latin-1"), stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, timeout=300, env=env)
    out = run.stdout.decode("latin-1")
    if not out.startswith(BANNER):
        sys.exit(f"{path}: output does not start with the banner:\n{out[:200]}")
    out = out[len(BANNER):]
    failures = 0
    # Each entry's output starts with its prompt; output for entry i runs up
    # to the prompt of entry i+1, so walk the entries in order.
    for i, (typed_line, expected, number) in enumerate(entries):
        if not out.startswith(">> "):
            print(f"{path}:{number}: missing prompt before: {typed_line}\n  got: {out[:200]!r}")
            return 1
        out = out[3:]
        want = "".join(e + "\n" for e in expected)
        if out.startswith(want) and out[len(want):].startswith(">> "):
            out = out[len(want):]
            continue
        # Find the next prompt that begins a line to resynchronise.
        cut = out.find("\n>> ")
        got = out if cut < 0 else out[:cut + 1]
        if out.startswith(">> ") or (cut < 0 and not out):
            got = ""
        print(f"{path}:{number}: >> {typed_line}\n  expected: {want!r}\n  got:      {got!r}")
        failures += 1
        out = out[len(got):] if cut >= 0 or not got else ""
    if out != ">> ":
        print(f"{path}: unexpected trailing output: {out!r}")
        failures += 1
    if run.returncode != 0:
        print(f"{path}: console exited with status {run.returncode}")
        failures += 1
    print(f"{path}: {len(entries) - failures} of {len(entries)} entries passed" if failures else f"{len(entries)} entries passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
