#!/usr/bin/env python3
"""Print the ratios of a load benchmark run from hyperfine's JSON export.

    report.py RESULTS.json

Commands are found by the names run-load.sh gives them.  Each figure is a
mean over the runs; "net" figures subtract the same program's start-up
(the run on an empty input), so start-up costs of the three programs do not
blur the comparison.
"""
import json
import sys


def main():
    with open(sys.argv[1]) as f:
        means = {r["command"]: r["mean"] for r in json.load(f)["results"]}

    def t(name):
        return means[name]

    print(f"{'command':<22}{'mean s':>10}")
    for name, mean in means.items():
        print(f"{name:<22}{mean:>10.4f}")
    print()

    def ratio(label, num, den):
        if den <= 0:
            print(f"{label:<52} n/a (baseline not positive: {den:.4f} s)")
        else:
            print(f"{label:<52}{num / den:>8.2f}x  ({num:.4f} s / {den:.4f} s)")

    print("ratios (VANTO time / other time; above 1 means VANTO is slower)")
    ratio("load, whole process: vanto / lua", t("vanto load"), t("lua load"))
    ratio("load, net of start-up: vanto / lua",
          t("vanto load") - t("vanto start"), t("lua load") - t("lua start"))
    ratio("mold net of load: vanto mold / python repr",
          t("vanto mold") - t("vanto load"), t("python repr") - t("python load"))
    if "python eval" in means:
        ratio("load, net of start-up: vanto / python eval",
              t("vanto load") - t("vanto start"), t("python eval") - t("python start"))


if __name__ == "__main__":
    main()
