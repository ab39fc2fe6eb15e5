#!/usr/bin/env bash
# PNG codec benchmark: writing and decoding a 2000x2000 RGBA PNG with
# vanto-view's `save` and `load` against Pillow's save() and open().load()
# on /usr/bin/python3.  Not a test; run by hand and quote the ratios.
#
#   bench/run-gfx-codec.sh [--runs N] [--reps K]
#
# Each side runs as a whole process twice: once doing the operation K times
# and once doing it 0 times (start-up, and for writing the one decode of the
# source).  The time of one operation is the difference divided by K, so
# interpreter and Python start-up cancel out.
#
# Environment: BUILD (default build/release), OUT (default /tmp/vanto-gfx-codec).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5
reps=5
while (($#)); do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --reps) reps=$2; shift 2 ;;
        *) echo "usage: bench/run-gfx-codec.sh [--runs N] [--reps K]" >&2; exit 2 ;;
    esac
done

build=${BUILD:-build/release}
out=${OUT:-/tmp/vanto-gfx-codec}
view=$build/vanto-view
py=/usr/bin/python3
side=bench/gfx/codec_side.py

for t in hyperfine "$py"; do
    command -v "$t" >/dev/null || { echo "missing: $t" >&2; exit 1; }
done
"$py" -c "import PIL" || { echo "missing: python3-pil" >&2; exit 1; }
cmake --build "$build" --target vanto-view -j2 >/dev/null
mkdir -p "$out"
[[ -f $out/src.png ]] || "$py" "$side" gen "$out"
src=$out/src.png

commands=()
for k in 0 "$reps"; do
    commands+=(
        -n "vanto decode $k" "$view -q --do \"loop $k [load %$src]\""
        -n "pillow decode $k" "$py $side decode $k $src"
        -n "vanto encode $k" "$view -q --do \"img: load %$src loop $k [save %$out/vanto-out.png img]\""
        -n "pillow encode $k" "$py $side encode $k $src"
    )
done
hyperfine -N --warmup 1 --runs "$runs" --export-json "$out/codec.json" "${commands[@]}"

"$py" - "$out/codec.json" "$reps" <<'PY'
import json, sys
results = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
k = int(sys.argv[2])
def per_op(name):
    return (results[f"{name} {k}"] - results[f"{name} 0"]) / k
print()
for op, limit in (("encode", 1.2), ("decode", 1.5)):
    ours, theirs = per_op(f"vanto {op}"), per_op(f"pillow {op}")
    print(f"{op}: vanto {ours * 1000:.1f} ms, Pillow {theirs * 1000:.1f} ms, ratio {ours / theirs:.2f} (goal <= {limit})")
PY
