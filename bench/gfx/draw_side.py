"""The pycairo side of bench/run-gfx-draw.sh: the same drawings as
circles.vt and polyline.vt, into a 1000x1000 ARGB image surface, each
drawn REPS times on a fresh surface.

    python3 bench/gfx/draw_side.py circles|polyline REPS
"""
import math
import sys

import cairo


def circles(ctx):
    ctx.set_line_width(1)
    for k in range(1, 10001):
        # The dialect puts a pair's pixel at its centre: x + 0.5.
        ctx.new_path()
        ctx.arc(k * 37 % 1000 + 0.5, k * 91 % 1000 + 0.5, 20, 0, 2 * math.pi)
        ctx.set_source_rgb(200 / 255, 40 / 255, 40 / 255)
        ctx.fill_preserve()
        ctx.set_source_rgb(1, 1, 1)
        ctx.stroke()


def polyline(ctx):
    ctx.set_line_width(3)
    ctx.set_line_cap(cairo.LINE_CAP_BUTT)
    ctx.set_source_rgb(1, 1, 1)
    ctx.move_to(0.5, 0.5)
    for k in range(1, 1001):
        ctx.line_to(k - 1 + 0.5, k * 613 % 997 + 0.5)
    ctx.stroke()


def main():
    draw = {"circles": circles, "polyline": polyline}[sys.argv[1]]
    for _ in range(int(sys.argv[2])):
        surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, 1000, 1000)
        ctx = cairo.Context(surface)
        ctx.set_source_rgb(0, 0, 0)
        ctx.paint()
        draw(ctx)
        surface.flush()


if __name__ == "__main__":
    main()
