#!/usr/bin/env bash
# All the core benchmarks (evaluator, arithmetic, series, parse, objects,
# everyday code, memory) one after the other, then one table of every
# figure.  A group whose programs fail or disagree is left out and named at
# the end.
# Not a test; run by hand and quote the figures.
#
#   bench/run-all.sh [--runs N]
#
# Environment as for each run-<group>.sh: BUILD, OUT, VIEW.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

out=${OUT:-/tmp/vanto-core-bench}
# Build once, so that every group times the same binary even if the
# sources change while the groups run.
if [[ -z ${VIEW:-} ]]; then
    build=${BUILD:-build/release}
    cmake --build "$build" --target vanto-view -j2 >/dev/null || exit 1
    export VIEW=$build/vanto-view
fi
groups=(eval arith series parse objects everyday memory)
failed=()
rm -f "$out"/{eval,arith,series,parse,objects,everyday}.json "$out/memory.txt"
for group in "${groups[@]}"; do
    echo "=== $group"
    "bench/run-$group.sh" "$@" || failed+=("$group")
done

echo
echo "=== all groups ($(date -u +%Y-%m-%d), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
results=()
for group in eval arith series parse objects everyday; do
    [[ -f $out/$group.json ]] && results+=("$out/$group.json")
done
memory=()
[[ -s $out/memory.txt ]] && memory=(--memory "$out/memory.txt")
if ((${#results[@]} + ${#memory[@]})); then
    /usr/bin/python3 bench/core_report.py "${results[@]}" "${memory[@]}"
fi
if ((${#failed[@]})); then
    echo "failed: ${failed[*]}" >&2
    exit 1
fi
