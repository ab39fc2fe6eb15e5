#!/usr/bin/env bash
# Codec benchmark: checksum/secure of 100 MB against sha1sum, and compress
# and decompress of 10 MB against Python's zlib.compress and zlib.decompress
# on the same data.  Not a test; run by hand and quote the figures.
#
#   bench/run-codec.sh [--runs N]
#
# While scripts cannot read files, the natives are timed through the
# test-only tool vanto-codecbench, which reads the file into a binary! and
# calls the native through the native table.  Once `read` works, the same
# operations are also timed as vanto-view scripts.
#
# Environment: BUILD (default build/release), OUT (default /tmp/vanto-codec-bench).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=10
while (($#)); do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        *) echo "usage: bench/run-codec.sh [--runs N]" >&2; exit 2 ;;
    esac
done

build=${BUILD:-build/release}
out=${OUT:-/tmp/vanto-codec-bench}
tool=$build/tests/vanto-codecbench
view=$build/vanto-view
py=/usr/bin/python3

for t in hyperfine sha1sum "$py"; do
    command -v "$t" >/dev/null || { echo "missing: $t" >&2; exit 1; }
done
cmake --build "$build" --target vanto-codecbench vanto-view -j2 >/dev/null
[[ -f $out/data100.bin ]] || "$py" bench/codec_side.py gen "$out"

commands=(
    -n "sha1sum" "sha1sum $out/data100.bin"
    -n "vanto read 100" "$tool read $out/data100.bin"
    -n "vanto secure" "$tool secure $out/data100.bin"
    -n "vanto read 10" "$tool read $out/text10.bin"
    -n "vanto compress" "$tool compress $out/text10.bin"
    -n "vanto read z" "$tool read $out/text10.z"
    -n "vanto decompress" "$tool decompress $out/text10.z"
    -n "python read 10" "$py bench/codec_side.py read $out/text10.bin"
    -n "python compress" "$py bench/codec_side.py compress $out/text10.bin"
    -n "python read z" "$py bench/codec_side.py read $out/text10.z"
    -n "python decompress" "$py bench/codec_side.py decompress $out/text10.z"
)
# The script-level runs, once `read` can load a file.
if "$view" --do "print length? read/binary %$out/text10.z" 2>/dev/null | grep -qx '[0-9][0-9]*'; then
    commands+=(
        -n "script read 100" "$view --do \"read/binary %$out/data100.bin\""
        -n "script secure" "$view --do \"checksum/secure read/binary %$out/data100.bin\""
        -n "script read 10" "$view --do \"read/binary %$out/text10.bin\""
        -n "script compress" "$view --do \"compress read/binary %$out/text10.bin\""
        -n "script read z" "$view --do \"read/binary %$out/text10.z\""
        -n "script decompress" "$view --do \"decompress read/binary %$out/text10.z\""
    )
fi

# -N: no shell between hyperfine and the command, so nothing to subtract for it.
hyperfine -N --warmup 1 --runs "$runs" --export-json "$out/results.json" "${commands[@]}"

# In-process best-of-N times of the operation alone: steadier than whole
# processes when other work shares the machine.
best() { "$@" | sed -n 's/^best \([0-9.]*\) ms$/\1/p'; }
{
    echo "vanto secure $(best "$tool" secure "$out/data100.bin" "$runs")"
    echo "vanto compress $(best "$tool" compress "$out/text10.bin" "$runs")"
    echo "vanto decompress $(best "$tool" decompress "$out/text10.z" "$runs")"
    echo "python compress $(best "$py" bench/codec_side.py compress "$out/text10.bin" "$runs")"
    echo "python decompress $(best "$py" bench/codec_side.py decompress "$out/text10.z" "$runs")"
} >"$out/best.txt"
"$py" bench/codec_report.py "$out/results.json" "$out/best.txt"
