// The window list and the face fields native code reads and writes.
//
// Everything here goes to the window system through the ViewToolkit table
// (see window_list.h), so it runs and is tested without a display.
#include "view/window_list.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/alloc.h"
#include "core/context.h"
#include "core/error.h"
#include "core/series.h"
#include "core/services.h"
#include "core/symbol.h"
#include "view/event_dispatch.h"

namespace vanto::view {

// Set once a native window is created; cleared when no entry holds a native window any more.
bool view_running = false;
int render_depth = 0;
int alert_depth = 0;

namespace {

// Static data: the collector scans it, so every entry (and the faces they
// hold) stays alive for the whole run, as the design wants.
WindowEntry* g_windows = nullptr;
// Null until a toolkit is installed; toolkit() dereferences it only after open_display reports
// success.
const ViewToolkit* g_toolkit = nullptr;
// Ensures the display is tried at most once; set_toolkit also sets it, so an installed toolkit is
// never followed by an attempt to open the display.
bool g_display_tried = false;

constexpr int DEFAULT_WINDOW_W = 400, DEFAULT_WINDOW_H = 300;
constexpr int DEFAULT_CONTROL_W = 100, DEFAULT_CONTROL_H = 24;
// Window titles are cut to 511 bytes.
constexpr int TITLE_MAX = 511;
constexpr int FORMED_TEXT_MAX = 511;
// Parent links are set at most nine levels deep; faces below that keep whatever parent-face they
// had, and a pane that holds its own face cannot recurse forever.
constexpr int PARENT_DEPTH_LIMIT = 9;

// Null when the name is not defined in the global context.
Value* global_cell(const char* name) { return context_find(g_global, intern(name)); }

bool is_object(const Value& v) { return v.type == T_OBJECT; }

// Only the context is compared, so two values naming the same object match whatever their other
// fields hold.
bool same_face(const Value& a, const Value& b) {
    return is_object(a) && is_object(b) && a.context == b.context;
}

// A word that names one of the given words, compared case-insensitively.
bool word_is(const Value& v, std::initializer_list<const char*> names) {
    if (!is_any_word(v.type)) return false;
    for (const char* n : names)
        if (same_word(v.word.sym, intern(n))) return true;
    return false;
}

// Values of a block from its index to its tail.
struct BlockRange {
    Value* first = nullptr;
    Value* last = nullptr;
    Value* begin() const { return first; }
    Value* end() const { return last; }
};
BlockRange block_range(const Value& b) {
    // Non-blocks and blocks whose index is at or past the tail give an empty range, so loops over
    // them run zero times.
    if (b.type != T_BLOCK || b.index >= b.series->tail) return {};
    Value* cells = series_cells(b.series);
    return {cells + b.index, cells + b.series->tail};
}

// Keeps the low 32 bits, so values outside int32 wrap rather than saturate: 4294967297 becomes 1.
int32_t low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

std::string window_title(const Value& face) {
    std::string text = face_text(face_get(face, "text"));
    // Without text the title is VANTO alone; otherwise the text follows a separator.
    std::string title = text.empty() ? "VANTO" : "VANTO - " + text;
    if (title.size() > TITLE_MAX) title.resize(TITLE_MAX);
    return title;
}

// The face's size pair with each component raised to min_size, or the
// fallback.
void face_extent(const Value& face, int min_size, int def_w, int def_h, int& w, int& h) {
    // Negative components are raised too: a size of -5x10 with min_size 20 gives 20x20.
    int32_t x, y;
    if (face_pair(face, "size", x, y)) {
        w = x < min_size ? min_size : x;
        h = y < min_size ? min_size : y;
    } else {
        w = def_w;
        h = def_h;
    }
}

void face_position(const Value& face, int def_x, int def_y, int& x, int& y) {
    int32_t px, py;
    // Any offset field that is not a pair gives the default position.
    if (face_pair(face, "offset", px, py)) {
        x = px;
        y = py;
    } else {
        x = def_x;
        y = def_y;
    }
}

void set_parent_face(const Value& face, const Value& parent, int depth) {
    // Non-object children are skipped, and the face's own parent-face is written before its pane
    // is walked.
    if (depth >= PARENT_DEPTH_LIMIT || !is_object(face)) return;
    face_set(face, "parent-face", parent);
    Value pane = face_get(face, "pane");
    for (Value& child : block_range(pane))
        if (is_object(child)) set_parent_face(child, face, depth + 1);
}

const char* style_name(const Value& face) {
    // Used only in debug traces, so non-object faces and non-word styles get placeholder names
    // instead of an error.
    if (!is_object(face)) return "(nonobj)";
    Value style = face_get(face, "style");
    return is_any_word(style.type) ? symbol_text(style.word.sym) : "(noword)";
}

// ---- the headless toolkit: no display ---------------------------------------

[[noreturn]] void no_display() {
    const char* name = std::getenv("DISPLAY");
    // raise_error does not return, which is what lets the headless create calls below declare a
    // handle result without returning one.
    raise_error("cannot-open", "display", name && *name ? name : "(DISPLAY is not set)");
}

// Reports itself unavailable; creating windows or controls, alerts and file dialogs raise through
// no_display, while every other call does nothing or reports zero, empty or false, so view code
// runs without a display.
const ViewToolkit HEADLESS = {
    /*available*/ [] { return false; },
    /*create_window*/ [](WindowEntry*, int, int, int, int, const char*) -> NativeHandle { no_display(); },
    /*destroy_window*/ [](NativeHandle) {},
    /*set_title*/ [](NativeHandle, const char*) {},
    /*client_size*/ [](NativeHandle, int* w, int* h) { *w = *h = 0; },
    /*resize_window*/ [](NativeHandle, int, int) {},
    /*set_timer*/ [](WindowEntry*, int) {},
    /*create_control*/
    [](WindowEntry*, ControlEntry*, int, int, int, int, const char*) -> NativeHandle { no_display(); },
    /*destroy_control*/ [](NativeHandle) {},
    /*move_control*/ [](NativeHandle, int, int, int, int) {},
    /*set_control_text*/ [](NativeHandle, const char*) {},
    /*control_text*/ [](NativeHandle) { return std::string(); },
    /*set_checked*/ [](NativeHandle, bool) {},
    /*checked*/ [](NativeHandle) { return false; },
    /*redraw*/ [](NativeHandle) {},
    /*focus_control*/ [](NativeHandle) {},
    /*focused*/ []() -> NativeHandle { return nullptr; },
    /*pump*/ [] {},
    /*wait*/ [](double) {},
    /*screen_size*/ [](int*, int*) { return false; },
    /*alert*/ [](const char*) { no_display(); },
    /*choose_files*/ [](const FileRequest&, std::vector<std::string>&) -> bool { no_display(); },
};

}  // namespace

// ---- globals ---------------------------------------------------------------------

WindowEntry* window_list() { return g_windows; }

bool view_debug() {
    // Read once at first call; the variable being set at all, even to an empty value, turns
    // tracing on.
    static const bool on = std::getenv("V2_VIEW_DEBUG") != nullptr;
    return on;
}

void view_trace(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // Written to stdout and flushed at once so trace lines stay in order with the program's own
    // output.
    std::vfprintf(stdout, fmt, ap);
    va_end(ap);
    std::fflush(stdout);
}

const ViewToolkit& headless_toolkit() { return HEADLESS; }

const ViewToolkit& toolkit() {
    // Without an installed toolkit the display is tried on the first call only; a failed try, and
    // every later call, gives HEADLESS.
    if (!g_toolkit) {
        // The display is opened on first need, not at start-up, so scripts
        // that never open a window never pay for the toolkit.
        if (!g_display_tried) {
            g_display_tried = true;
            if (open_display()) return *g_toolkit;
        }
        return HEADLESS;
    }
    return *g_toolkit;
}

const ViewToolkit* set_toolkit(const ViewToolkit* tk) {
    // The previous toolkit is returned so the caller can put it back; marking the display tried
    // stops toolkit() from opening one over the installed table.
    const ViewToolkit* old = g_toolkit;
    g_toolkit = tk;
    g_display_tried = true;
    return old;
}

// ---- finding entries --------------------------------------------------------------

WindowEntry* find_window_entry(const Context* face) {
    // Matched by context identity; entries whose face is not an object never match.
    for (WindowEntry* w = g_windows; w; w = w->next)
        if (w->face.type == T_OBJECT && w->face.context == face) return w;
    return nullptr;
}

ControlEntry* find_control_entry(const Context* face) {
    for (WindowEntry* w = g_windows; w; w = w->next)
        for (ControlEntry* c = w->controls; c; c = c->next)
            if (c->face.type == T_OBJECT && c->face.context == face) return c;
    return nullptr;
}

WindowEntry* window_of(NativeHandle h) {
    // Matches the window's own handle or any of its controls' handles; a null handle matches
    // nothing, so entries whose widgets are gone are not found.
    if (!h) return nullptr;
    for (WindowEntry* w = g_windows; w; w = w->next) {
        if (w->window == h) return w;
        for (ControlEntry* c = w->controls; c; c = c->next)
            if (c->control == h) return w;
    }
    return nullptr;
}

ControlEntry* control_of(NativeHandle h) {
    if (!h) return nullptr;
    for (WindowEntry* w = g_windows; w; w = w->next)
        for (ControlEntry* c = w->controls; c; c = c->next)
            if (c->control == h) return c;
    return nullptr;
}

// Entries outlive their windows, so only a non-null window handle counts as open.
bool any_window_open() {
    for (WindowEntry* w = g_windows; w; w = w->next)
        if (w->window) return true;
    return false;
}

// ---- face fields -------------------------------------------------------------------

Value face_get(const Value& face, const char* field) {
    // None for a non-object face and for a missing field alike, so callers test the type rather
    // than presence.
    if (!is_object(face)) return make_none();
    Value* cell = context_find(face.context, intern(field));
    return cell ? *cell : make_none();
}

void face_set(const Value& face, const char* field, const Value& v) {
    // Writes to a non-object face are dropped without an error.
    if (is_object(face)) context_set(face.context, intern(field), v);
}

// On false x and y are left as they were; on true each component is truncated to 32 bits by low32.
bool face_pair(const Value& face, const char* field, int32_t& x, int32_t& y) {
    Value v = face_get(face, field);
    if (v.type != T_PAIR) return false;
    x = low32(v.pair.x);
    y = low32(v.pair.y);
    return true;
}

std::string face_text(const Value& v) {
    switch (v.type) {
    case T_NONE:
    case T_UNSET:
        return {};
    case T_STRING: case T_FILE: case T_URL: case T_EMAIL: case T_ISSUE: case T_TAG: {
        // An index at or past the tail gives empty text; otherwise the bytes from the index to the
        // tail are copied.
        if (v.index >= v.series->tail) return {};
        return std::string(series_chars(v.series) + v.index, static_cast<std::size_t>(v.series->tail - v.index));
    }
    default: {
        // Other types are formed as text and cut to 511 bytes.
        std::string formed = form_to_text(v);
        if (formed.size() > FORMED_TEXT_MAX) formed.resize(FORMED_TEXT_MAX);
        return formed;
    }
    }
}

// Starts from Arial at 12; the name is cut so it fits f.name with its terminator.
FaceFont face_font(const Value& face) {
    FaceFont f{};
    std::strcpy(f.name, "Arial");
    f.size = 12;
    Value font = face_get(face, "font");
    if (!is_object(font)) return f;
    Value name = face_get(font, "name");
    if (name.type == T_STRING) {
        std::string n = face_text(name);
        if (n.size() > sizeof f.name - 1) n.resize(sizeof f.name - 1);
        std::memcpy(f.name, n.c_str(), n.size() + 1);
    }
    Value size = face_get(font, "size");
    // Clamped to 6..1000, unlike text_model's limits: 3 becomes 6 and 5000 becomes 1000.
    if (size.type == T_INTEGER) f.size = size.integer < 6 ? 6 : size.integer > 1000 ? 1000 : static_cast<int32_t>(size.integer);
    auto apply_style = [&f](const Value& w) {
        if (word_is(w, {"bold"})) f.bold = true;
        else if (word_is(w, {"italic"})) f.italic = true;
        else if (word_is(w, {"underline"})) f.underline = true;
    };
    Value style = face_get(font, "style");
    // Style is either a block of words or a single word; bold, italic and underline combine, and
    // other words are ignored.
    if (style.type == T_BLOCK)
        for (Value& w : block_range(style)) apply_style(w);
    else
        apply_style(style);
    return f;
}

bool face_flag_truthy(const Value& v) { return is_truthy(v); }

ControlKind choose_control_kind(const Value& face) {
    Value style = face_get(face, "style");
    // Tested in this order, and any style other than field or area gives a canvas.
    if (word_is(style, {"button", "btn", "btn-enter", "btn-cancel", "btn-help"})) return KIND_BUTTON;
    if (word_is(style, {"check", "check-line", "check-mark", "toggle", "tog"})) return KIND_CHECK;
    if (word_is(style, {"radio", "radio-line", "rotary"})) return KIND_RADIO;
    if (word_is(style, {"slider", "scroller"})) return KIND_SLIDER;
    if (word_is(style, {"progress"})) return KIND_PROGRESS;
    bool field = word_is(style, {"field"});
    if (!field && !word_is(style, {"area"})) return KIND_CANVAS;
    // A text face with an effect, or with a feel of its own instead of the
    // standard edit feel, is drawn by the script: it gets a canvas.
    Value effect = face_get(face, "effect");
    // Any effect value other than none or unset turns the field or area into a canvas.
    if (effect.type != T_NONE && effect.type != T_UNSET) return KIND_CANVAS;
    Value feel = face_get(face, "feel");
    // When ctx-text or its edit feel is not an object, the feel is not compared and the face stays
    // a field or area.
    if (is_object(feel)) {
        Value* ctx_text = global_cell("ctx-text");
        if (ctx_text && is_object(*ctx_text)) {
            Value edit = face_get(*ctx_text, "edit");
            if (is_object(edit) && edit.context != feel.context) return KIND_CANVAS;
        }
    }
    return field ? KIND_FIELD : KIND_AREA;
}

bool face_allows_resize(const Value& face) {
    Value options = face_get(face, "options");
    // A lone resize counts only as a plain word; inside a block, a word or a lit-word counts.
    if (word_is(options, {"resize"})) return options.type == T_WORD;
    for (Value& v : block_range(options))
        if ((v.type == T_WORD || v.type == T_LIT_WORD) && word_is(v, {"resize"})) return true;
    return false;
}

Value screen_face() {
    // Follows system/view/screen-face and gives none when any link is missing or not an object.
    Value* system = global_cell("system");
    if (!system || !is_object(*system)) return make_none();
    Value view = face_get(*system, "view");
    if (!is_object(view)) return make_none();
    return face_get(view, "screen-face");
}

Value focal_face() {
    Value* system = global_cell("system");
    Value view = system ? face_get(*system, "view") : make_none();
    // The trace prints type 0 when system/view has no focal-face field.
    Value focal = face_get(view, "focal-face");
    if (view_debug())
        view_trace("[focusdbg] focal type=%d style=%s\n", is_object(view) && context_find(view.context, intern("focal-face")) ? focal.type : 0,
                   style_name(focal));
    // Three places are asked in order, system/view, the screen face and the global word, and the
    // first object wins.
    if (is_object(focal)) return focal;
    focal = face_get(screen_face(), "focal-face");
    if (is_object(focal)) return focal;
    Value* global = global_cell("focal-face");
    if (global && is_object(*global)) return *global;
    return make_none();
}

void set_focal_face(const Value& face) {
    Value screen = screen_face();
    if (!is_object(screen)) return;
    Value* system = global_cell("system");
    Value view = system ? face_get(*system, "view") : make_none();
    // All three places are written so focal_face finds this face whichever one it reads; nothing
    // is written without a screen face object.
    face_set(view, "focal-face", face);
    face_set(screen, "focal-face", face);
    context_set(g_global, intern("focal-face"), face);
}

// ---- windows and controls --------------------------------------------------------

WindowEntry* show_one_window(const Value& face) {
    const ViewToolkit& tk = toolkit();
    // An existing entry is reused; a new one goes at the front of the list, so entries are kept
    // newest first.
    WindowEntry* w = find_window_entry(face.context);
    int width, height;
    // Window sizes are at least 20 in each direction, and 400x300 without a size pair.
    face_extent(face, 20, DEFAULT_WINDOW_W, DEFAULT_WINDOW_H, width, height);
    if (!w) {
        w = mem_new<WindowEntry>();
        w->face = face;
        w->next = g_windows;
        g_windows = w;
    }
    if (view_debug()) {
        Value text = face_get(face, "text");
        view_trace("[view] Show_One_Window text=%s size=%dx%d hwnd=%p\n",
                   text.type == T_STRING ? face_text(text).c_str() : "(none)", width, height, w->window);
    }
    if (!w->window) {
        // Raises before any window call when no display is available; the entry stays in the list
        // without a window.
        if (!tk.available()) no_display();
        int x, y;
        face_position(face, 60, 60, x, y);
        w->window = tk.create_window(w, x, y, width, height, window_title(face).c_str());
        // When creation fails the entry is kept without a window and no timer is set.
        if (!w->window) return w;
        view_running = true;
    }
    int cw = 0, ch = 0;
    tk.client_size(w->window, &cw, &ch);
    // The window is resized only when its client area differs from the face's size.
    if (cw != width || ch != height) tk.resize_window(w->window, width, height);
    rebuild_controls(w);
    if (!w->window) return w;
    int ms = tree_interval(face, 0);
    if (view_debug()) view_trace("[rate] ms=%d\n", ms);
    // An interval of 0 means no timer; others are clamped to 10..60000 ms, so 5 becomes 10.
    if (ms != 0) ms = ms < 10 ? 10 : ms > 60000 ? 60000 : ms;
    w->timer_ms = ms;
    tk.set_timer(w, ms);
    return w;
}

void rebuild_controls(WindowEntry* w) {
    const ViewToolkit& tk = toolkit();
    // Every old widget is destroyed and the list emptied before anything is built, so the same
    // face is never shown by two widgets.
    if (w->window) tk.set_title(w->window, window_title(w->face).c_str());
    for (ControlEntry* c = w->controls; c; c = c->next)
        if (c->control) tk.destroy_control(c->control);
    w->controls = nullptr;
    if (!w->window) return;

    int win_w, win_h;
    face_extent(w->face, 0, DEFAULT_WINDOW_W, DEFAULT_WINDOW_H, win_w, win_h);
    int cw = 0, ch = 0;
    tk.client_size(w->window, &cw, &ch);
    // The face's size is replaced by the real client size when that is over 10 pixels in a
    // direction.
    if (cw > 10) win_w = cw;
    if (ch > 10) win_h = ch;

    // Appending through the tail pointer keeps the controls in pane order.
    ControlEntry** tail = &w->controls;
    Value pane = face_get(w->face, "pane");
    for (Value& child : block_range(pane)) {
        if (!is_object(child)) continue;
        Value face = child;  // the pane may not move, but keep a copy anyway
        set_parent_face(face, w->face, 0);
        ControlEntry* c = mem_new<ControlEntry>();
        c->face = face;
        c->kind = choose_control_kind(face);
        c->owner = w;
        c->font = face_font(face);
        *tail = c;
        tail = &c->next;
        int x, y, cwid, chei;
        face_position(face, 0, 0, x, y);
        face_extent(face, 2, DEFAULT_CONTROL_W, DEFAULT_CONTROL_H, cwid, chei);
        // Only the size is clipped to the window; the position is taken as the face gives it.
        if (cwid > win_w) cwid = win_w;
        if (chei > win_h) chei = win_h;
        // Relies on KIND_BUTTON through KIND_RADIO being consecutive in ControlKind: only those
        // kinds are given their text at creation.
        std::string text = c->kind >= KIND_BUTTON && c->kind <= KIND_RADIO ? face_text(face_get(face, "text")) : "";
        c->control = tk.create_control(w, c, x, y, cwid, chei, text.c_str());
        // A check or radio starts checked when either its data or its state is truthy.
        if (c->control && (c->kind == KIND_CHECK || c->kind == KIND_RADIO))
            tk.set_checked(c->control, face_flag_truthy(face_get(face, "data")) ||
                                           face_flag_truthy(face_get(face, "state")));
    }
    tk.redraw(w->window);
}

// Moves existing widgets to their faces' current offset and size without recreating them and,
// unlike rebuild_controls, without clipping to the window.
void reposition_controls(WindowEntry* w) {
    const ViewToolkit& tk = toolkit();
    for (ControlEntry* c = w->controls; c; c = c->next) {
        if (!c->control) continue;
        int x, y, cw, ch;
        face_position(c->face, 0, 0, x, y);
        face_extent(c->face, 2, DEFAULT_CONTROL_W, DEFAULT_CONTROL_H, cw, ch);
        if (view_debug()) {
            Value text = face_get(c->face, "text");
            view_trace("[repos] %s %d,%d %dx%d\n", text.type == T_STRING ? face_text(text).c_str() : "?", x, y, cw, ch);
        }
        tk.move_control(c->control, x, y, cw, ch);
        tk.redraw(c->control);
    }
    if (w->window) tk.redraw(w->window);
}

// Copies widget state back into the faces from first to the end of the chain: text for fields and
// areas, data as a logic for checks and radios.
void sync_controls(ControlEntry* first) {
    const ViewToolkit& tk = toolkit();
    for (ControlEntry* c = first; c; c = c->next) {
        if (!c->control) continue;
        if (c->kind == KIND_FIELD || c->kind == KIND_AREA) {
            // The whole text: a fixed cut here would silently drop the end
            // of a long area each time a key or click syncs it.
            std::string text = tk.control_text(c->control);
            face_set(c->face, "text", make_string(text.data(), text.size()));
        } else if (c->kind == KIND_CHECK || c->kind == KIND_RADIO) {
            face_set(c->face, "data", make_logic(tk.checked(c->control)));
        }
    }
}

void destroy_entry_window(WindowEntry* w) {
    if (w->window) {
        const ViewToolkit& tk = toolkit();
        // The timer is stopped before the window goes, so no tick arrives for an entry without a
        // window.
        tk.set_timer(w, 0);
        w->timer_ms = 0;
        NativeHandle win = w->window;
        // Cleared before destroy_window, so window_of no longer finds this entry by its old handle
        // while the window is being destroyed.
        w->window = nullptr;
        // The widgets die with their window; their entries stay until the
        // next rebuild, but must not name widgets that are gone.
        for (ControlEntry* c = w->controls; c; c = c->next) c->control = nullptr;
        tk.destroy_window(win);
    }
    // view_running drops only when this was the last open window.
    if (!any_window_open()) view_running = false;
}

void show_screen_face() {
    Value screen = screen_face();
    if (!is_object(screen)) return;
    Value pane = face_get(screen, "pane");
    // Windows whose face is no longer in the screen pane are closed first; their entries remain in
    // the list and can be shown again.
    for (WindowEntry* w = g_windows; w; w = w->next) {
        if (!w->window) continue;
        bool listed = false;
        for (Value& v : block_range(pane))
            if (same_face(v, w->face)) listed = true;
        if (!listed) {
            if (view_debug()) {
                std::fputs("[view] destroy stale window\n", stderr);
                std::fflush(stderr);
            }
            destroy_entry_window(w);
        }
    }
    if (!any_window_open()) view_running = false;
    if (pane.type != T_BLOCK) return;
    // Showing a window can run no script code, but the pane is re-read by
    // position so that a pane changed meanwhile is never walked past its end.
    for (int64_t i = pane.index; i < pane.series->tail; i++) {
        Value face = series_cells(pane.series)[i];
        if (is_object(face)) show_one_window(face);
    }
}

}  // namespace vanto::view
