// The window list: how faces are tied to toolkit windows.
//
// A window is a tree of face objects, but only two levels of it get toolkit
// widgets:
//
//   - every object in the screen face's `pane` becomes one top-level window,
//     described by a WindowEntry;
//   - every object in the `pane` of such a window face (its direct children)
//     becomes one widget -- a button, a field, an area, a check box, a radio
//     button, or a canvas that shows a buffer our renderer painted --
//     described by a ControlEntry;
//   - faces nested deeper never get a widget: the renderer paints them into
//     their canvas ancestor.
//
// Window entries form one singly linked list, newest first, and are never
// freed: an entry whose window was destroyed keeps its face and gets a new
// window when the same face object is shown again.  An entry is found by the
// identity of the face's context.  Control entries are rebuilt wholesale
// whenever the window face is shown again; the rebuild is the only way a
// changed `pane` reaches the toolkit.
//
// Entries live in collected memory and the list head is static data, so the
// collector sees every face they hold.  Widgets keep a ControlEntry* or
// WindowEntry* as user data; such a pointer stays valid as long as the widget
// exists, because a rebuild destroys the widgets before it drops the entries.
//
// The toolkit itself is reached only through the ViewToolkit table below.
// The FLTK layer (fltk_layer.cpp) fills it once a display is open; without a
// display the table is the headless one, whose window-making calls fail with
// a catchable error, so the face tree, text metrics and everything that needs
// no window work without X, and unit tests can plug in a recording table.
//
// All of this runs on the interpreter's one thread.  Script code called from
// an event may call `show` or `unview` again, so every walk of these lists
// must tolerate entries changing under it (controls are re-read after any
// script call, never cached across one).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/value.h"

namespace vanto {
struct Context;
}

namespace vanto::view {

// What a direct child of a window is made into.  The numbers are the ones
// traces print.
enum ControlKind : int32_t {
    KIND_CANVAS = 0,    // painted by our renderer, gets mouse events
    KIND_BUTTON = 1,    // owner-drawn push button (painted by our renderer)
    KIND_FIELD = 2,     // single-line text input
    KIND_AREA = 3,      // multi-line editor with a vertical scroll bar
    KIND_CHECK = 4,     // check box
    KIND_RADIO = 5,     // radio button; each window's radios form one set
    KIND_SLIDER = 6,    // a canvas (the script library draws it)
    KIND_PROGRESS = 7,  // a canvas
};

// A toolkit object (an Fl_Window or Fl_Widget in the FLTK layer).  Opaque to
// everything outside the layer.
using NativeHandle = void*;

// The font a face asks for, resolved from face/font.  Plain data so that it
// can sit inside collected entries.
struct FaceFont {
    char name[128];     // font/name, default "Arial", at most 127 characters
    int32_t size;       // font/size, default 12, at least 6 (pixel height)
    bool bold;          // font/style holds `bold`
    bool italic;        // font/style holds `italic`
    bool underline;     // font/style holds `underline`
};

struct WindowEntry;

struct ControlEntry {
    int32_t kind;           // ControlKind
    Value face;             // the child face (object cell)
    NativeHandle control;   // its widget; null when making it failed
    FaceFont font;          // font for the widget's text
    ControlEntry* next;     // next child in pane order
    WindowEntry* owner;     // the window whose list holds this entry
};

struct WindowEntry {
    Value face;             // the window face (object cell)
    NativeHandle window;    // null while the window does not exist
    ControlEntry* controls; // direct children, in pane order
    int32_t resizing;       // 1 while a resize event is handled (no re-entry)
    WindowEntry* next;      // next entry of the window list
    int32_t timer_ms;       // interval of the window's timer, 0 for none
};

// ---------------------------------------------------------------------------
// Globals of the view system (one process, one thread).

// Head of the window list (newest first).
WindowEntry* window_list();
// Set while an event loop should keep running.
extern bool view_running;
// Nesting depth of face rendering.
extern int render_depth;
// Number of open alerts; timer ticks are skipped while it is not 0.
extern int alert_depth;
// Whether V2_VIEW_DEBUG is set (any value, even empty); read once.
bool view_debug();
// printf-style trace to standard output, flushed; only call when view_debug().
void view_trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------------------------
// Finding entries.

// The entry whose face has this context, or null.
WindowEntry* find_window_entry(const Context* face);
// The first control entry (searching windows, then controls, in list order)
// whose face has this context, or null.
ControlEntry* find_control_entry(const Context* face);
// The entry whose window is this handle, or whose controls include it, or
// null.  Toolkit callbacks use it to get from a widget back to the faces.
WindowEntry* window_of(NativeHandle h);
// The control entry whose widget is this handle, or null.
ControlEntry* control_of(NativeHandle h);
// Whether any entry still has a window.
bool any_window_open();

// ---------------------------------------------------------------------------
// Face fields, looked up by name, case-insensitively, at the moment of use.

// The field's value, or none when the face is not an object or lacks it.
Value face_get(const Value& face, const char* field);
// Replaces the field, or appends it when the object has none.  Does nothing
// when the face is not an object.
void face_set(const Value& face, const char* field, const Value& v);
// True and the pair's components when the field holds a pair.
bool face_pair(const Value& face, const char* field, int32_t& x, int32_t& y);
// The text of a face: none and unset give "", strings and the other
// string-like types their characters from the index on, anything else its
// formed text cut to 511 characters.
std::string face_text(const Value& v);
// The font of face/font with its defaults.
FaceFont face_font(const Value& face);
// A value counts as set for `data` and `state` unless none, unset or false.
bool face_flag_truthy(const Value& v);
// The kind of widget a direct child of a window becomes.
ControlKind choose_control_kind(const Value& face);
// The resize option: `options` is the word resize, or a block holding the
// word or lit-word resize.
bool face_allows_resize(const Value& face);

// system/view/screen-face, or none when system or system/view is missing.
Value screen_face();
// The face holding the keyboard focus (system/view/focal-face, else the
// screen face's focal-face, else the global focal-face), or none.
Value focal_face();
// Sets focal-face in system/view, in the screen face and as the global word.
void set_focal_face(const Value& face);

// ---------------------------------------------------------------------------
// Windows and controls.  All of these skip entries without a handle.

// Makes or updates the window of a top-level face, rebuilds its controls and
// installs its timer.  Raises a catchable error when no display is open.
WindowEntry* show_one_window(const Value& face);
// Destroys and remakes the widgets of every direct child.
void rebuild_controls(WindowEntry* w);
// Moves and sizes every widget from its face (no clamp to the window).
void reposition_controls(WindowEntry* w);
// Copies widget state back to faces: text of fields and areas, `data` of
// check boxes and radios.
void sync_controls(ControlEntry* first);
// Destroys the window of an entry (if any), keeping the entry; clears the
// view-running flag when no window is left.  Also what the toolkit layer
// calls when a window went away by itself.
void destroy_entry_window(WindowEntry* w);
// Shows the screen face: destroys windows whose faces left its pane and
// shows the others (what `show` does for the screen face).
void show_screen_face();

// What a file chooser is asked for.
struct FileRequest {
    std::string title;
    std::string directory;      // initial directory, empty for none
    std::string file;           // initial file name, empty for none
    std::vector<std::pair<std::string, std::string>> filters;  // name, pattern
    bool multiple = false;      // several files may be chosen
    bool save = false;          // the save dialog (asks before overwriting)
};

// ---------------------------------------------------------------------------
// The toolkit.  Every call the view system makes into the window system goes
// through this table.  Coordinates are client-area pixels; sizes are at
// least 1.

struct ViewToolkit {
    // Whether windows can be made at all (a display is open).
    bool (*available)();
    // A new top-level window with this client area and title, shown and
    // raised; null when the toolkit refused.
    NativeHandle (*create_window)(WindowEntry* w, int x, int y, int width,
                                  int height, const char* title);
    void (*destroy_window)(NativeHandle win);
    void (*set_title)(NativeHandle win, const char* title);
    void (*client_size)(NativeHandle win, int* width, int* height);
    void (*resize_window)(NativeHandle win, int width, int height);
    // Starts (ms > 0), changes or stops (ms == 0) the window's timer.
    void (*set_timer)(WindowEntry* w, int ms);

    // A widget of the entry's kind inside the window.
    NativeHandle (*create_control)(WindowEntry* w, ControlEntry* c, int x,
                                   int y, int width, int height,
                                   const char* text);
    void (*destroy_control)(NativeHandle control);
    void (*move_control)(NativeHandle control, int x, int y, int width,
                         int height);
    void (*set_control_text)(NativeHandle control, const char* text);
    std::string (*control_text)(NativeHandle control);
    void (*set_checked)(NativeHandle control, bool on);
    bool (*checked)(NativeHandle control);
    // Schedules a repaint (window or control).
    void (*redraw)(NativeHandle h);
    // Raises the control's window and gives the control the keyboard focus.
    void (*focus_control)(NativeHandle control);
    // The widget holding the keyboard focus, or null.
    NativeHandle (*focused)();

    // Processes every pending event once without blocking.
    void (*pump)();
    // Waits up to `seconds` for events (negative: until one arrives) and
    // processes them.
    void (*wait)(double seconds);

    // Screen size in pixels; false when unknown.
    bool (*screen_size)(int* width, int* height);

    // A modal message box with an OK button; returns when it is closed.
    void (*alert)(const char* message);
    // The open or save file chooser; false when cancelled.  `chosen` gets
    // full paths.
    bool (*choose_files)(const FileRequest& request, std::vector<std::string>& chosen);
};

// The table in use: the headless one until the FLTK layer installs its own.
const ViewToolkit& toolkit();
// Installs a table (the FLTK layer at start-up, unit tests with a fake).
// Returns the previous one.
const ViewToolkit* set_toolkit(const ViewToolkit* tk);
// The table that makes no windows: `available` is false, creation calls
// raise the no-display error, the others do nothing.
const ViewToolkit& headless_toolkit();

// Opens the display (without letting the toolkit exit the process when there
// is none) and installs the FLTK table.  Returns false, leaving the headless
// table in place, when no display can be opened.  Safe to call again.
bool open_display();

// The screen size of the X display named by DISPLAY, without starting the
// toolkit; false when there is no display.  The connection is kept for the
// toolkit to use later.
bool display_screen_size(int* width, int* height);
// Sets system/view/screen-face/size from the display (1024x768 without one,
// or for a screen narrower than 320 or lower than 240 pixels).  Called once
// by start-up.
void update_screen_size();

// The dialog natives (alert, request-file, local-request-file); part of the
// view natives' registration.
void register_dialog_natives();

}  // namespace vanto::view
