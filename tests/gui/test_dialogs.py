#!/usr/bin/env python3
"""The alert box and the file chooser, answered from the keyboard."""
import os
import time
import unittest

import gui_harness as g

ALERT = r"""
VANTO [Title: "alert"]
ticks: 0
win: make face [text: "ticking" size: 200x100 rate: 20
    feel: make face/feel [engage: func [f a e] [if a = 'time [ticks: ticks + 1]]]]
view/new win
wait 0.5
print ["before" either ticks > 3 ["ticking"] [join "stalled " ticks]]
at-open: ticks
alert ["Hello" 42]
print ["during" ticks - at-open]
wait 0.5
print ["after" either ticks - at-open > 3 ["ticking"] ["stalled"]]
"""

CHOOSER = r"""
VANTO [Title: "chooser"]
write %pick.txt "x"
write %second.txt "y"
print "ready"
print mold request-file/only
print "next"
print mold request-file/title/filter "Pick some" "*.txt"
print "next"
parms: reduce ["Save as" "Save" %. [%new.txt] ["Text"] ["*.txt"] true true]
print mold local-request-file parms
print mold parms/3
print mold parms/4
print "done"
"""


class Dialogs(unittest.TestCase):
    def tearDown(self):
        self.app.finish()

    def test_alert_is_modal_and_holds_timers_back(self):
        self.app = g.App(ALERT)
        self.app.expect("before ticking")
        box = self.app.window("VANTO/Didu")
        time.sleep(1.0)                    # 50 ticks' worth while the box is up
        g.focus(box, 20, 20)
        g.keys("Return")
        self.app.expect("during 0")
        self.app.expect("after ticking")
        self.app.wait_gone("VANTO/Didu")

    def test_file_chooser_answered_by_keys(self):
        self.app = g.App(CHOOSER)
        self.app.expect("ready")
        home = self.app.dir

        chooser = self.app.window("Select a File:")
        g.focus(chooser, 50, 50)
        g.type_text(chooser, "pick.txt")
        g.keys("Return")
        self.assertEqual(self.app.expect("next"), [f"%{home}/pick.txt"])

        # Cancelled: none.
        chooser = self.app.window("Pick some")
        g.focus(chooser, 50, 50)
        g.keys("Escape")
        self.assertEqual(self.app.expect("next"), ["none"])

        # The save dialog writes the choice back into the parameter block.
        chooser = self.app.window("Save as")
        g.focus(chooser, 50, 50)
        g.keys("Return")
        self.assertEqual(self.app.expect("done"), ["true", f"%{home}", f"[%{home}/new.txt]"])
        self.assertFalse(os.path.exists(os.path.join(home, "new.txt")))


if __name__ == "__main__":
    g.main()
