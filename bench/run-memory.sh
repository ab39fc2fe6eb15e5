#!/usr/bin/env bash
# Memory benchmark: a loop that builds and drops 10,000,000 short strings.
# Reports the peak resident size of each run (/usr/bin/time -f %M), which
# for VANTO must stay under 100 MiB, and the CPU times against Python 3
# (see README.md).  Not a test.
#
#   bench/run-memory.sh [--runs N]
# shellcheck source=bench/core_common.sh
source "$(dirname "$0")/core_common.sh"
need /usr/bin/time

# measure NAME COMMAND...: run the command once under /usr/bin/time, keep
# its output in $out/NAME.out and .err and add "NAME PEAK-KB USER-S
# SYSTEM-S" to $out/memory.txt.  A failure shows in the comparison below.
measure() {
    local name=$1
    shift
    local file=$out/${name// /-}
    /usr/bin/time -f "%M %U %S" -o "$out/time.txt" "$@" >"$file.out" 2>"$file.err" || true
    # On failure time writes a status line first; the figures are the last line.
    echo "$name $(tail -n 1 "$out/time.txt")" >>"$out/memory.txt"
}

: >"$out/memory.txt"
for ((run = 0; run < runs; run++)); do
    measure "start vanto" "$view" "$core/empty.vt"
    measure "strings vanto" "$view" "$core/strings.vt"
    measure "start python" "$py" "$core/empty.py"
    measure "strings python" "$py" "$core/strings.py"
done
# The interpreter prints its banner first; the rest must match Python's.
if ! diff <(grep -v '^VANTO ' "$out/strings-vanto.out") "$out/strings-python.out"; then
    echo "memory: vanto and python printed different results" >&2
    cat "$out/strings-vanto.err" >&2
    exit 1
fi
"$py" bench/core_report.py --memory "$out/memory.txt"
