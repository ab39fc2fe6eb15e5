#!/usr/bin/env python3
"""Print the ratios of a codec benchmark run from hyperfine's JSON export.

    codec_report.py RESULTS.json [BEST.txt]

The checksum is compared whole process against whole process (sha1sum reads
its file too).  compress and decompress are compared net of reading the
same file in the same program, so start-up and file reading do not blur
the figures.  BEST.txt holds "name milliseconds" lines of in-process
best-of-N times, compared directly.  Above 1 means VANTO is slower.
"""
import json
import sys


def ratio(label, num, den, target):
    if den <= 0:
        print(f"{label:<52} n/a (baseline not positive: {den:.4f} s)")
        return
    r = num / den
    verdict = "ok" if r <= target else "SLOWER than target"
    print(f"{label:<52}{r:>7.2f}x  (target {target}x, {verdict}; {num:.4f} s / {den:.4f} s)")


def main():
    with open(sys.argv[1]) as f:
        means = {r["command"]: r["mean"] for r in json.load(f)["results"]}
    print(f"{'command':<22}{'mean s':>10}")
    for name, mean in means.items():
        print(f"{name:<22}{mean:>10.4f}")
    print()

    for who in ("vanto", "script"):
        if f"{who} secure" not in means:
            continue
        ratio(f"{who} checksum/secure 100 MB / sha1sum", means[f"{who} secure"], means["sha1sum"], 1.2)
        ratio(f"{who} compress 10 MB / python, net of read",
              means[f"{who} compress"] - means[f"{who} read 10"],
              means["python compress"] - means["python read 10"], 1.3)
        ratio(f"{who} decompress 10 MB / python, net of read",
              means[f"{who} decompress"] - means[f"{who} read z"],
              means["python decompress"] - means["python read z"], 1.3)
        ratio(f"{who} checksum/secure 100 MB net of read / sha1sum",
              means[f"{who} secure"] - means[f"{who} read 100"], means["sha1sum"], 1.2)

    if len(sys.argv) > 2:
        best = {}
        with open(sys.argv[2]) as f:
            for line in f:
                name, _, ms = line.rstrip().rpartition(" ")
                if ms:
                    best[name] = float(ms) / 1000
        print()
        print("in-process, best of N runs:")
        for name, seconds in best.items():
            print(f"  {name:<20}{seconds:>10.4f} s")
        ratio("compress 10 MB, vanto / python", best["vanto compress"], best["python compress"], 1.3)
        ratio("decompress 10 MB, vanto / python", best["vanto decompress"], best["python decompress"], 1.3)


if __name__ == "__main__":
    main()
