#!/usr/bin/env python3
"""Painted faces on a real X server.

Canvases are compared pixel for pixel with `to image!` of the same face,
saved by the script as PNG: the two renderers share the colour fill, the
image stretch and the draw dialect, so a canvas showing those must look like
its image.  Owner-drawn buttons are checked for their bevel, their face
colour when up and pressed, and a label in the font colour centred inside
the bevel.  With V2_VIEW_DEBUG set, pane children and iterated panes are
traced as they are painted.
"""
import os
import subprocess
import time
import unittest

import gui_harness as g

SCRIPT = r"""
VANTO [Title: "render"]
pic: make image! 2x2
poke pic 1 255.0.0 poke pic 2 0.255.0 poke pic 3 0.0.255 poke pic 4 255.255.0
crisp: make face [edge: none offset: 10x10 size: 40x40 color: 0.0.128 effect: [draw [anti-alias off
    pen 0.0.0 fill-pen 255.128.0 box 5x5 30x20 line 0x39 39x0 circle 28x28 8]]]
smooth: make face [edge: none offset: 60x10 size: 40x40 color: 0.0.128 effect: [draw [
    pen 0.0.0 fill-pen 255.128.0 box 5x5 30x20 line 0x39 39x0 circle 28x28 8]]]
picture: make face [edge: none offset: 110x10 size: 40x40 color: 20.20.20 image: pic]
nested: make face [edge: none offset: 160x10 size: 40x40 color: 200.200.200 pane: reduce [
    make face [edge: none offset: 5x5 size: 20x20 color: 0.100.0 effect: [draw [anti-alias off fill-pen 255.0.0 box 2x2 10x10]]]]]
save %crisp.png to image! crisp
save %smooth.png to image! smooth
save %picture.png to image! picture
save %nested.png to image! nested
win: make face [
    text: "render" offset: 50x50 size: 320x200 color: 100.150.200
    pane: reduce [
        crisp smooth picture nested
        make face [style: 'button edge: none text: "OK" offset: 10x80 size: 80x24 color: 255.255.255
            font: make object! [name: "arial" size: 12 color: 0.0.200]]
        make face [style: 'button edge: none text: "Cancel" offset: 100x80 size: 80x24 color: 255.255.255
            font: make object! [name: "arial" size: 12 color: 0.0.200]]
        make face [style: 'button offset: 190x80 size: 80x24 color: 200.100.40
            action: func [f v] [print "pressed"]]
    ]
]
print "ready"
view win
"""


def rgb_of_png(path):
    return subprocess.run(["convert", path, "-depth", "8", "rgb:-"], stdout=subprocess.PIPE, check=True,
                          timeout=30).stdout


def shot(wid, x, y, w, h):
    """The window's pixels x, y, w, h as RGB bytes, row by row."""
    return subprocess.run(["import", "-window", str(wid), "-crop", f"{w}x{h}+{x}+{y}", "-depth", "8", "rgb:-"],
                          stdout=subprocess.PIPE, check=True, timeout=30).stdout


def largest_difference(a, b):
    return max(abs(p - q) for p, q in zip(a, b))


def ink_box(data, w, h, bg):
    """Bounding box (x1, y1, x2, y2) of the pixels that are not `bg`, or None."""
    xs, ys = [], []
    for y in range(h):
        for x in range(w):
            if tuple(data[(y * w + x) * 3:(y * w + x) * 3 + 3]) != bg:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def pixels_of(data, w, h):
    return [tuple(data[i:i + 3]) for i in range(0, w * h * 3, 3)]


class Render(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.app = g.App(SCRIPT)
        cls.app.expect("ready")
        cls.wid = cls.app.window("VANTO - render")
        time.sleep(0.3)

    @classmethod
    def tearDownClass(cls):
        cls.app.finish()

    def test_canvases_look_like_their_images(self):
        # name, offset, largest difference allowed: whole pixels match
        # exactly; anti-aliased edges are painted through a layer whose
        # transparency is rounded once more, a step per shape where shapes
        # overlap.
        for name, x, allowed in [("crisp", 10, 0), ("smooth", 60, 4), ("picture", 110, 0), ("nested", 160, 0)]:
            with self.subTest(name):
                want = rgb_of_png(os.path.join(self.app.dir, name + ".png"))
                got = shot(self.wid, x, 10, 40, 40)
                self.assertEqual(len(got), len(want))
                self.assertLessEqual(largest_difference(got, want), allowed)
        # The shapes, the stretched picture's quarters and the nested box, by value.
        for x in (10, 60):
            self.assertEqual(g.pixel(self.wid, x + 12, 10 + 10), (255, 128, 0))
            self.assertEqual(g.pixel(self.wid, x + 28, 10 + 28), (255, 128, 0))
            self.assertEqual(g.pixel(self.wid, x + 2, 10 + 2), (0, 0, 128))
        self.assertEqual(g.pixel(self.wid, 112, 12), (255, 0, 0))
        self.assertEqual(g.pixel(self.wid, 112, 45), (0, 0, 255))
        self.assertEqual(g.pixel(self.wid, 145, 12), (0, 255, 0))
        self.assertEqual(g.pixel(self.wid, 170, 20), (255, 0, 0))
        self.assertEqual(g.pixel(self.wid, 185, 35), (200, 200, 200))

    def test_button_labels(self):
        boxes = {}
        for label, x in [("OK", 10), ("Cancel", 100)]:
            data = shot(self.wid, x, 80, 80, 24)
            px = pixels_of(data, 80, 24)
            self.assertEqual(px[0], (110, 120, 130), label)                 # outer ring
            self.assertEqual(px[80 + 1], (218, 221, 223), label)            # light ring, top left
            self.assertEqual(px[22 * 80 + 78], (55, 60, 65), label)         # dark ring, bottom right
            self.assertIn((0, 0, 200), px, f"{label}: no pixel in the font colour")
            inner = bytes(data)
            # Inside the bevel: its rings are not ink.
            box = ink_box(b"".join(inner[(y * 80 + 2) * 3:(y * 80 + 78) * 3] for y in range(2, 22)), 76, 20,
                          (255, 255, 255))
            self.assertIsNotNone(box, label)
            boxes[label] = box
            centre_x = 2 + (box[0] + box[2]) / 2
            self.assertLess(abs(centre_x - 40), 2.5, f"{label} not centred: {box}")
        ok, cancel = boxes["OK"], boxes["Cancel"]
        self.assertGreater(cancel[2] - cancel[0], (ok[2] - ok[0]) * 2, "labels differ in width by their text")

    def test_pressed_button_darkens(self):
        # This button keeps the prototype's edge (200.200.200): the bevel
        # takes its colours from it.
        self.assertEqual(g.pixel(self.wid, 190, 80), (200, 200, 200))
        self.assertEqual(g.pixel(self.wid, 191, 81), (241, 241, 241))
        self.assertEqual(g.pixel(self.wid, 268, 102), (100, 100, 100))
        self.assertEqual(g.pixel(self.wid, 230, 92), (200, 100, 40))
        g.xdotool("mousemove", "--window", self.wid, 230, 92)
        g.xdotool("mousedown", 1)
        try:
            time.sleep(0.3)
            self.assertEqual(g.pixel(self.wid, 230, 92), (150, 75, 30))
        finally:
            g.xdotool("mouseup", 1)
        self.app.expect("pressed")
        time.sleep(0.2)
        self.assertEqual(g.pixel(self.wid, 230, 92), (200, 100, 40))


TRACED = r"""
VANTO [Title: "traced"]
kid: make face [edge: none text: "kid" offset: 5x5 size: 20x20 color: 1.2.3 pane: none]
win: make face [text: "traced" offset: 50x50 size: 200x100 pane: reduce [
    make face [edge: none offset: 0x0 size: 50x50 pane: reduce [kid]]
    make face [edge: none offset: 60x0 size: 50x50 pane: func [f i] [if i < 3 [make kid [text: join "it" i]]]]
]]
view/new win
wait 0.3
print "painted"
unview/all
"""


class Traced(unittest.TestCase):
    def test_child_and_iterated_pane_traces(self):
        app = g.App(TRACED, env={"V2_VIEW_DEBUG": "1"})
        try:
            lines = app.expect("painted")
        finally:
            app.finish()
        traced = {line for line in lines if line.startswith(("[child-draw]", "[pane-draw]"))}
        # Every paint repeats the same lines; the set is what one paint prints.
        self.assertEqual(traced, {
            "[child-draw] depth=1 text=kid pane=0 size=20x20 off=5x5",
            "[pane-draw] id=1 ok=1 type=23 text=it1 size=20x20 off=5x5",
            "[child-draw] depth=1 text=it1 pane=0 size=20x20 off=5x5",
            "[pane-draw] id=2 ok=1 type=23 text=it2 size=20x20 off=5x5",
            "[child-draw] depth=1 text=it2 pane=0 size=20x20 off=5x5",
            # The third call gives none: the walk stops there.
            "[pane-draw] id=3 ok=1 type=0 text=? size=? off=?",
        })


if __name__ == "__main__":
    g.main()
