// show, hide, unview, get-face, set-face, init-view-system and the natives
// the script library replaces (view, layout, stylize).
#include <cstdio>

#include "core/context.h"
#include "core/native.h"
#include "core/native_registry.h"
#include "core/series.h"
#include "core/symbol.h"
#include "view/window_list.h"

namespace vanto::view {

namespace {

bool is_object(const Value& v) { return v.type == T_OBJECT; }

// A child face: update its widget, or rebuild its window when the widget is
// missing.  Faces deeper in the tree have no widget; their canvas repaints
// them when it is next painted.
void show_child_face(const Value& face) {
    // Takes the path for any object that is neither the screen face nor in its pane; only direct
    // children of a window have a control entry, so deeper faces fall through at the null check
    // below and wait for their canvas to repaint.
    if (view_debug()) view_trace("[show] child face\n");
    ControlEntry* c = find_control_entry(face.context);
    Value focal = focal_face();
    bool focal_match = is_object(focal) && focal.context == face.context;
    if (view_debug()) {
        Value style = face_get(focal, "style");
        view_trace("[show] entry=%p owner=%p hwnd=%p kind=%d focal-style=%s match=%d\n", static_cast<void*>(c),
                   c ? static_cast<void*>(c->owner) : nullptr, c ? c->control : nullptr, c ? c->kind : -1,
                   is_any_word(style.type) ? symbol_text(style.word.sym) : "?", focal_match ? 1 : 0);
    }
    if (!c) return;
    // A null widget means making it failed earlier, so the whole window's controls are rebuilt
    // rather than this one patched.
    if (!c->control) {
        rebuild_controls(c->owner);
        return;
    }
    const ViewToolkit& tk = toolkit();
    // The kinds from button through radio carry text; canvas, slider and progress kinds get only
    // the redraw.
    if (c->kind >= KIND_BUTTON && c->kind <= KIND_RADIO)
        tk.set_control_text(c->control, face_text(face_get(face, "text")).c_str());
    tk.redraw(c->control);
    // Focus moves only when this face is the focal face and takes typed text (field or area).
    if (focal_match && (c->kind == KIND_FIELD || c->kind == KIND_AREA)) {
        tk.focus_control(c->control);
        if (view_debug())
            view_trace("[focus] hwnd=%p top=%p focus=%p active=%p\n", c->control, c->owner->window, tk.focused(),
                       c->owner->window);
    }
}

// Matches by context identity, scanning from the block's index to its tail; a value that is not a
// block never matches.
bool in_block(const Value& block, const Value& face) {
    if (block.type != T_BLOCK) return false;
    for (int64_t i = block.index; i < block.series->tail; i++) {
        const Value& v = series_cells(block.series)[i];
        if (is_object(v) && v.context == face.context) return true;
    }
    return false;
}

// The blocks being walked by show, innermost last: a block that holds
// itself is walked once instead of until the stack runs out.
struct ShownBlocks {
    // One link per block on the current walk, kept on the stack of the recursive show_value calls.
    const Series* series;
    const ShownBlocks* outer;
    bool holds(const Series* s) const { return series == s || (outer && outer->holds(s)); }
};

void show_value(const Value& v, const ShownBlocks* walking = nullptr) {
    if (v.type == T_BLOCK) {
        // A block already on the walk, such as one that holds itself or an outer block, is skipped
        // instead of recursing forever.
        if (walking && walking->holds(v.series)) return;
        ShownBlocks here{v.series, walking};
        // Read by position: showing runs no script code, but a nested block
        // may be the one being walked.
        for (int64_t i = v.index; i < v.series->tail; i++) show_value(series_cells(v.series)[i], &here);
        return;
    }
    if (!is_object(v)) return;
    // The screen face is handled first, then members of its pane as windows, and anything else as
    // a child face.
    Value screen = screen_face();
    if (is_object(screen) && screen.context == v.context) {
        show_screen_face();
    } else if (in_block(face_get(screen, "pane"), v)) {
        show_one_window(v);
    } else {
        show_child_face(v);
    }
}

// Returns the argument unchanged, so show can be chained.
void native_show(Value* result, Value* args, int) {
    *result = args[0];
    show_value(args[0]);
}

// Returns its argument and touches no window or entry.
void native_hide(Value* result, Value* args, int) { *result = args[0]; }

void close_window_of(const Value& face) {
    if (!is_object(face)) return;
    if (WindowEntry* w = find_window_entry(face.context)) destroy_entry_window(w);
}

// Arguments are scanned by type: the last object becomes the target and any true logic value means
// close all.
void native_unview(Value* result, Value* args, int count) {
    *result = make_none();
    if (view_debug()) {
        std::string line = "[unview] n=" + std::to_string(count);
        for (int i = 0; i < count; i++) line += " arg" + std::to_string(i) + "=" + std::to_string(args[i].type);
        view_trace("%s\n", line.c_str());
    }
    Value target = make_none();
    bool all = false;
    for (int i = 0; i < count; i++) {
        if (is_object(args[i])) target = args[i];
        if (args[i].type == T_LOGIC && args[i].logic) all = true;
    }
    Value screen = screen_face();
    Value pane = face_get(screen, "pane");
    bool pane_ok = pane.type == T_BLOCK;

    // With no object target and the all flag, the pane is emptied, every entry's window destroyed
    // and the event loop flag cleared, without reshowing the screen face.
    if (!is_object(target) && all) {
        if (pane_ok) series_remove(pane.series, pane.index, pane.series->tail - pane.index);
        for (WindowEntry* w = window_list(); w; w = w->next) destroy_entry_window(w);
        view_running = false;
        return;
    }
    if (!is_object(target)) {
        // Without a target the newest (last) pane face is closed, but only when the pane holds at
        // least two faces, so a pane of one keeps it.
        if (pane_ok && pane.series->tail - pane.index >= 2) {
            Value last = series_cells(pane.series)[pane.series->tail - 1];
            series_remove(pane.series, pane.series->tail - 1, 1);
            close_window_of(last);
        }
        show_screen_face();
        return;
    }
    if (view_debug()) {
        view_trace("[unview] pane len=%d target=%p\n", pane_ok ? static_cast<int>(pane.series->tail - pane.index) : 0,
                   static_cast<void*>(target.context));
        if (pane_ok)
            for (int64_t i = pane.index; i < pane.series->tail; i++) {
                const Value& v = series_cells(pane.series)[i];
                Value text = face_get(v, "text");
                view_trace("  child%d ctx=%p text=%s\n", static_cast<int>(i - pane.index),
                           is_object(v) ? static_cast<void*>(v.context) : nullptr,
                           text.type == T_STRING ? face_text(text).c_str() : "?");
            }
    }
    // Only the first pane cell with the target's context is removed; the loop stops there because
    // removal shifts the later cells.
    if (pane_ok)
        for (int64_t i = pane.index; i < pane.series->tail; i++) {
            const Value& v = series_cells(pane.series)[i];
            if (is_object(v) && v.context == target.context) {
                series_remove(pane.series, i, 1);
                if (view_debug()) view_trace("[unview] removed child %d\n", static_cast<int>(i - pane.index));
                break;
            }
        }
    // The window is closed even when the target was not found in the pane.
    close_window_of(target);
    show_screen_face();
}

void native_get_face(Value* result, Value* args, int) {
    *result = make_none();
    if (!is_object(args[0])) return;
    // None when the argument is not an object or has no text field.
    if (Value* text = context_find(args[0].context, intern("text"))) *result = *text;
}

void native_set_face(Value* result, Value* args, int) {
    *result = args[1];
    // Returns the new value, not the face.
    face_set(args[0], "text", args[1]);
}

// Creates system/view when it is missing and adds the three screen fields only when absent, so
// values already set are kept; does nothing when system is missing or not an object.
void native_init_view_system(Value* result, Value*, int) {
    *result = make_none();
    Value* system = context_find(g_global, intern("system"));
    if (!system || !is_object(*system)) return;
    Value view = face_get(*system, "view");
    if (!is_object(view)) {
        view = make_object(context_new(g_global));
        face_set(*system, "view", view);
    }
    if (!context_find(view.context, intern("screen-gob"))) context_append(view.context, intern("screen-gob"), make_none());
    if (!context_find(view.context, intern("screen-size")))
        context_append(view.context, intern("screen-size"), make_pair(1024, 768));
    if (!context_find(view.context, intern("screen-offset")))
        context_append(view.context, intern("screen-offset"), make_pair(0, 0));
}

// view, layout and stylize as natives do nothing: the script library
// defines the working ones.
void native_nothing(Value* result, Value*, int) { *result = make_none(); }
// Returns its argument unchanged.
void native_stylize(Value* result, Value* args, int) { *result = args[0]; }

// Registered together with the dialog natives by register_view_window_natives.
const NativeBinding WINDOW_NATIVES[] = {
    {"show", native_show},
    {"hide", native_hide},
    {"unview", native_unview},
    {"get-face", native_get_face},
    {"set-face", native_set_face},
    {"init-view-system", native_init_view_system},
    {"view", native_nothing},
    {"layout", native_nothing},
    {"stylize", native_stylize},
};

}  // namespace

void update_screen_size() {
    Value screen = screen_face();
    if (!is_object(screen)) return;
    int w = 0, h = 0;
    // A missing display yields 0 by 0, which the check below turns into 1024x768.
    if (!display_screen_size(&w, &h)) w = h = 0;
    // Each axis is replaced on its own: a 300x800 screen gives 1024x800.
    face_set(screen, "size", make_pair(w < 320 ? 1024 : w, h < 240 ? 768 : h));
}

}  // namespace vanto::view

namespace vanto {

void register_view_window_natives() {
    register_natives(view::WINDOW_NATIVES);
    view::register_dialog_natives();
}

}  // namespace vanto
