#!/usr/bin/env bash
# Opening a window of 500 controls (250 push buttons and 250 single-line
# fields, placed at absolute positions) until it is first painted: VANTO
# against Tk's wish doing the same under the same Xvfb.  Each run is a whole
# process (start-up included) that exits once the window has been drawn.
# Not a test; run by hand and quote the figures (see README.md).
#
#   bench/run-view-open.sh [--runs N]
#
# Environment: BUILD (default build/release), OUT (default /tmp/vanto-bench).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=20
while (($#)); do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        *) echo "usage: bench/run-view-open.sh [--runs N]" >&2; exit 2 ;;
    esac
done
build=${BUILD:-build/release}
out=${OUT:-/tmp/vanto-bench}
for tool in hyperfine wish xvfb-run; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
cmake --build "$build" --target vanto-view -j2 >/dev/null
mkdir -p "$out"

# 25 columns of 10 rows, a button and a field in each cell.
cat > "$out/view-open.vt" <<'VT'
VANTO [Title: "view-open"]
controls: make block! 500
repeat i 250 [
    x: (i - 1) // 10 * 80
    y: (i - 1 - ((i - 1) // 10)) / 10 * 32
    append controls make face [style: 'button text: join "B" i offset: as-pair x y size: 38x14]
    append controls make face [style: 'field text: join "F" i offset: as-pair x + 38 y size: 38x14]
]
view/new make face [text: "bench" offset: 0x0 size: 1000x800 pane: controls]
wait none
wait none
quit
VT

cat > "$out/view-open.tcl" <<'TCL'
wm title . "bench"
wm geometry . 1000x800+0+0
for {set i 1} {$i <= 250} {incr i} {
    set x [expr {(($i - 1) % 10) * 80}]
    set y [expr {(($i - 1) / 10) * 32}]
    button .b$i -text "B$i" -padx 0 -pady 0
    place .b$i -x $x -y $y -width 38 -height 14
    entry .e$i
    .e$i insert 0 "F$i"
    place .e$i -x [expr {$x + 38}] -y $y -width 38 -height 14
}
update
exit
TCL

xvfb-run -a -s "-screen 0 1280x1024x24" \
    hyperfine --warmup 3 --runs "$runs" -N \
        -n "vanto-view" "$build/vanto-view $out/view-open.vt" \
        -n "wish" "wish $out/view-open.tcl" \
        --export-markdown "$out/view-open.md"
