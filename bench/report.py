#!/usr/bin/env python3
"""Print the ratios of a load benchmark run from hyperfine's JSON export.

    report.py RESULTS.json

Commands are found by the names run-load.sh gives them.  Every figure is a
mean over the runs, given twice: wall-clock time, and CPU time (user plus
system), which a busy shared machine disturbs much less.  "Net" figures
subtract the same program's run on an empty input, so that the start-up
costs of the three programs do not blur the comparison.
"""
import json
import sys


def main():
    with open(sys.argv[1]) as f:
        results = {r["command"]: r for r in json.load(f)["results"]}
    wall = {name: r["mean"] for name, r in results.items()}
    cpu = {name: r["user"] + r["system"] for name, r in results.items()}

    print(f"{'command':<16}{'wall s':>10}{'cpu s':>10}")
    for name in results:
        print(f"{name:<16}{wall[name]:>10.4f}{cpu[name]:>10.4f}")
    print()

    def ratio(label, num, den):
        figures = []
        for kind, t in (("wall", wall), ("cpu", cpu)):
            n, d = num(t), den(t)
            figures.append(f"{kind} {n / d:6.2f}x ({n:.3f}/{d:.3f} s)" if d > 0 else f"{kind} n/a")
        print(f"{label:<44}" + "   ".join(figures))

    print("VANTO time / other time (above 1: VANTO is slower)")
    ratio("load, whole process: vanto / lua",
          lambda t: t["vanto load"], lambda t: t["lua load"])
    ratio("load, net of start-up: vanto / lua",
          lambda t: t["vanto load"] - t["vanto start"], lambda t: t["lua load"] - t["lua start"])
    ratio("mold alone: vanto mold / python repr",
          lambda t: t["vanto mold"] - t["vanto load"], lambda t: t["python repr"] - t["python load"])
    if "python eval" in results:
        ratio("load, net of start-up: vanto / python eval",
              lambda t: t["vanto load"] - t["vanto start"], lambda t: t["python eval"] - t["python start"])


if __name__ == "__main__":
    main()
