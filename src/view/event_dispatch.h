// Event dispatch: turning window-system input into calls of script code.
//
// The FLTK layer owns the widgets and forwards what the user does to the
// entry points below, already reduced to toolkit-neutral terms: a key code
// from the key table, a mouse action with a point in the top-level window's
// client coordinates, a new client size, a close request, a timer tick.  Each
// entry point builds the event object the faces see, runs the window's
// `feel/detect`, a face's `feel/engage` or `action`, and tells the caller
// what to do with the native input (swallow it, pass it to the widget,
// keep or drop the window).
//
// Everything runs on the interpreter's thread, and script code called from
// here may call `show`, `unview`, `wait` or `do-events`, so every entry point
// is re-entrant: it reads face fields afresh after each call into script
// code and never keeps a pointer into a pane block across one.  Errors
// raised by script code never leave these functions (they are printed and
// the event counts as swallowed or unhandled); that is what lets the FLTK
// layer call them straight from its callbacks.
//
// The loops below reach the toolkit only through toolkit().pump and
// toolkit().wait, so they do nothing harmful without a display.  The natives
// `wait` and `do-events` (view/event_loops.cpp) and `size-text`,
// `textinfo`, `caret-to-offset`, `offset-to-caret` (view/text_metrics.cpp)
// register from register_view_event_natives() (core/native_registry.h).
//
// The walks over the face tree (hit test, keycode search, rate intervals,
// timer dispatch) work on plain face objects and need no display, so they
// are unit-tested without X.
#pragma once
#include <cstdint>

#include "core/value.h"
#include "view/window_list.h"

namespace vanto::view {

// ---- input as the FLTK layer hands it over -------------------------------

// Key codes of the key table: the numbering of the classic virtual-key
// codes, so that traces read the same on every platform.  Letters are the
// upper-case codes 65..90, F1..F12 are 112..123.
enum KeyCode : unsigned {
    KEY_NONE = 0,
    KEY_BACKSPACE = 8, KEY_TAB = 9, KEY_ENTER = 13, KEY_ESCAPE = 27,
    KEY_PAGE_UP = 33, KEY_PAGE_DOWN = 34, KEY_END = 35, KEY_HOME = 36,
    KEY_LEFT = 37, KEY_UP = 38, KEY_RIGHT = 39, KEY_DOWN = 40,
    KEY_INSERT = 45, KEY_DELETE = 46,
    KEY_A = 65, KEY_Z = 90,
    KEY_F1 = 112, KEY_F12 = 123,
};

// The key code of an FLTK key (Fl::event_key()), KEY_NONE for keys outside
// the table (modifier presses, digits, punctuation...).  Lives in the
// dispatch code so the FLTK layer and the unit tests share one mapping.
unsigned key_code_from_fltk(int fl_key);

struct Modifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
};

enum class MouseAction { down, up, over, away };

// ---- entry points the FLTK layer calls -----------------------------------

// A key-down on a top-level window or any widget inside it, seen before the
// widget (from the Fl::event_dispatch hook; the layer skips it while an FLTK
// modal dialog runs).  `focus` is the control entry holding the keyboard
// focus, or null; (x, y) is the cursor in the window's client area.
// Returns true when the key was consumed: the widget must not receive it.
// False: deliver it normally (typed letters reach fields and areas).
bool dispatch_key_down(WindowEntry* w, unsigned key_code, Modifiers mods,
                       int x, int y, ControlEntry* focus);

// Mouse on a canvas control (kinds 0, 6, 7).  (x, y) is the cursor in the
// top-level window's client coordinates.  The canvas must be repainted
// afterwards; the function asks the window layer for that itself.
void dispatch_mouse(ControlEntry* c, MouseAction action, int x, int y, Modifiers mods);

// The user resized the window to a client area of width x height.  Does
// nothing unless the window face allows resizing (see `options`).
void dispatch_resize(WindowEntry* w, int width, int height);

// The user asked to close the window (WM_DELETE_WINDOW, not Escape).
// Returns true when the window is gone or going (its face left the screen
// pane and the window layer was asked to destroy it), false when
// `feel/detect` vetoed: the layer must then keep the window open.
// May destroy the window from inside its own callback: the layer deletes
// widgets with Fl::delete_widget.
bool dispatch_close_request(WindowEntry* w);

// Timer 1 of the window fired.  Skipped while an alert is open.
void dispatch_timer_tick(WindowEntry* w);

// A button, check box or radio button was activated (the click of a push
// button, the toggle of a check or radio): runs the control action.
void dispatch_control_action(ControlEntry* c);

// A field or area received the keyboard focus: it becomes the focal face.
void dispatch_focus_in(WindowEntry* w, ControlEntry* c);

// (A window that went away by itself: the layer calls destroy_entry_window
// of window_list.h, which also clears the view-running flag.)

// ---- event loops -----------------------------------------------------------

// One pass over pending window-system input, never blocking.
void pump_events();
// Pumps until ms milliseconds have passed (0: once), sleeping in 10 ms steps.
void pump_for(int64_t ms);
// Pumps until no window is left or the view-running flag is cleared.
void pump_until_closed();
// The `do-events` loop: blocks on the toolkit until the flag is cleared.
void run_do_events();
// Waits while the pop-up (or newest) window face stays in the screen pane;
// false when there was nothing to wait for.
bool modal_wait();

// ---- face-tree walks (no display needed) ---------------------------------

// Timer interval of one face's `rate` in milliseconds, 0 for none.
int rate_interval(const Value& face);
// Smallest non-zero rate interval in the tree under face, 0 for none.
int tree_interval(const Value& face, int depth = 0);
// Sends a `time` event to every face with a rate in the tree under face
// (the handling of one tick of a window's timer).
void timer_dispatch(const Value& face, int depth = 0);
// Deepest face under point p (in face's coordinates), or none.  p is left
// relative to the face found; unchanged when nothing was hit.
Value hit_test(const Value& face, int64_t& px, int64_t& py, int depth = 0);
// First face in the tree whose `keycode` matches key (a char or word), or none.
Value keycode_search(const Value& face, const Value& key, int depth = 0);
// The key value of a key code: a char, a word, or none for no key event.
Value key_value(unsigned key_code, bool control);

// ---- calling script code from events ---------------------------------------

// Calls a function or native with the arguments (padded with none to what
// its spec lays out) under a local error catcher.  False when f is not
// callable or the call raised an error, which is reported as
// "** Didu event error: <id> <arg>" on standard error.
bool feel_call(const Value& f, const Value* args, int count, Value* out);
// Runs face/action: a function with (face, none), a block evaluated; errors
// are reported as "** Didu action error: <id> <arg>" on standard output.
void face_action(const Value& face);
// The window's feel/detect with (window face, event): true when the event
// was swallowed (detect failed or returned something other than an object).
bool window_detect(WindowEntry* w, const Value& event);
// The face's feel/engage with (face, action word, event): true when it was
// called and returned normally.
bool engage(const Value& face, const char* action, const Value& event);

// A new event object with the fields faces expect, in their order.
Value make_event(const char* type, int64_t x, int64_t y, const Value& key,
                 const Value& face, const Value& window, Modifiers mods);

}  // namespace vanto::view
