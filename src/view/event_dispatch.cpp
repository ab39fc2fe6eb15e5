// Event dispatch: event objects, feel calls, actions and the entry points
// the FLTK layer calls for keys, mouse, resize, close, timers and focus.
#include "view/event_dispatch.h"

#include <cstdio>
#include <exception>
#include <new>

#include "core/alloc.h"
#include "core/context.h"
#include "core/error.h"
#include "core/eval.h"
#include "core/function.h"
#include "core/series.h"
#include "core/symbol.h"

namespace vanto::view {

namespace {

// The id and first argument of whatever left a script call, as the error
// lines print them.
struct Failure {
    std::string id = "?";
    std::string arg;
};

// Runs fn under a local error catcher.  Nothing raised by script code may
// leave an event handler: the FLTK layer calls us from C callbacks.  The
// current context and the exit state are put back as the outer catcher
// expects them; a stray break or return ends only this call.
template <class Fn>
bool guarded(Fn fn, Failure* fail) {
    Context* saved = g_current;
    bool ok = true;
    try {
        fn();
    } catch (const ScriptError& e) {
        fail->id = e.id.empty() ? "?" : e.id;
        fail->arg = e.arg1;
        ok = false;
    } catch (const ThrowSignal&) {
        fail->id = "no-catch";
        ok = false;
    } catch (const std::bad_alloc&) {
        fail->id = "no-memory";
        ok = false;
    } catch (const std::exception& e) {
        fail->id = "internal-error";
        fail->arg = e.what();
        ok = false;
    }
    g_current = saved;
    g_exit_state = EXIT_NONE;
    return ok;
}

bool is_function(const Value& v) { return v.type == T_FUNCTION || v.type == T_NATIVE; }

// Calls rec with the arguments.  A spec with refinements or locals lays out
// more slots than we pass; the rest must read as none, not as whatever a
// previous call left in the function's context.
Value call_padded(FunctionRecord* rec, const Value* args, int count) {
    int slots = rec->slot_count > rec->handler_slots ? rec->slot_count : rec->handler_slots;
    if (slots < count) slots = count;
    Value local[16];
    Value* cells = slots <= 16 ? local : static_cast<Value*>(mem_alloc(sizeof(Value) * slots));
    for (int i = 0; i < slots; i++) cells[i] = i < count ? args[i] : make_none();
    return call_function(rec, cells, slots);
}

Value feel_field(const Value& face, const char* name) {
    Value feel = face_get(face, "feel");
    return feel.type == T_OBJECT ? face_get(feel, name) : make_none();
}

bool same_face(const Value& a, const Value& b) {
    return a.type == T_OBJECT && b.type == T_OBJECT && a.context == b.context;
}

// Whether c is still one of w's live controls: script code run by an event
// may have rebuilt the window, destroying c's widget.
bool still_listed(const WindowEntry* w, const ControlEntry* c) {
    for (const ControlEntry* e = w->controls; e; e = e->next)
        if (e == c) return e->control != nullptr;
    return false;
}

const char* action_name(MouseAction a) {
    switch (a) {
        case MouseAction::down: return "down";
        case MouseAction::up: return "up";
        case MouseAction::over: return "over";
        case MouseAction::away: return "away";
    }
    return "over";
}

// The control that last got an `over`; a canvas entered anew becomes it.
ControlEntry* g_hover = nullptr;

// Clears a window entry's resizing flag however its handler ends.
struct ResizeGuard {
    WindowEntry* w;
    explicit ResizeGuard(WindowEntry* e) : w(e) { w->resizing = 1; }
    ~ResizeGuard() { w->resizing = 0; }
};

}  // namespace

// ---- event objects and script calls ----------------------------------------

Value make_event(const char* type, int64_t x, int64_t y, const Value& key,
                 const Value& face, const Value& window, Modifiers mods) {
    Context* ctx = context_new(g_global, 12);
    auto add = [ctx](const char* name, const Value& v) { context_append(ctx, intern(name), v); };
    add("type", make_word(T_WORD, type));
    add("time", make_none());
    add("offset", make_pair(x, y));
    add("key", key);
    add("face", face);
    add("window", window);
    add("value", make_none());
    add("shift", make_logic(mods.shift));
    add("control", make_logic(mods.control));
    add("alt", make_logic(mods.alt));
    add("double-click", make_logic(false));
    return make_object(ctx);
}

bool feel_call(const Value& f, const Value* args, int count, Value* out) {
    if (!is_function(f)) return false;
    Failure fail;
    Value result = make_none();
    bool ok = guarded([&] { result = call_padded(f.func, args, count); }, &fail);
    if (!ok) {
        std::fflush(stdout);
        std::fprintf(stderr, "** Didu event error: %s %s\n", fail.id.c_str(), fail.arg.c_str());
        std::fflush(stderr);
        return false;
    }
    if (out) *out = result;
    return true;
}

void face_action(const Value& face) {
    Value action = face_get(face, "action");
    Failure fail;
    bool ok = true;
    if (is_function(action)) {
        // Not through feel_call: an action's failure has its own line and
        // stream.
        Value args[2] = {face, make_none()};
        ok = guarded([&] { call_padded(action.func, args, 2); }, &fail);
    } else if (action.type == T_BLOCK) {
        ok = guarded([&] { do_block(action); }, &fail);
    }
    if (!ok) {
        std::printf("** Didu action error: %s %s\n", fail.id.c_str(), fail.arg.c_str());
        std::fflush(stdout);
    }
}

bool window_detect(WindowEntry* w, const Value& event) {
    Value face = w->face;
    Value detect = feel_field(face, "detect");
    if (!is_function(detect)) return false;
    Value args[2] = {face, event};
    Value result;
    if (!feel_call(detect, args, 2, &result)) return true;
    return result.type != T_OBJECT;
}

bool engage(const Value& face, const char* action, const Value& event) {
    Value fn = feel_field(face, "engage");
    if (!is_function(fn)) return false;
    Value args[3] = {face, make_word(T_WORD, action), event};
    return feel_call(fn, args, 3, nullptr);
}

// Runs the action of a button, check box, radio or field, with every
// widget's state copied into its face first so the action sees it.
static void control_action(ControlEntry* c) {
    WindowEntry* w = c->owner;
    Value face = c->face;
    Value action = face_get(face, "action");
    if (w) sync_controls(w->controls);
    if (is_function(action) || action.type == T_BLOCK) face_action(face);
    if (w && w->window) {
        if (view_debug()) view_trace("[action] reposition\n");
        reposition_controls(w);
    }
}

// ---- entry points ------------------------------------------------------------

bool dispatch_key_down(WindowEntry* w, unsigned key_code, Modifiers mods,
                       int x, int y, ControlEntry* focus) {
    if (!w || key_code == KEY_NONE) return false;
    Value key = key_value(key_code, mods.control);
    if (view_debug()) {
        const char* shown = key.type == T_CHAR ? "char" : key.type == T_WORD ? symbol_text(key.word.sym) : "none";
        view_trace("[key] vk=%u ctrl=%d key=%s\n", key_code, mods.control ? 1 : 0, shown);
    }
    if (key.type == T_NONE) return false;
    sync_controls(w->controls);
    if (key.type == T_CHAR && key.chr == 13 && focus && focus->owner == w && focus->kind == KIND_FIELD) {
        control_action(focus);
        return true;
    }
    if (view_debug()) {
        NativeHandle focused = toolkit().focused();
        for (ControlEntry* c = w->controls; c; c = c->next) {
            if (c->kind != KIND_FIELD && c->kind != KIND_AREA) continue;
            Value text = face_get(c->face, "text");
            std::string shown = text.type == T_STRING ? face_text(text) : "(non-string)";
            view_trace("[key] sync %s hwnd=%p focus=%p len=%d text=%s\n", c->kind == KIND_AREA ? "area" : "field",
                       c->control, focused, static_cast<int>(c->control ? toolkit().control_text(c->control).size() : 0),
                       shown.c_str());
        }
    }
    Value window_face = w->face;
    Value event = make_event("key", x, y, key, window_face, window_face, mods);
    if (window_detect(w, event)) {
        if (view_debug()) view_trace("[key] handled by window detect\n");
        return true;
    }
    if (view_debug()) view_trace("[key] not handled\n");
    Value target = keycode_search(window_face, key, 0);
    if (target.type != T_OBJECT) return false;
    face_action(target);
    reposition_controls(w);
    return true;
}

void dispatch_mouse(ControlEntry* c, MouseAction action, int x, int y, Modifiers mods) {
    if (!c) return;
    WindowEntry* w = c->owner;
    bool listed = false;
    for (WindowEntry* e = window_list(); e; e = e->next)
        if (e == w) listed = true;
    if (!listed || !w->window) return;
    sync_controls(w->controls);

    // The canvas's place in the window: its offset plus those of the faces
    // between it and the window face.
    Value canvas = c->face;
    int64_t ox = 0, oy = 0;
    Value f = canvas;
    for (int n = 0; n < 12 && f.type == T_OBJECT && !same_face(f, w->face); n++) {
        Value off = face_get(f, "offset");
        if (off.type == T_PAIR) {
            ox += static_cast<int32_t>(off.pair.x);
            oy += static_cast<int32_t>(off.pair.y);
        }
        f = face_get(f, "parent-face");
    }
    int64_t px = x - ox, py = y - oy;

    if (action == MouseAction::over && g_hover != c) g_hover = c;

    Value target = hit_test(canvas, px, py, 0);
    if (target.type != T_OBJECT) target = canvas;
    if (view_debug()) {
        Value size = face_get(target, "size"), off = face_get(target, "offset");
        std::string s = size.type == T_PAIR ? face_text(size) : "?";
        std::string o = off.type == T_PAIR ? face_text(off) : "?";
        view_trace("[hit-target] text=%s pane=%d size=%s off=%s xy=%d,%d\n", face_text(face_get(target, "text")).c_str(),
                   face_get(target, "pane").type, s.c_str(), o.c_str(), static_cast<int>(px), static_cast<int>(py));
    }
    const char* name = action_name(action);
    Value event = make_event(name, px, py, make_none(), target, w->face, mods);
    if (view_debug())
        view_trace("[mouse] act=%s target=%s local=%d,%d\n", name, face_text(face_get(target, "text")).c_str(),
                   static_cast<int>(px), static_cast<int>(py));
    bool engaged = engage(target, name, event);
    if (!engaged && action == MouseAction::up) face_action(target);
    if (action == MouseAction::up || action == MouseAction::down) reposition_controls(w);
    if (still_listed(w, c)) toolkit().redraw(c->control);
}

void dispatch_resize(WindowEntry* w, int width, int height) {
    if (!w || w->resizing || width < 2 || height < 2) return;
    if (!face_allows_resize(w->face)) return;
    ResizeGuard guard(w);
    Value face = w->face;
    face_set(face, "size", make_pair(width, height));
    Value event = make_event("resize", width, height, make_none(), face, face, Modifiers{});
    window_detect(w, event);
    rebuild_controls(w);
}

bool dispatch_close_request(WindowEntry* w) {
    if (!w) return true;
    sync_controls(w->controls);
    Value face = w->face;
    Value event = make_event("close", 0, 0, make_none(), face, face, Modifiers{});
    if (window_detect(w, event)) return false;
    Value pane = face_get(screen_face(), "pane");
    if (pane.type == T_BLOCK) {
        Series* s = pane.series;
        for (int32_t i = 0; i < s->tail; i++) {
            if (same_face(cell_at(s, i)[0], face)) {
                series_remove(s, i, 1);
                show_screen_face();
                return true;
            }
        }
    }
    destroy_entry_window(w);
    return true;
}

void dispatch_timer_tick(WindowEntry* w) {
    if (!w || alert_depth != 0) return;
    if (view_debug()) view_trace("[timer] wp=%u\n", 1u);
    timer_dispatch(w->face, 0);
}

void dispatch_control_action(ControlEntry* c) {
    if (c) control_action(c);
}

void dispatch_focus_in(WindowEntry* w, ControlEntry* c) {
    if (!w || !c || c->owner != w) return;
    if (screen_face().type != T_OBJECT) return;
    set_focal_face(c->face);
}

}  // namespace vanto::view
