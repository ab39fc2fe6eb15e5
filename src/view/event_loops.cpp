// The event loops: one pump pass, a timed pump, the loop until every window
// is closed, the modal wait for a pop-up, and the natives `wait` and
// `do-events` built on them.
//
// They reach the window system only through the toolkit table, so without a
// display they still keep their timing (a timed wait sleeps) and end at
// once where they would wait for windows.
#include <chrono>
#include <cmath>
#include <thread>

#include "core/context.h"
#include "core/native.h"
#include "core/series.h"
#include "core/symbol.h"
#include "view/event_dispatch.h"

namespace vanto::view {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for window events for at most ms milliseconds; without a display,
// where nothing can arrive, sleeps instead of spinning.
void wait_a_while(int64_t ms) {
    if (ms <= 0) return;
    if (toolkit().available())
        toolkit().wait(static_cast<double>(ms) / 1000.0);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool in_screen_pane(const Value& face) {
    Value pane = face_get(screen_face(), "pane");
    if (pane.type != T_BLOCK) return false;
    for (int32_t i = pane.index; i < pane.series->tail; i++) {
        const Value& v = cell_at(pane.series, i)[0];
        if (v.type == T_OBJECT && v.context == face.context) return true;
    }
    return false;
}

// A face is a pop-up when its feel carries a pop-detect field (whatever it
// holds): that is how the script library marks the feels it gives pop-ups.
bool is_popup(const Value& face) {
    Value feel = face_get(face, "feel");
    return feel.type == T_OBJECT && context_find(feel.context, intern("pop-detect")) != nullptr;
}

}  // namespace

void pump_events() { toolkit().pump(); }

void pump_for(int64_t ms) {
    if (ms <= 0) {
        pump_events();
        return;
    }
    const Clock::time_point start = Clock::now();
    for (;;) {
        int64_t elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (elapsed >= ms) break;
        pump_events();
        // Waiting on the toolkit rather than sleeping blindly answers input
        // as it arrives; the 10 ms step keeps the loop's timing.
        int64_t left = ms - elapsed;
        wait_a_while(left < 10 ? left : 10);
    }
}

void pump_until_closed() {
    if (!any_window_open()) {
        view_running = false;
        return;
    }
    view_running = true;
    for (;;) {
        pump_events();
        if (!view_running) break;
        if (!any_window_open()) break;
        // Bounded, so a flag cleared without any event still ends the loop.
        wait_a_while(500);
    }
    view_running = false;
}

bool modal_wait() {
    Value pane = face_get(screen_face(), "pane");
    if (pane.type != T_BLOCK) return false;
    Value popup = make_none();
    for (int32_t i = pane.series->tail - 1; i >= pane.index; i--) {
        const Value& v = cell_at(pane.series, i)[0];
        if (v.type == T_OBJECT && is_popup(v)) {
            popup = v;
            break;
        }
    }
    if (popup.type == T_NONE) {
        if (pane.series->tail - pane.index < 2) return false;
        popup = cell_at(pane.series, pane.series->tail - 1)[0];
        if (popup.type != T_OBJECT) return false;
    }
    while (any_window_open() && in_screen_pane(popup)) pump_for(10);
    return true;
}

void run_do_events() {
    view_running = true;
    // Ends when no window is left as well: blocking with nothing that could
    // ever clear the flag would hang the script.
    while (view_running && any_window_open()) {
        toolkit().wait(0.5);
    }
}

namespace {

constexpr int64_t MAX_WAIT_MS = INT64_C(1) << 53;

int64_t ms_of_seconds(double seconds) {
    double ms = std::floor(seconds * 1000.0);
    return ms >= static_cast<double>(MAX_WAIT_MS) ? MAX_WAIT_MS : static_cast<int64_t>(ms);
}

bool is_port(const Value& v) {
    if (v.type != T_OBJECT) return false;
    Value* flag = context_find(v.context, intern("__port"));
    return flag && flag->type == T_LOGIC && flag->logic;
}

void native_wait(Value* result, Value* args, int) {
    const Value& v = args[0];
    *result = make_none();
    switch (v.type) {
        case T_NONE:
        case T_UNSET:
            pump_events();
            return;
        case T_INTEGER:
            if (v.integer > 0) pump_for(v.integer > MAX_WAIT_MS / 1000 ? MAX_WAIT_MS : v.integer * 1000);
            return;
        case T_DECIMAL:
            if (v.decimal > 0) pump_for(ms_of_seconds(v.decimal));
            return;
        case T_TIME: {
            double ms = static_cast<double>(v.time.seconds) * 1000.0 + v.time.nanos / 1000000;
            if (ms > 0) pump_for(ms >= static_cast<double>(MAX_WAIT_MS) ? MAX_WAIT_MS : static_cast<int64_t>(ms));
            return;
        }
        case T_BLOCK:
            if (v.index >= v.series->tail && !modal_wait()) pump_until_closed();
            return;
        case T_OBJECT:
            if (is_port(v)) {
                Value* state = context_find(v.context, intern("state"));
                if (state && state->type == T_INTEGER && state->integer > 0) pump_for(state->integer);
            }
            return;
        default:
            return;
    }
}

void native_do_events(Value* result, Value*, int) {
    run_do_events();
    *result = make_none();
}

}  // namespace

}  // namespace vanto::view

namespace vanto {

// The text-metric natives live in text_metrics.cpp.
namespace view {
void register_text_metric_natives();
}

void register_view_event_natives() {
    static const NativeBinding table[] = {
        {"wait", view::native_wait},
        {"do-events", view::native_do_events},
    };
    register_natives(table);
    view::register_text_metric_natives();
}

}  // namespace vanto
