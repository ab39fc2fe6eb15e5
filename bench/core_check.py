#!/usr/bin/env python3
"""Run each program of a core benchmark group once and compare what they print.

    core_check.py -n "BENCHMARK LANGUAGE" COMMAND [-n ... COMMAND ...]

The arguments are the ones run-<group>.sh gives hyperfine.  Every program
of a benchmark must print the same as the vanto one (less the interpreter's
banner line), so that the timings compare the same work.  A program that
exits with an error, or a vanto script that reports one ("** ..." on
standard error; the interpreter still exits with 0), fails the check and its
message is shown: a native that is missing shows up here as
native-not-implemented.  Start-up runs ("start ...") and the "-base" runs
only have to succeed.  Exits with 1 when anything fails or differs.
"""
import shlex
import subprocess
import sys


def parse_args(argv):
    if len(argv) % 3 or any(flag != "-n" for flag in argv[::3]):
        sys.exit(__doc__)
    return [(argv[i + 1], argv[i + 2]) for i in range(0, len(argv), 3)]


def run(name, command):
    """The program's output, or None after saying why it failed."""
    proc = subprocess.run(shlex.split(command), capture_output=True, text=True)
    errors = [line for line in proc.stderr.splitlines() if line.startswith("** ")]
    if proc.returncode != 0 or errors:
        print(f"{name}: failed (exit {proc.returncode}): {command}", file=sys.stderr)
        print("\n".join(errors or proc.stderr.splitlines()[-5:]), file=sys.stderr)
        return None
    lines = proc.stdout.splitlines()
    if name.endswith(" vanto") and lines and lines[0].startswith("VANTO "):
        lines = lines[1:]
    return lines


def main():
    ok = True
    outputs = {}
    for name, command in parse_args(sys.argv[1:]):
        lines = run(name, command)
        if lines is None:
            ok = False
            continue
        benchmark, _, _ = name.rpartition(" ")
        if benchmark != "start" and not benchmark.endswith("-base"):
            outputs.setdefault(benchmark, []).append((name, lines))
    for benchmark, runs in outputs.items():
        first_name, first = runs[0]
        for name, lines in runs[1:]:
            if lines != first:
                ok = False
                print(f"{benchmark}: {name} printed {lines[:4]}, {first_name} printed {first[:4]}",
                      file=sys.stderr)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
