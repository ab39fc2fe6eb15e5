#!/usr/bin/env python3
"""Windows and their controls on a real X server.

One window face per test, built from plain faces; the script reports what
the faces hold when an action runs, so each check reads the face side of a
control after xdotool has used it.
"""
import unittest

import gui_harness as g

DEMO = r"""
VANTO [Title: "demo"]
report: func [] [
    print rejoin ["field=" fld/text]
    print rejoin ["area=" replace/all copy ar/text "^/" "|"]
    print rejoin ["check=" chk/data " r1=" r1/data " r2=" r2/data]
]
win: make face [
    text: "demo" offset: 100x100 size: 400x300 color: 100.150.200
    pane: reduce [
        btn: make face [style: 'button text: "Go" offset: 10x10 size: 80x24 color: 0.128.0
            action: func [f v] [report print "clicked"]]
        fld: make face [style: 'field text: "abc" offset: 10x50 size: 150x24]
        ar: make face [style: 'area text: "one" offset: 10x90 size: 150x80]
        chk: make face [style: 'check text: "chk" offset: 200x10 size: 80x24 data: true
            action: func [f v] [report print "checked"]]
        r1: make face [style: 'radio text: "r1" offset: 200x40 size: 80x24 data: true]
        r2: make face [style: 'radio text: "r2" offset: 200x70 size: 80x24
            action: func [f v] [report print "radio"]]
        cv: make face [offset: 200x120 size: 100x60 color: 255.0.0]
        make face [style: 'button text: "Add" offset: 300x10 size: 60x24
            action: func [f v] [
                append win/pane make face [offset: 300x200 size: 40x40 color: 0.0.255]
                show win
                ; The rebuild dropped this very button; pumping here lets
                ; the toolkit delete it while its click is still handled.
                wait 0.05
                print "added"
            ]]
        make face [style: 'button text: "Close" offset: 300x250 size: 60x24
            action: func [f v] [unview/only win]]
    ]
]
print "ready"
view win
print "event loop ended"
"""


class Windows(unittest.TestCase):
    def setUp(self):
        self.app = g.App(DEMO)
        self.app.expect("ready")
        self.wid = self.app.window("VANTO - demo")
        g.focus(self.wid, 390, 290)

    def tearDown(self):
        self.app.finish()

    def test_window_is_placed_sized_and_painted(self):
        x, y, w, h = g.geometry(self.wid)
        self.assertEqual((w, h), (400, 300))
        self.assertEqual((x, y), (100, 100))
        self.assertEqual(g.pixel(self.wid, 395, 150), (100, 150, 200))   # window colour
        self.assertEqual(g.pixel(self.wid, 250, 150), (255, 0, 0))       # the canvas
        self.assertEqual(g.pixel(self.wid, 50, 20), (0, 128, 0))         # owner-drawn button

    def test_controls_write_back_to_their_faces(self):
        g.click(self.wid, 150, 62)          # into the field, after its text
        g.keys("End")
        g.type_text(self.wid, "de")
        g.click(self.wid, 60, 130)          # into the area
        g.keys("ctrl+End", "Return")
        g.type_text(self.wid, "two")
        g.click(self.wid, 40, 20)           # the button runs its action
        before = self.app.expect("clicked")
        self.assertEqual(before[-3:], ["field=abcde", "area=one|two", "check=true r1=true r2=false"])

        g.click(self.wid, 210, 22)          # the check box toggles
        self.assertEqual(self.app.expect("checked")[-1], "check=false r1=true r2=false")
        g.click(self.wid, 210, 82)          # the second radio takes over from the first
        self.assertEqual(self.app.expect("radio")[-1], "check=false r1=false r2=true")

    def test_showing_a_changed_window_face_rebuilds_its_controls(self):
        self.assertEqual(g.pixel(self.wid, 320, 220), (100, 150, 200))
        g.click(self.wid, 330, 22)
        self.app.expect("added")
        for _ in range(50):
            if g.pixel(self.wid, 320, 220) == (0, 0, 255):
                break
            g.time.sleep(0.05)
        self.assertEqual(g.pixel(self.wid, 320, 220), (0, 0, 255))
        # The controls made before still work.
        g.click(self.wid, 40, 20)
        self.app.expect("clicked")

    def test_unview_from_an_action_ends_the_event_loop(self):
        g.click(self.wid, 330, 262)
        self.app.expect("event loop ended")
        self.app.wait_gone("VANTO - demo")

    def test_close_request_removes_the_window(self):
        g.close(self.wid)
        self.app.expect("event loop ended")
        self.app.wait_gone("VANTO - demo")


TRACED = r"""
VANTO [Title: "traced"]
print ["screen" system/view/screen-face/size]
a: make face [text: "tiny" offset: 50x50 size: 5x5 rate: 4
    pane: reduce [make face [text: "kid" offset: 1x2 size: 3x3]]]
view/new a
print "shown"
wait 0.2
; The face leaves the screen pane: showing the screen face closes its window.
clear system/view/screen-face/pane
show system/view/screen-face
print "closed"
"""


class Traces(unittest.TestCase):
    def test_screen_size_window_traces_and_the_smallest_window(self):
        app = g.App(TRACED, env={"V2_VIEW_DEBUG": ""})
        try:
            # Start-up takes the screen size from the display (the tests' Xvfb
            # screen is 1280x1024).
            app.expect("screen 1280x1024")
            before = app.expect("shown")
            self.assertIn("[view] Show_One_Window text=tiny size=20x20 hwnd=(nil)", before)
            self.assertIn("[rate] ms=250", before)
            _, _, w, h = g.geometry(app.window("VANTO - tiny"))
            self.assertEqual((w, h), (20, 20))
            closing = app.expect("closed")
            self.assertIn("[view] destroy stale window", closing)
            app.wait_gone("VANTO - tiny")
        finally:
            app.finish()


POPUPS = r"""
VANTO [Title: "popups"]
pop: make face [text: "popup" offset: 300x100 size: 200x100
    pane: reduce [make face [style: 'button offset: 10x10 size: 80x24
        action: func [f v] [hide-popup print "hidden by button"]]]]
main: make face [text: "main" offset: 10x10 size: 250x150
    pane: reduce [
        make face [style: 'button text: "Pop" offset: 10x10 size: 80x24
            action: func [f v] [
                show-popup pop
                print ["shown" mold pop/options length? system/view/pop-list]
                wait []
                print ["modal wait over" length? system/view/pop-list length? system/view/screen-face/pane]
            ]]
    ]
]
print "ready"
view main
print "loop over"
"""


class Popups(unittest.TestCase):
    def setUp(self):
        self.app = g.App(POPUPS)
        self.app.expect("ready")
        self.main = self.app.window("VANTO - main")

    def tearDown(self):
        self.app.finish()

    def open_popup(self):
        g.click(self.main, 40, 20)
        self.app.expect("shown [parent none] 1")
        return self.app.window("VANTO - popup")

    def test_popup_closed_by_its_button_ends_the_modal_wait(self):
        popup = self.open_popup()
        g.click(popup, 40, 20)
        self.app.expect("hidden by button")
        self.app.expect("modal wait over 0 1")
        self.app.wait_gone("VANTO - popup")

    def test_popup_closed_by_a_close_request(self):
        popup = self.open_popup()
        g.close(popup)
        self.app.expect("modal wait over 0 1")
        self.app.wait_gone("VANTO - popup")
        # The main window is still there and works.
        self.open_popup()


if __name__ == "__main__":
    g.main()
