#!/usr/bin/env bash
# Evaluator benchmark: recursive fibonacci of 27, and a counted loop of
# 10,000,000 turns with integer arithmetic and a conditional, against
# Lua 5.4, Python 3 and Tcl (see README.md).  Not a test; run by hand.
#
#   bench/run-eval.sh [--runs N]
# shellcheck source=bench/core_common.sh
source "$(dirname "$0")/core_common.sh"
need hyperfine lua5.4 tclsh

time_group eval \
    "${start_vanto[@]}" "${start_lua[@]}" "${start_python[@]}" "${start_tcl[@]}" \
    -n "fib vanto" "$view $core/fib.vt" \
    -n "fib lua" "lua5.4 $core/fib.lua" \
    -n "fib python" "$py $core/fib.py" \
    -n "fib tcl" "tclsh $core/fib.tcl" \
    -n "count vanto" "$view $core/count.vt" \
    -n "count lua" "lua5.4 $core/count.lua" \
    -n "count python" "$py $core/count.py" \
    -n "count tcl" "tclsh $core/count.tcl"
