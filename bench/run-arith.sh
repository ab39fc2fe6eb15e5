#!/usr/bin/env bash
# Arithmetic benchmark: 10,000,000 turns of mixed integer and decimal
# operations against Lua 5.4 and Python 3 (see README.md).  Not a test.
#
#   bench/run-arith.sh [--runs N]
# shellcheck source=bench/core_common.sh
source "$(dirname "$0")/core_common.sh"
need hyperfine lua5.4

time_group arith \
    "${start_vanto[@]}" "${start_lua[@]}" "${start_python[@]}" \
    -n "arith vanto" "$view $core/arith.vt" \
    -n "arith lua" "lua5.4 $core/arith.lua" \
    -n "arith python" "$py $core/arith.py"
