#!/usr/bin/env bash
# Parse benchmark: tokenizing 1 MiB of comma-separated text with parse (a
# charset rule and copy) against a hand-written character loop in
# Python 3 (see README.md).  Not a test.
#
#   bench/run-parse.sh [--runs N]
# shellcheck source=bench/core_common.sh
source "$(dirname "$0")/core_common.sh"
need hyperfine

"$py" "$core/gen_csv.py" "$out/tokens.csv"
time_group parse \
    "${start_vanto[@]}" "${start_python[@]}" \
    -n "parse vanto" "$view $core/tokens.vt $out/tokens.csv" \
    -n "parse python" "$py $core/tokens.py $out/tokens.csv"
