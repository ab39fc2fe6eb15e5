#!/usr/bin/env bash
# Drawing benchmark: 10,000 anti-aliased filled circles of radius 20 with a
# 1-pixel pen into a 1000x1000 image, and one 1000-point anti-aliased
# polyline of width 3, with the `draw` native against pycairo
# (python3-cairo) doing the same on /usr/bin/python3.  Not a test; run by
# hand and quote the ratios.
#
#   bench/run-gfx-draw.sh [--runs N] [--reps K]
#
# Each side runs as a whole process twice: drawing the picture K times and
# 0 times (start-up and building the command block or loading cairo).  The
# time of one drawing is the difference divided by K, so start-up cancels
# out.
#
# Environment: BUILD (default build/release), OUT (default /tmp/vanto-gfx-draw).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5
reps=3
while (($#)); do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --reps) reps=$2; shift 2 ;;
        *) echo "usage: bench/run-gfx-draw.sh [--runs N] [--reps K]" >&2; exit 2 ;;
    esac
done

build=${BUILD:-build/release}
out=${OUT:-/tmp/vanto-gfx-draw}
view=$build/vanto-view
py=/usr/bin/python3
side=bench/gfx/draw_side.py

for t in hyperfine "$py"; do
    command -v "$t" >/dev/null || { echo "missing: $t" >&2; exit 1; }
done
"$py" -c "import cairo" || { echo "missing: python3-cairo" >&2; exit 1; }
cmake --build "$build" --target vanto-view -j2 >/dev/null
mkdir -p "$out"

commands=()
for k in 0 "$reps"; do
    for pic in circles polyline; do
        commands+=(
            -n "vanto $pic $k" "$view -q --do \"reps: $k do %bench/gfx/$pic.vt\""
            -n "cairo $pic $k" "$py $side $pic $k"
        )
    done
done
hyperfine -N --warmup 1 --runs "$runs" --export-json "$out/draw.json" "${commands[@]}"

"$py" - "$out/draw.json" "$reps" <<'PY'
import json, sys
results = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
k = int(sys.argv[2])
def per_op(name):
    return (results[f"{name} {k}"] - results[f"{name} 0"]) / k
print()
for pic in ("circles", "polyline"):
    ours, theirs = per_op(f"vanto {pic}"), per_op(f"cairo {pic}")
    print(f"{pic}: vanto {ours * 1000:.1f} ms, pycairo {theirs * 1000:.1f} ms, ratio {ours / theirs:.2f} (goal <= 2)")
PY
