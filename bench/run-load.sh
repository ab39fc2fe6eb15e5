#!/usr/bin/env bash
# Load and mold benchmark: VANTO against Lua 5.4 and Python 3 on the same
# data (see README.md).  Not a test; run by hand and quote the figures.
#
#   bench/run-load.sh [--mb N] [--runs N] [--python-eval]
#
# Environment: BUILD (default build/release), OUT (default /tmp/vanto-bench),
# LOADTEST (a vanto-loadtest to use as it is instead of building BUILD's).
set -euo pipefail
cd "$(dirname "$0")/.."

mb=10
runs=10
python_eval=0
while (($#)); do
    case $1 in
        --mb) mb=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --python-eval) python_eval=1; shift ;;
        *) echo "usage: bench/run-load.sh [--mb N] [--runs N] [--python-eval]" >&2; exit 2 ;;
    esac
done

build=${BUILD:-build/release}
out=${OUT:-/tmp/vanto-bench}
loadtest=${LOADTEST:-}
py=/usr/bin/python3

for tool in hyperfine lua5.4 "$py"; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
if [[ -z $loadtest ]]; then
    cmake --build "$build" --target vanto-loadtest -j2 >/dev/null
    loadtest=$build/tests/vanto-loadtest
fi
"$py" bench/gen_literals.py "$out" --mb "$mb"

commands=(
    -n "vanto start" "$loadtest load $out/empty.vt 1"
    -n "vanto load" "$loadtest load $out/data.vt 1"
    -n "vanto mold" "$loadtest mold $out/data.vt"
    -n "lua start" "lua5.4 bench/load.lua $out/empty.lua"
    -n "lua load" "lua5.4 bench/load.lua $out/data.lua"
    -n "python start" "$py bench/py_side.py load $out/empty.marshal"
    -n "python load" "$py bench/py_side.py load $out/data.marshal"
    -n "python repr" "$py bench/py_side.py repr $out/data.marshal"
)
if ((python_eval)); then
    commands+=(-n "python eval" "$py bench/py_side.py eval $out/data.py")
fi

# -N: no shell between hyperfine and the command, so nothing to subtract for it.
hyperfine -N --warmup 1 --runs "$runs" --export-json "$out/results.json" "${commands[@]}"
"$py" bench/report.py "$out/results.json"
