#!/usr/bin/env bash
# Object benchmark: making 200,000 small objects and updating a field in
# each, against instances of a small Python class (see README.md).
# Not a test.
#
#   bench/run-objects.sh [--runs N]
# shellcheck source=bench/core_common.sh
source "$(dirname "$0")/core_common.sh"
need hyperfine

time_group objects \
    "${start_vanto[@]}" "${start_python[@]}" \
    -n "objects vanto" "$view $core/objects.vt" \
    -n "objects python" "$py $core/objects.py"
