#!/usr/bin/env bash
# Everyday code: loops with remainders and branches, string building in
# branches, pick/poke and object paths, a function with foreach and find,
# parsing lines, a switch dispatch table, and sorting and formatting
# records, against Lua 5.4, Python 3 and Tcl (see README.md).  Not a test;
# run by hand.
#
#   bench/run-everyday.sh [--runs N]
# shellcheck source=bench/core_common.sh
source "$(dirname "$0")/core_common.sh"
need hyperfine lua5.4 tclsh

everyday=(branch append_either pick_poke find_words parse_lines dispatch records)
commands=("${start_vanto[@]}" "${start_lua[@]}" "${start_python[@]}" "${start_tcl[@]}")
for b in "${everyday[@]}"; do
    name=${b//_/-}
    commands+=(-n "$name vanto" "$view $core/$b.vt"
               -n "$name lua" "lua5.4 $core/$b.lua"
               -n "$name python" "$py $core/$b.py"
               -n "$name tcl" "tclsh $core/$b.tcl")
done
time_group everyday "${commands[@]}"
