#!/usr/bin/env bash
# Series benchmark: appending 300,000 integers to a block and sorting it,
# and building a 1,000,000-piece string, against Lua 5.4 and Python 3;
# unique of 100,000 values, VANTO alone (see README.md).  Not a test.
#
#   bench/run-series.sh [--runs N]
# shellcheck source=bench/core_common.sh
source "$(dirname "$0")/core_common.sh"
need hyperfine lua5.4

time_group series \
    "${start_vanto[@]}" "${start_lua[@]}" "${start_python[@]}" \
    -n "sort vanto" "$view $core/sort.vt" \
    -n "sort lua" "lua5.4 $core/sort.lua" \
    -n "sort python" "$py $core/sort.py" \
    -n "build-string vanto" "$view $core/build_string.vt" \
    -n "build-string lua" "lua5.4 $core/build_string.lua" \
    -n "build-string python" "$py $core/build_string.py" \
    -n "unique-base vanto" "$view $core/unique.vt input" \
    -n "unique vanto" "$view $core/unique.vt unique"
