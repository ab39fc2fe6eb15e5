#!/usr/bin/env python3
"""Print the figures of the core benchmarks as one table.

    core_report.py [RESULTS.json ...] [--memory MEMORY.txt]

RESULTS.json are hyperfine exports whose commands are named "BENCHMARK
LANGUAGE".  For every benchmark and every language besides vanto, the
table gives the mean CPU time (user plus system) of both programs and
their ratios: whole process, net of start-up, and wall-clock.  CPU time is
the main figure: the machine's two cores are shared, and waiting for them
counts in wall-clock time only.  "Net" subtracts each language's run of an
empty program ("start LANGUAGE"), or for vanto a run named "BENCHMARK-base
vanto" when there is one (it does everything but the operation measured).
A benchmark that only vanto runs gets its times alone.

MEMORY.txt holds "BENCHMARK LANGUAGE PEAK-KB USER-S SYSTEM-S" lines, one
per run (run-memory.sh writes it); the table gives the largest peak and
the mean CPU time, and checks vanto's peak against 100 MiB.

A ratio above 1 means VANTO is slower.
"""
import json
import sys

PEAK_LIMIT_KB = 100 * 1024


def load_results(paths):
    cpu, wall = {}, {}
    for path in paths:
        with open(path) as f:
            for r in json.load(f)["results"]:
                cpu[r["command"]] = r["user"] + r["system"]
                wall[r["command"]] = r["mean"]
    return cpu, wall


def benchmarks(names):
    """Benchmark names in order of appearance, without start-up and base runs."""
    seen = []
    for name in names:
        benchmark = name.rpartition(" ")[0]
        if benchmark != "start" and not benchmark.endswith("-base") and benchmark not in seen:
            seen.append(benchmark)
    return seen


def ratio(num, den):
    return f"{num / den:.2f}x" if den > 0 else "n/a"


def time_table(cpu, wall):
    print("| benchmark | vanto CPU s | other | other CPU s | CPU ratio | net of start-up | wall ratio |")
    print("|---|---:|---|---:|---:|---:|---:|")
    for benchmark in benchmarks(cpu):
        mine = f"{benchmark} vanto"
        if mine not in cpu:
            continue
        base = f"{benchmark}-base vanto" if f"{benchmark}-base vanto" in cpu else "start vanto"
        net = cpu[mine] - cpu.get(base, 0.0)
        others = [n for n in cpu if n.rpartition(" ")[0] == benchmark and n != mine]
        if not others:
            print(f"| {benchmark} | {cpu[mine]:.3f} | (vanto alone; net of `{base}`: {net:.3f} s) | | | | |")
        for other in others:
            language = other.rpartition(" ")[2]
            other_net = cpu[other] - cpu.get(f"start {language}", 0.0)
            print(f"| {benchmark} | {cpu[mine]:.3f} | {language} | {cpu[other]:.3f} | "
                  f"{ratio(cpu[mine], cpu[other])} | {ratio(net, other_net)} | "
                  f"{ratio(wall[mine], wall[other])} |")
    if "start vanto" in cpu:
        for other in [n for n in cpu if n.startswith("start ") and n != "start vanto"]:
            language = other.rpartition(" ")[2]
            print(f"| start-up | {cpu['start vanto']:.3f} | {language} | {cpu[other]:.3f} | "
                  f"{ratio(cpu['start vanto'], cpu[other])} | | "
                  f"{ratio(wall['start vanto'], wall[other])} |")


def memory_table(path):
    peak, times = {}, {}
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) != 5:
                continue
            key = (fields[0], fields[1])
            peak[key] = max(peak.get(key, 0), int(fields[2]))
            times.setdefault(key, []).append(float(fields[3]) + float(fields[4]))
    cpu = {key: sum(t) / len(t) for key, t in times.items()}

    print("| benchmark | vanto CPU s | other | other CPU s | CPU ratio | vanto peak RSS | other peak RSS |")
    print("|---|---:|---|---:|---:|---:|---:|")
    for (benchmark, language) in peak:
        mine = (benchmark, "vanto")
        if language == "vanto" or benchmark == "start" or mine not in peak:
            continue
        print(f"| {benchmark} | {cpu[mine]:.3f} | {language} | {cpu[(benchmark, language)]:.3f} | "
              f"{ratio(cpu[mine], cpu[(benchmark, language)])} | {peak[mine] / 1024:.1f} MiB | "
              f"{peak[(benchmark, language)] / 1024:.1f} MiB |")
    print()
    for (benchmark, language), kb in peak.items():
        if language == "vanto" and benchmark != "start":
            verdict = "under" if kb < PEAK_LIMIT_KB else "OVER"
            start = peak.get(("start", "vanto"))
            print(f"{benchmark}: vanto peak RSS {kb / 1024:.1f} MiB, {verdict} the 100 MiB limit"
                  + (f" (an empty script: {start / 1024:.1f} MiB)" if start else ""))


def main():
    args = sys.argv[1:]
    memory = None
    if "--memory" in args:
        i = args.index("--memory")
        if i + 1 >= len(args):
            sys.exit(__doc__)
        memory = args[i + 1]
        del args[i:i + 2]
    if not args and not memory:
        sys.exit(__doc__)
    print("VANTO time / other time (above 1: VANTO is slower)")
    if args:
        print()
        time_table(*load_results(args))
    if memory:
        print()
        memory_table(memory)


if __name__ == "__main__":
    main()
