# shellcheck shell=bash disable=SC2034
# Shared part of the core benchmark runners (run-eval.sh, run-arith.sh,
# run-series.sh, run-parse.sh, run-objects.sh, run-memory.sh): options,
# tools, the interpreter build, and timing one group.  Sourced, not run.
#
# Options: --runs N (default 5).  Environment: BUILD (default build/release),
# OUT (default /tmp/vanto-core-bench), VIEW (a vanto-view to use as it is
# instead of building BUILD's).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

runs=5
while (($#)); do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        *) echo "usage: $0 [--runs N]" >&2; exit 2 ;;
    esac
done

build=${BUILD:-build/release}
out=${OUT:-/tmp/vanto-core-bench}
view=${VIEW:-}
core=bench/core
# Debian's interpreter: a `python3` found first on PATH may be a slower shim.
py=/usr/bin/python3

# need TOOL...: stop unless every tool is there.
need() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
    done
}

need "$py"
if [[ -z $view ]]; then
    cmake --build "$build" --target vanto-view -j2 >/dev/null
    view=$build/vanto-view
fi
mkdir -p "$out"

# Start-up baselines, one per language, for the figures net of start-up.
start_vanto=(-n "start vanto" "$view $core/empty.vt")
start_lua=(-n "start lua" "lua5.4 $core/empty.lua")
start_python=(-n "start python" "$py $core/empty.py")
start_tcl=(-n "start tcl" "tclsh $core/empty.tcl")

# time_group GROUP -n "BENCHMARK LANGUAGE" COMMAND ...: check that every
# language prints the same for each benchmark, time all the commands, and
# print the figures.  The results stay in $out/GROUP.json for run-all.sh.
time_group() {
    local group=$1
    shift
    "$py" bench/core_check.py "$@" || { echo "$group: not timed" >&2; return 1; }
    # -N: no shell between hyperfine and the command, so nothing to subtract for it.
    hyperfine -N --warmup 1 --runs "$runs" --export-json "$out/$group.json" "$@"
    "$py" bench/core_report.py "$out/$group.json"
}
