#!/usr/bin/env python3
"""Events on a real X server: keys, mouse, resizing, closing and timers.

The window's detect prints every key, resize and close event it sees, and
the faces print what their feels and actions get, so each check reads the
events a script would see after xdotool has acted.
"""
import time
import unittest

import gui_harness as g

EVENTS = r"""
VANTO [Title: "events"]
veto: true
fast: slow: 0
win: make face [
    text: "events" offset: 100x100 size: 400x300 options: none color: 200.200.200
    feel: make object! [
        redraw: none over: none engage: none
        detect: func [f e] [
            switch e/type [
                key [
                    print ["key" mold e/key e/control e/shift]
                    if e/key = #"^R" [win/options: [resize] print "resizable"]
                ]
                resize [print ["resize" e/offset]]
                close [print "close" if veto [veto: false return none]]
            ]
            e
        ]
    ]
    pane: reduce [
        fld: make face [style: 'field text: "" offset: 10x10 size: 150x24
            action: func [f v] [print ["enter" mold f/text]]]
        make face [offset: 10x50 size: 200x150 color: 255.255.255 pane: reduce [
            make face [text: "plain" offset: 10x10 size: 50x50 color: 255.0.0
                action: func [f v] [print "plain action"]]
            make face [text: "eng" offset: 100x10 size: 50x50 color: 0.0.255
                feel: make object! [redraw: none detect: none over: none
                    engage: func [f a e] [if find [down up] a [print [a e/offset]]]]]
        ]]
        make face [offset: 250x50 size: 10x10 rate: 10
            feel: make object! [redraw: none detect: none over: none
                engage: func [f a e] [
                    if a = 'time [fast: fast + 1 if fast = 10 [print ["ticks" fast slow]]]]]]
        make face [offset: 270x50 size: 10x10 rate: 2
            feel: make object! [redraw: none detect: none over: none
                engage: func [f a e] [if a = 'time [slow: slow + 1]]]]
        make face [style: 'button text: "F7" offset: 250x100 size: 60x24 keycode: 'f7
            action: func [f v] [print ["size" win/size]]]
    ]
]
print "ready"
view win
print "event loop ended"
"""


class Events(unittest.TestCase):
    def setUp(self):
        self.app = g.App(EVENTS)
        self.started = time.monotonic()
        self.app.expect("ready")
        self.wid = self.app.window("VANTO - events")
        g.focus(self.wid, 390, 290)

    def tearDown(self):
        self.app.finish()

    def press(self, *names):
        """Keys for which the script prints one line each; returns those lines."""
        g.keys(*names, "F3")
        return [line for line in self.app.expect("key f3 false false") if not line.startswith("ticks ")]

    def expect_prefix(self, prefix, timeout=10):
        """The first output line starting with prefix."""
        end = time.monotonic() + timeout
        while True:
            for line in self.app.seen:
                if line.startswith(prefix):
                    return line
            left = end - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no line starting {prefix!r}; output: {self.app.seen}")
            try:
                self.app.expect(None, timeout=min(left, 0.2))
            except AssertionError:
                pass

    def test_timers_at_two_rates_share_the_fastest_interval(self):
        fast, slow = map(int, self.expect_prefix("ticks ").split()[1:])
        self.assertEqual(fast, 10)
        # The rate-2 face gets a time event at every tick of the window's
        # one 100 ms timer, not every 500 ms.
        self.assertIn(slow, (9, 10))
        self.assertLess(time.monotonic() - self.started, 4.0)

    def test_keys_reach_detect_as_the_key_table_says(self):
        # Letters and digits without Ctrl make no key event.
        self.assertEqual(self.press("x", "5"), [])
        self.assertEqual(self.press("ctrl+a"), ["key #\"^A\" true false"])
        self.assertEqual(self.press("F2", "shift+Left", "Up", "Next", "Home", "Delete"),
                         ["key f2 false false", "key left false true", "key up false false",
                          "key page-down false false", "key home false false", "key delete false false"])
        self.assertEqual(self.press("Tab", "BackSpace"), ["key #\"^-\" false false", "key #\"^H\" false false"])
        # Escape is a key like the others, not a close request.
        self.assertEqual(self.press("Escape"), ["key #\"^[\" false false"])
        self.assertEqual(g.find_windows("VANTO - events"), [self.wid])
        # F7 is a keycode of the button: detect sees it, then the button's action runs.
        self.assertEqual(self.press("F7"), ["key f7 false false", "size 400x300"])

    def test_typing_and_enter_in_a_field(self):
        g.click(self.wid, 50, 22)
        g.type_text(self.wid, "hi")
        g.keys("ctrl+b")
        g.keys("Return")
        before = self.app.expect('enter "hi"')
        # Ctrl+B was a key event; Enter in the field made none.
        self.assertEqual(before[-1:], ["key #\"^B\" true false"])
        self.assertEqual(self.press("Right"), ["key right false false"])

    def test_mouse_action_on_release_and_engage_with_local_offsets(self):
        xdotool = g.xdotool
        # The plain face: canvas at 10x50, face at 10x10 in it.
        xdotool("mousemove", "--window", self.wid, 30, 70)
        xdotool("mousedown", 1)
        time.sleep(0.3)
        self.assertNotIn("plain action", self.app.seen)
        xdotool("mouseup", 1)
        self.app.expect("plain action")
        # The engaged face gets down and up with points relative to itself,
        # and its action (it has none) is not the point.
        g.click(self.wid, 120, 75)
        self.assertEqual(self.app.expect("up 10x15"), ["down 10x15"])

    def test_resize_only_with_the_option(self):
        g.xdotool("windowsize", self.wid, 500, 400)
        time.sleep(0.5)
        self.assertEqual(self.press("F7")[-1], "size 400x300")
        self.assertEqual(self.press("ctrl+r")[-1], "resizable")
        g.xdotool("windowsize", self.wid, 520, 410)
        self.app.expect("resize 520x410")
        self.assertEqual(self.press("F7")[-1], "size 520x410")

    def test_close_with_and_without_veto(self):
        g.close(self.wid)
        self.app.expect("close")
        time.sleep(0.3)
        self.assertEqual(g.find_windows("VANTO - events"), [self.wid])
        self.assertNotIn("event loop ended", self.app.seen)
        g.close(self.wid)
        self.app.expect("close")
        self.app.expect("event loop ended")
        self.app.wait_gone("VANTO - events")


LOOPS = r"""
VANTO [Title: "loops"]
one: make face [text: "one" offset: 50x50 size: 200x100 pane: reduce [
    make face [style: 'button text: "Hit" offset: 10x10 size: 80x24 action: func [f v] [print "hit"]]]]
two: make face [text: "two" offset: 300x50 size: 200x100]
view/new one
print "timed wait"
wait 2
print "timed wait over"
view/new two
print "modal wait"
wait []
print ["wait returned" length? system/view/screen-face/pane]
wait 5
"""


class Loops(unittest.TestCase):
    def test_timed_wait_keeps_windows_responsive_and_wait_block_ends_with_the_newest(self):
        app = g.App(LOOPS)
        try:
            app.expect("timed wait")
            started = time.monotonic()
            one = app.window("VANTO - one")
            g.click(one, 40, 20)
            before = app.expect("timed wait over")
            self.assertEqual(before, ["hit"])
            self.assertGreater(time.monotonic() - started, 1.0)
            app.expect("modal wait")
            two = app.window("VANTO - two")
            g.click(one, 40, 20)          # the older window still answers
            app.expect("hit")
            g.close(two)
            app.expect("wait returned 1")
            app.wait_gone("VANTO - two")
            self.assertEqual(len(g.find_windows("VANTO - one")), 1)
        finally:
            app.finish()


class Traces(unittest.TestCase):
    def test_event_traces(self):
        app = g.App(EVENTS, env={"V2_VIEW_DEBUG": "1"})
        try:
            app.expect("ready")
            wid = app.window("VANTO - events")
            g.focus(wid, 390, 290)
            g.keys("F2")
            app.expect("key f2 false false")
            g.click(wid, 120, 75)
            app.expect("up 10x15")
            g.keys("F7")
            app.expect("size 400x300")
            seen = app.seen
            for line in ["[timer] wp=1", "[time] depth=1 rate=100 feel=function!",
                         "[time] depth=1 rate=500 feel=function!",
                         "[key] vk=113 ctrl=0 key=f2", "[key] not handled",
                         "[hit-target] text=eng pane=0 size=50x50 off=100x10 xy=10,15",
                         "[mouse] act=down target=eng local=10,15", "[mouse] act=up target=eng local=10,15",
                         "[key] vk=118 ctrl=0 key=f7"]:
                self.assertIn(line, seen)
            self.assertTrue(any(line.startswith("[key] sync field hwnd=") and line.endswith("len=0 text=")
                                for line in seen), seen)
            # A letter typed without Ctrl is traced but makes no event.
            g.keys("q", "F3")
            before = app.expect("key f3 false false")
            self.assertIn("[key] vk=81 ctrl=0 key=none", before)
        finally:
            app.finish()


if __name__ == "__main__":
    g.main()
