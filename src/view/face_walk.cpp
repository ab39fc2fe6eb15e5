// Walks over the face tree that events need: timer intervals and timer
// dispatch, hit testing (iterated panes included), keycode search, and the
// key table.  No display is involved, so all of it is unit-tested headless.
//
// Every walk has a depth limit: a face tree is plain data a script may make
// cyclic (a face in its own pane), and the walk must end anyway.  Pane
// blocks are re-read by index at each step, because the script code an
// event calls may change them under the walk.
#include <FL/Enumerations.H>

#include <climits>
#include <cstdio>

#include "core/series.h"
#include "core/services.h"
#include "core/symbol.h"
#include "view/event_dispatch.h"

namespace vanto::view {

namespace {

constexpr int TREE_DEPTH = 13;   // rates, timer dispatch, keycode search
constexpr int HIT_DEPTH = 9;     // hit testing

int clamp_ms(double ms) {
    if (ms > INT_MAX) return INT_MAX;
    return static_cast<int>(ms);
}

// Calls fn on every object of a pane: each value of a pane block from its
// index, or a single pane object.  Function panes are not followed.
template <class Fn>
void for_each_child(const Value& face, Fn fn) {
    Value pane = face_get(face, "pane");
    if (pane.type == T_OBJECT) {
        fn(pane);
    } else if (pane.type == T_BLOCK) {
        for (int32_t i = pane.index; i < pane.series->tail; i++) {
            Value child = cell_at(pane.series, i)[0];
            fn(child);
        }
    }
}

bool contains(const Value& face, int64_t px, int64_t py) {
    Value size = face_get(face, "size");
    if (size.type != T_PAIR) return false;
    Value off = face_get(face, "offset");
    int64_t ox = off.type == T_PAIR ? static_cast<int32_t>(off.pair.x) : 0;
    int64_t oy = off.type == T_PAIR ? static_cast<int32_t>(off.pair.y) : 0;
    int64_t sx = static_cast<int32_t>(size.pair.x), sy = static_cast<int32_t>(size.pair.y);
    return ox <= px && px < ox + sx && oy <= py && py < oy + sy;
}

void subtract_offset(const Value& face, int64_t& px, int64_t& py) {
    Value off = face_get(face, "offset");
    if (off.type != T_PAIR) return;
    px -= static_cast<int32_t>(off.pair.x);
    py -= static_cast<int32_t>(off.pair.y);
}

// The child hit, then its own deepest child under the point.
Value descend(const Value& child, int64_t& px, int64_t& py, int depth) {
    subtract_offset(child, px, py);
    Value deeper = hit_test(child, px, py, depth + 1);
    return deeper.type == T_OBJECT ? deeper : child;
}

std::string molded(const Value& v) {
    Value m = mold_value(v);
    return face_text(m);
}

// An iterated pane: a function that, given a point, names the row under it
// and, given that row number, returns a face for it.
Value hit_iterated(const Value& face, const Value& fn, int64_t& px, int64_t& py, int depth) {
    Value args[2] = {face, make_pair(px, py)};
    Value id;
    bool ok = feel_call(fn, args, 2, &id);
    if (view_debug())
        view_trace("[pane-hit] face=%s xy=%d,%d id=%s\n", face_text(face_get(face, "text")).c_str(),
                   static_cast<int>(px), static_cast<int>(py), ok ? molded(id).c_str() : "ERR");
    if (!ok || id.type != T_INTEGER || id.integer <= 0) return make_none();
    args[1] = id;
    Value row;
    ok = feel_call(fn, args, 2, &row);
    if (view_debug())
        view_trace("[pane-row] id=%lld ok=%d text=%s\n", static_cast<long long>(id.integer), ok ? 1 : 0,
                   ok ? face_text(face_get(row, "text")).c_str() : "");
    if (!ok || row.type != T_OBJECT) return make_none();
    return descend(row, px, py, depth);
}

bool keycode_matches(const Value& code, const Value& key) {
    if (code.type == T_CHAR || is_any_word(code.type)) return value_equal(code, key);
    if (code.type == T_BLOCK) {
        for (int32_t i = code.index; i < code.series->tail; i++)
            if (value_equal(cell_at(code.series, i)[0], key)) return true;
    }
    return false;
}

}  // namespace

int rate_interval(const Value& face) {
    Value rate = face_get(face, "rate");
    switch (rate.type) {
        case T_INTEGER:
            if (rate.integer <= 0) return 50;
            return rate.integer >= 1000 ? 1 : static_cast<int>(1000 / rate.integer);
        case T_DECIMAL: {
            if (!(rate.decimal > 0)) return 50;   // NaN counts as no positive rate
            int ms = clamp_ms(1000.0 / rate.decimal);
            return ms < 1 ? 1 : ms;
        }
        case T_TIME: {
            double ms = static_cast<double>(rate.time.seconds) * 1000.0 + rate.time.nanos / 1000000;
            return ms <= 0 ? 50 : clamp_ms(ms);
        }
        default:
            return 0;
    }
}

int tree_interval(const Value& face, int depth) {
    if (face.type != T_OBJECT || depth >= TREE_DEPTH) return 0;
    int best = rate_interval(face);
    for_each_child(face, [&](const Value& child) {
        int ms = tree_interval(child, depth + 1);
        if (ms != 0 && (best == 0 || ms < best)) best = ms;
    });
    return best;
}

void timer_dispatch(const Value& face, int depth) {
    if (face.type != T_OBJECT || depth >= TREE_DEPTH) return;
    int ms = rate_interval(face);
    if (ms != 0) {
        Value event = make_event("time", 0, 0, make_none(), face, face, Modifiers{});
        if (view_debug()) {
            Value feel = face_get(face, "feel");
            Value fn = feel.type == T_OBJECT ? face_get(feel, "engage") : make_none();
            view_trace("[time] depth=%d rate=%d feel=%s\n", depth, ms, type_name(fn.type));
        }
        engage(face, "time", event);
    }
    for_each_child(face, [&](const Value& child) { timer_dispatch(child, depth + 1); });
}

Value hit_test(const Value& face, int64_t& px, int64_t& py, int depth) {
    if (face.type != T_OBJECT || depth >= HIT_DEPTH) return make_none();
    Value pane = face_get(face, "pane");
    switch (pane.type) {
        case T_BLOCK:
            // The topmost child (the last one drawn) wins.
            for (int32_t i = pane.series->tail - 1; i >= pane.index; i--) {
                Value child = cell_at(pane.series, i)[0];
                if (child.type == T_OBJECT && contains(child, px, py)) return descend(child, px, py, depth);
            }
            return make_none();
        case T_OBJECT:
            if (face_get(pane, "offset").type == T_PAIR && contains(pane, px, py))
                return descend(pane, px, py, depth);
            return make_none();
        case T_FUNCTION:
        case T_NATIVE:
            return hit_iterated(face, pane, px, py, depth);
        default:
            return make_none();
    }
}

Value keycode_search(const Value& face, const Value& key, int depth) {
    if (face.type != T_OBJECT || depth >= TREE_DEPTH) return make_none();
    if (keycode_matches(face_get(face, "keycode"), key)) return face;
    Value found = make_none();
    for_each_child(face, [&](const Value& child) {
        if (found.type == T_NONE) found = keycode_search(child, key, depth + 1);
    });
    return found;
}

Value key_value(unsigned code, bool control) {
    switch (code) {
        case KEY_BACKSPACE: case KEY_TAB: case KEY_ENTER: case KEY_ESCAPE:
            return make_char(static_cast<uint8_t>(code));
        case KEY_PAGE_UP: return make_word(T_WORD, "page-up");
        case KEY_PAGE_DOWN: return make_word(T_WORD, "page-down");
        case KEY_END: return make_word(T_WORD, "end");
        case KEY_HOME: return make_word(T_WORD, "home");
        case KEY_LEFT: return make_word(T_WORD, "left");
        case KEY_UP: return make_word(T_WORD, "up");
        case KEY_RIGHT: return make_word(T_WORD, "right");
        case KEY_DOWN: return make_word(T_WORD, "down");
        case KEY_INSERT: return make_word(T_WORD, "insert");
        case KEY_DELETE: return make_word(T_WORD, "delete");
        default: break;
    }
    if (code >= KEY_A && code <= KEY_Z) return control ? make_char(static_cast<uint8_t>(code - 64)) : make_none();
    if (code >= KEY_F1 && code <= KEY_F12) {
        char name[8];
        std::snprintf(name, sizeof name, "f%d", static_cast<int>(code - KEY_F1 + 1));
        return make_word(T_WORD, name);
    }
    return make_none();
}

unsigned key_code_from_fltk(int k) {
    switch (k) {
        case FL_BackSpace: return KEY_BACKSPACE;
        case FL_Tab: return KEY_TAB;
        case FL_Enter: case FL_KP_Enter: return KEY_ENTER;
        case FL_Escape: return KEY_ESCAPE;
        case FL_Page_Up: return KEY_PAGE_UP;
        case FL_Page_Down: return KEY_PAGE_DOWN;
        case FL_End: return KEY_END;
        case FL_Home: return KEY_HOME;
        case FL_Left: return KEY_LEFT;
        case FL_Up: return KEY_UP;
        case FL_Right: return KEY_RIGHT;
        case FL_Down: return KEY_DOWN;
        case FL_Insert: return KEY_INSERT;
        case FL_Delete: return KEY_DELETE;
        default: break;
    }
    if (k >= 'a' && k <= 'z') return static_cast<unsigned>(k - 'a' + KEY_A);
    if (k >= 'A' && k <= 'Z') return static_cast<unsigned>(k);
    // Digits and the space bar keep their codes for the trace; the key
    // table gives them no key event.
    if ((k >= '0' && k <= '9') || k == ' ') return static_cast<unsigned>(k);
    if (k > FL_F && k <= FL_F + 12) return static_cast<unsigned>(KEY_F1 + (k - FL_F - 1));
    return KEY_NONE;
}

}  // namespace vanto::view
