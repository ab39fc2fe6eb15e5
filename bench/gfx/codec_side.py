#!/usr/bin/python3
"""The Pillow side of bench/run-gfx-codec.sh, and the test picture.

    codec_side.py gen DIR          writes DIR/src.png (2000x2000 RGBA)
    codec_side.py decode N FILE    open().load() FILE N times
    codec_side.py encode N FILE    loads FILE once, then save()s it N times as PNG
"""
import os
import sys

from PIL import Image


def gen(directory):
    # Smooth gradients with noise and a varying alpha: roughly how a
    # photograph with a soft mask compresses, and deterministic.
    size = 2000
    red = Image.linear_gradient("L").resize((size, size))
    green = Image.radial_gradient("L").resize((size, size))
    blue = Image.effect_noise((size, size), 40)
    alpha = red.transpose(Image.Transpose.ROTATE_90)
    Image.merge("RGBA", (red, green, blue, alpha)).save(os.path.join(directory, "src.png"))


def main():
    if sys.argv[1] == "gen":
        gen(sys.argv[2])
        return
    mode, count, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    if mode == "decode":
        for _ in range(count):
            with Image.open(path) as im:
                im.load()
    else:
        with Image.open(path) as im:
            im.load()
            out = os.path.join(os.path.dirname(path), "py-out.png")
            for _ in range(count):
                im.save(out)


main()
