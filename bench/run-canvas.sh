#!/usr/bin/env bash
# Canvas repaint benchmark: an 800x600 canvas whose draw block holds 1,000
# anti-aliased shapes (bench/gfx/canvas_shapes.vt), repainted again and
# again.  Two figures, both to reach 60 frames per second:
#
#   render   the renderer alone, into a pixel buffer (vanto-renderbench,
#            no display): best and mean time of one frame;
#   repaint  the whole path under Xvfb: `show` on the canvas, the toolkit's
#            repaint, the render and the transfer of the buffer to the X
#            server (bench/gfx/repaint_timer.py).
#
# Not a test; run by hand and quote the figures.
#
#   bench/run-canvas.sh [--frames N] [--runs R]
#
# Environment: BUILD (default build/release).
set -euo pipefail
cd "$(dirname "$0")/.."

frames=100
runs=3
while (($#)); do
    case $1 in
        --frames) frames=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        *) echo "usage: bench/run-canvas.sh [--frames N] [--runs R]" >&2; exit 2 ;;
    esac
done

build=${BUILD:-build/release}
for t in xvfb-run python3; do
    command -v "$t" >/dev/null || { echo "missing: $t" >&2; exit 1; }
done
cmake --build "$build" --target vanto-view vanto-renderbench -j2 >/dev/null

echo "render into buffer:"
"$build/tests/vanto-renderbench" bench/gfx/canvas_shapes.vt "$frames"
echo "repaint under Xvfb:"
xvfb-run -a -s "-screen 0 1280x1024x24" python3 bench/gfx/repaint_timer.py "$build/vanto-view" "$runs"
