// The window list without a display: which widget each face becomes, the
// sizes and titles windows and controls get, how show, unview and a changed
// screen pane create and destroy windows, and what sync copies back, all
// through a fake toolkit that records what the window system is asked.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/eval.h"
#include "core/native.h"
#include "core/series.h"
#include "core/services.h"
#include "core/symbol.h"
#include "view/window_list.h"

using namespace vanto;
using namespace vanto::view;

namespace {

Value run(const std::string& source) { return do_block(load_text(source.c_str())); }

// ---- the fake toolkit ------------------------------------------------------

struct FakeWidget {
    bool window = false;
    bool destroyed = false;
    int kind = -1;
    int x = 0, y = 0, w = 0, h = 0;
    std::string text;
    bool checked = false;
    int redraws = 0;
    bool focused = false;
};

std::deque<FakeWidget> g_widgets;  // stable addresses: they are the handles
int g_timer_ms = -1;
FileRequest g_request;             // what the last file chooser was asked
std::vector<std::string> g_answer; // what it answers; empty: cancelled
int g_alert_depth_seen = -1;

FakeWidget& fake(NativeHandle h) { return *static_cast<FakeWidget*>(h); }

// Windows other tests left open hold handles of other fakes.
bool ours(NativeHandle h) {
    for (FakeWidget& w : g_widgets)
        if (&w == h) return true;
    return false;
}

NativeHandle new_widget(FakeWidget w) {
    g_widgets.push_back(w);
    return &g_widgets.back();
}

const ViewToolkit FAKE = {
    /*available*/ [] { return true; },
    /*create_window*/
    [](WindowEntry*, int x, int y, int w, int h, const char* title) {
        FakeWidget f;
        f.window = true;
        f.x = x, f.y = y, f.w = w, f.h = h, f.text = title;
        return new_widget(f);
    },
    /*destroy_window*/ [](NativeHandle h) { if (ours(h)) fake(h).destroyed = true; },
    /*set_title*/ [](NativeHandle h, const char* t) { fake(h).text = t; },
    /*client_size*/ [](NativeHandle h, int* w, int* hh) { *w = fake(h).w, *hh = fake(h).h; },
    /*resize_window*/ [](NativeHandle h, int w, int hh) { fake(h).w = w, fake(h).h = hh; },
    /*set_timer*/ [](WindowEntry*, int ms) { g_timer_ms = ms; },
    /*create_control*/
    [](WindowEntry*, ControlEntry* c, int x, int y, int w, int h, const char* text) {
        FakeWidget f;
        f.kind = c->kind;
        f.x = x, f.y = y, f.w = w, f.h = h, f.text = text;
        return new_widget(f);
    },
    /*destroy_control*/ [](NativeHandle h) { if (ours(h)) fake(h).destroyed = true; },
    /*move_control*/ [](NativeHandle h, int x, int y, int w, int hh) { fake(h).x = x, fake(h).y = y, fake(h).w = w, fake(h).h = hh; },
    /*set_control_text*/ [](NativeHandle h, const char* t) { fake(h).text = t; },
    /*control_text*/ [](NativeHandle h) { return fake(h).text; },
    /*set_checked*/ [](NativeHandle h, bool on) { fake(h).checked = on; },
    /*checked*/ [](NativeHandle h) { return fake(h).checked; },
    /*redraw*/ [](NativeHandle h) { fake(h).redraws++; },
    /*focus_control*/ [](NativeHandle h) { fake(h).focused = true; },
    /*focused*/ []() -> NativeHandle { return nullptr; },
    /*pump*/ [] {},
    /*wait*/ [](double) {},
    /*screen_size*/ [](int* w, int* h) { *w = 800, *h = 600; return true; },
    /*alert*/ [](const char*) { g_alert_depth_seen = alert_depth; },
    /*choose_files*/
    [](const FileRequest& r, std::vector<std::string>& chosen) {
        g_request = r;
        chosen = g_answer;
        return !chosen.empty();
    },
};

Value call_native(const char* name, std::vector<Value> slots) {
    NativeHandler handler = native_handler(native_row_index(name));
    EXPECT_NE(handler, nullptr) << name;
    Value result = make_none();
    if (handler) handler(&result, slots.data(), static_cast<int>(slots.size()));
    return result;
}

Value screen() { return run("system/view/screen-face"); }

// Each test gets a screen face of its own and a fake toolkit; windows left
// by earlier tests are closed first.  The global `system` is put back
// afterwards.
class ViewWindows : public ::testing::Test {
protected:
    void SetUp() override {
        saved_toolkit_ = set_toolkit(&FAKE);
        for (WindowEntry* w = window_list(); w; w = w->next) destroy_entry_window(w);
        g_widgets.clear();
        g_timer_ms = -1;
        saved_system() = *context_find(g_global, intern("system"));
        run("system: make object! [view: make object! ["
            "  screen-face: make object! [pane: copy [] focal-face: none size: 0x0]"
            "  focal-face: none]]");
    }
    void TearDown() override {
        for (WindowEntry* w = window_list(); w; w = w->next) destroy_entry_window(w);
        set_toolkit(saved_toolkit_);
        context_set(g_global, intern("system"), saved_system());
    }

    // Puts the face into the screen pane and shows it.
    WindowEntry* open(const Value& face) {
        run("append system/view/screen-face/pane none");
        Value pane = face_get(screen(), "pane");
        series_cells(pane.series)[pane.series->tail - 1] = face;
        return show_one_window(face);
    }

    static std::vector<FakeWidget*> controls_of(WindowEntry* w) {
        std::vector<FakeWidget*> out;
        for (ControlEntry* c = w->controls; c; c = c->next) out.push_back(c->control ? &fake(c->control) : nullptr);
        return out;
    }

private:
    const ViewToolkit* saved_toolkit_ = nullptr;
    static Value& saved_system() {
        static Value v;  // static: the collector sees it
        return v;
    }
};

// ---- control kinds -----------------------------------------------------------

TEST_F(ViewWindows, ControlKindFollowsStyleEffectAndFeel) {
    run("ctx-text: make object! [edit: make object! [detect: none]]");
    struct Case {
        const char* face;
        int kind;
    } cases[] = {
        {"[style: 'button]", KIND_BUTTON},     {"[style: 'BTN-Enter]", KIND_BUTTON},
        {"[style: 'btn-help]", KIND_BUTTON},   {"[style: 'field]", KIND_FIELD},
        {"[style: 'area]", KIND_AREA},         {"[style: 'check-mark]", KIND_CHECK},
        {"[style: 'tog]", KIND_CHECK},         {"[style: 'rotary]", KIND_RADIO},
        {"[style: 'radio-line]", KIND_RADIO},  {"[style: 'scroller]", KIND_SLIDER},
        {"[style: 'progress]", KIND_PROGRESS}, {"[style: 'text]", KIND_CANVAS},
        {"[style: \"button\"]", KIND_CANVAS},  {"[]", KIND_CANVAS},
        // A text face drawn by the script (an effect, or a feel of its own)
        // is a canvas; the standard edit feel keeps the native editor.
        {"[style: 'field effect: [gradient]]", KIND_CANVAS},
        {"[style: 'field effect: none]", KIND_FIELD},
        {"[style: 'area feel: make object! [detect: none]]", KIND_CANVAS},
        {"[style: 'field feel: ctx-text/edit]", KIND_FIELD},
        {"[style: 'field feel: none]", KIND_FIELD},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_control_kind(run(std::string("make object! ") + c.face)), c.kind) << c.face;
    // Without ctx-text there is nothing to compare with: an editor it stays.
    run("unset 'ctx-text");
    EXPECT_EQ(choose_control_kind(run("make object! [style: 'area feel: make object! []]")), KIND_AREA);
}

// ---- windows -------------------------------------------------------------------

TEST_F(ViewWindows, WindowSizePositionAndTitle) {
    struct Case {
        const char* face;
        int x, y, w, h;
        std::string title;
    } cases[] = {
        {"[text: \"demo\" offset: 10x20 size: 300x200]", 10, 20, 300, 200, "VANTO - demo"},
        {"[text: \"\" size: 5x5]", 60, 60, 20, 20, "VANTO"},
        {"[text: none offset: \"x\" size: [1 2]]", 60, 60, 400, 300, "VANTO"},
        {"[text: 42 size: 100x-4]", 60, 60, 100, 20, "VANTO - 42"},
    };
    for (const Case& c : cases) {
        WindowEntry* w = open(run(std::string("make object! ") + c.face));
        ASSERT_NE(w->window, nullptr) << c.face;
        FakeWidget& win = fake(w->window);
        EXPECT_EQ(win.x, c.x) << c.face;
        EXPECT_EQ(win.y, c.y) << c.face;
        EXPECT_EQ(win.w, c.w) << c.face;
        EXPECT_EQ(win.h, c.h) << c.face;
        EXPECT_EQ(win.text, c.title) << c.face;
    }
    WindowEntry* w = open(run("make object! [text: head insert/dup copy \"\" \"x\" 600]"));
    EXPECT_EQ(fake(w->window).text, "VANTO - " + std::string(503, 'x'));
}

TEST_F(ViewWindows, ControlsAreBuiltFromThePaneAndClampedToTheWindow) {
    Value win = run(
        "make object! [size: 200x100 pane: next reduce ["
        "  make object! [text: \"skipped: before the pane's index\"]"
        "  make object! [style: 'button text: \"Go\" offset: 5x6 size: 50x20]"
        "  42"
        "  make object! [text: \"big\" offset: 10x10 size: 500x400]"
        "  make object! [style: 'check text: \"c\" size: 0x0 data: true]"
        "  make object! [style: 'radio offset: \"x\" state: [] data: false]"
        "  make object! [style: 'field text: 3.5 pane: [1 x]]]]");
    WindowEntry* w = open(win);
    std::vector<FakeWidget*> c = controls_of(w);
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[0]->kind, KIND_BUTTON);
    EXPECT_EQ(c[0]->text, "Go");
    EXPECT_EQ(c[0]->x, 5);
    EXPECT_EQ(c[0]->w, 50);
    // Larger than the window: cut to it when built.
    EXPECT_EQ(c[1]->w, 200);
    EXPECT_EQ(c[1]->h, 100);
    EXPECT_EQ(c[1]->text, "");  // canvases get no text
    // At least 2x2; checked from data or state.
    EXPECT_EQ(c[2]->w, 2);
    EXPECT_EQ(c[2]->h, 2);
    EXPECT_TRUE(c[2]->checked);
    EXPECT_TRUE(c[3]->checked);  // state: [] is truthy
    EXPECT_EQ(c[3]->x, 0);
    EXPECT_EQ(c[3]->w, 100);
    EXPECT_EQ(c[3]->h, 24);
    EXPECT_EQ(c[4]->text, "3.5");

    // Reposition gives the full size back.
    reposition_controls(w);
    EXPECT_EQ(c[1]->w, 500);
    EXPECT_EQ(c[1]->h, 400);
}

TEST_F(ViewWindows, ParentFaceIsSetThroughTheTreeToDepthNine) {
    run("deep: make object! [pane: none]  f: deep "
        "loop 12 [f/pane: reduce [make object! [pane: none]]  f: first f/pane]");
    run("win: make object! [size: 100x100 pane: reduce [deep]]");
    open(run("win"));
    EXPECT_TRUE(is_truthy(run("same? deep/parent-face win")));
    // Depths 0 to 8 below the window get a parent; the tenth face does not.
    EXPECT_TRUE(is_truthy(run("f: deep loop 8 [f: first f/pane]  object? f/parent-face")));
    EXPECT_FALSE(is_truthy(run("f: deep loop 9 [f: first f/pane]  find words-of f 'parent-face")));
}

TEST_F(ViewWindows, TimerIsTheSmallestRateOfTheTreeClamped) {
    struct Case {
        const char* face;
        int ms;
    } cases[] = {
        {"[rate: none]", 0},
        {"[rate: 4 pane: reduce [make object! [rate: 10]]]", 100},
        {"[rate: 1000]", 10},       // 1 ms, raised to the 10 ms floor
        {"[rate: 0:02:00]", 60000}, // two minutes, lowered to one
    };
    for (const Case& c : cases) {
        WindowEntry* w = open(run(std::string("make object! ") + c.face));
        EXPECT_EQ(g_timer_ms, c.ms) << c.face;
        EXPECT_EQ(w->timer_ms, c.ms) << c.face;
    }
}

TEST_F(ViewWindows, LeavingTheScreenPaneDestroysTheWindowButKeepsTheEntry) {
    Value a = run("a: make object! [text: \"a\"]");
    Value b = run("b: make object! [text: \"b\"]");
    WindowEntry* wa = open(a);
    WindowEntry* wb = open(b);
    NativeHandle first_a = wa->window;
    EXPECT_TRUE(view_running);

    run("remove find/only system/view/screen-face/pane a");  // objects compare by identity here
    show_screen_face();
    EXPECT_EQ(wa->window, nullptr);
    EXPECT_TRUE(fake(first_a).destroyed);
    EXPECT_NE(wb->window, nullptr);
    EXPECT_TRUE(view_running);

    // Shown again: a new window in the same entry.
    EXPECT_EQ(open(a), wa);
    EXPECT_NE(wa->window, nullptr);
    EXPECT_NE(wa->window, first_a);

    run("clear system/view/screen-face/pane");
    show_screen_face();
    EXPECT_FALSE(any_window_open());
    EXPECT_FALSE(view_running);
}

TEST_F(ViewWindows, Unview) {
    Value a = run("a: make object! [text: \"a\"]");
    Value b = run("b: make object! [text: \"b\"]");
    WindowEntry* wa = open(a);

    // No argument, one window: it stays.
    call_native("unview", {make_none(), make_none(), make_none()});
    EXPECT_NE(wa->window, nullptr);
    EXPECT_EQ(run("length? system/view/screen-face/pane").integer, 1);

    // No argument, two windows: the newest goes.
    WindowEntry* wb = open(b);
    call_native("unview", {make_none(), make_none(), make_none()});
    EXPECT_EQ(wb->window, nullptr);
    EXPECT_NE(wa->window, nullptr);

    // A target face: that one goes, whatever its place.
    open(b);
    call_native("unview", {make_none(), make_logic(true), a});
    EXPECT_EQ(wa->window, nullptr);
    EXPECT_NE(wb->window, nullptr);
    EXPECT_TRUE(is_truthy(run("same? b first system/view/screen-face/pane")));

    // /all: the pane is emptied and every window closed.
    open(a);
    call_native("unview", {make_logic(true), make_none(), make_none()});
    EXPECT_EQ(run("length? system/view/screen-face/pane").integer, 0);
    EXPECT_FALSE(any_window_open());
    EXPECT_FALSE(view_running);
}

TEST_F(ViewWindows, ShowOfAChildUpdatesItsWidgetAndFocusesTheFocalField) {
    run("fld: make object! [style: 'field text: \"one\"]  cv: make object! [text: \"canvas\"]"
        "inner: make object! [text: \"nested\"]  cv/pane: reduce [inner]");
    WindowEntry* w = open(run("make object! [pane: reduce [fld cv]]"));
    std::vector<FakeWidget*> c = controls_of(w);
    ASSERT_EQ(c.size(), 2u);

    run("fld/text: \"two\"  cv/text: \"changed\"");
    call_native("show", {run("fld")});
    call_native("show", {run("cv")});
    EXPECT_EQ(c[0]->text, "two");
    EXPECT_EQ(c[1]->text, "");  // a canvas has no widget text; it is repainted
    EXPECT_GT(c[1]->redraws, 0);
    EXPECT_FALSE(c[0]->focused);

    run("system/view/focal-face: fld");
    call_native("show", {run("fld")});
    EXPECT_TRUE(c[0]->focused);

    // A face below a canvas has no widget: nothing happens.
    Value inner = run("inner");
    Value shown = call_native("show", {inner});
    EXPECT_EQ(shown.context, inner.context);

    // Showing the window face rebuilds: the old widgets go.
    run("append w-pane: get in first system/view/screen-face/pane 'pane make object! [style: 'button]");
    call_native("show", {run("first system/view/screen-face/pane")});
    EXPECT_TRUE(c[0]->destroyed);
    EXPECT_EQ(controls_of(w).size(), 3u);
}

TEST_F(ViewWindows, SyncCopiesEditorTextAndCheckStateToTheFaces) {
    run("fld: make object! [style: 'field text: \"a\"]  chk: make object! [style: 'check]"
        "cv: make object! [text: \"canvas\" data: 7]");
    WindowEntry* w = open(run("make object! [pane: reduce [fld chk cv]]"));
    std::vector<FakeWidget*> c = controls_of(w);
    c[0]->text = "typed";
    c[1]->checked = true;
    c[2]->text = "ignored";
    sync_controls(w->controls);
    EXPECT_EQ(face_text(run("fld/text")), "typed");
    EXPECT_TRUE(is_truthy(run("chk/data = true")));
    EXPECT_EQ(face_text(run("cv/text")), "canvas");
    EXPECT_EQ(run("cv/data").integer, 7);
    // A new string each time: the old text value is not changed under a
    // script that kept it.
    run("kept: fld/text");
    c[0]->text = "again";
    sync_controls(w->controls);
    EXPECT_EQ(face_text(run("kept")), "typed");
    // Long texts come back whole.
    c[0]->text = std::string(5000, 'y') + "end";
    sync_controls(w->controls);
    EXPECT_EQ(face_text(run("fld/text")), std::string(5000, 'y') + "end");
}

TEST_F(ViewWindows, ClosedWindowsAreNotFoundByTheirOldWidgets) {
    WindowEntry* w = open(run("make object! [pane: reduce [make object! [style: 'button]]]"));
    NativeHandle win = w->window;
    NativeHandle button = w->controls->control;
    EXPECT_EQ(window_of(button), w);
    EXPECT_EQ(control_of(button), w->controls);
    destroy_entry_window(w);
    EXPECT_EQ(window_of(win), nullptr);
    EXPECT_EQ(window_of(button), nullptr);
    EXPECT_EQ(control_of(button), nullptr);
}

// ---- face fields -----------------------------------------------------------------

TEST_F(ViewWindows, FaceTextAndFont) {
    EXPECT_EQ(face_text(make_none()), "");
    EXPECT_EQ(face_text(run("next \"abc\"")), "bc");
    EXPECT_EQ(face_text(run("%a/b.txt")), "a/b.txt");
    EXPECT_EQ(face_text(run("[1 2]")), "1 2");
    EXPECT_EQ(face_text(run("head insert/dup copy [] 123456789 100")).size(), 511u);

    FaceFont d = face_font(run("make object! []"));
    EXPECT_STREQ(d.name, "Arial");
    EXPECT_EQ(d.size, 12);
    EXPECT_FALSE(d.bold || d.italic || d.underline);
    FaceFont f = face_font(run("make object! [font: make object! [name: \"Courier New\" size: 2 style: [bold underline]]]"));
    EXPECT_STREQ(f.name, "Courier New");
    EXPECT_EQ(f.size, 6);
    EXPECT_TRUE(f.bold && f.underline && !f.italic);
    FaceFont g = face_font(run("make object! [font: make object! [name: head insert/dup copy \"\" \"n\" 300 style: 'italic]]"));
    EXPECT_EQ(std::string(g.name).size(), 127u);
    EXPECT_TRUE(g.italic);
}

TEST_F(ViewWindows, ResizeOption) {
    struct Case {
        const char* options;
        bool allowed;
    } cases[] = {
        {"'resize", true}, {"[resize]", true}, {"['resize]", true}, {"[min-size 10x10 resize]", true},
        {"none", false},   {"[]", false},      {"\"resize\"", false}, {"to lit-word! 'resize", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(face_allows_resize(run(std::string("make object! [options: ") + c.options + "]")), c.allowed)
            << c.options;
}

TEST_F(ViewWindows, InitViewSystemAddsOnlyMissingFields) {
    run("system/view: make object! [screen-size: 10x10]");
    call_native("init-view-system", {});
    EXPECT_EQ(run("system/view/screen-size").pair.x, 10);
    EXPECT_EQ(run("system/view/screen-offset").pair.x, 0);
    EXPECT_EQ(run("system/view/screen-gob").type, T_NONE);
    run("system/view: 5");
    call_native("init-view-system", {});
    EXPECT_EQ(run("system/view/screen-size").pair.x, 1024);
}

// ---- dialogs ------------------------------------------------------------------

TEST_F(ViewWindows, AlertRaisesTheAlertDepthWhileItIsOpen) {
    call_native("alert", {make_string("hi")});
    EXPECT_EQ(g_alert_depth_seen, 1);
    EXPECT_EQ(alert_depth, 0);
}

TEST_F(ViewWindows, LocalRequestFileReadsAndWritesItsParameterBlock) {
    run("parms: reduce [\"Open it\" \"Open\" %/tmp/start [%a.txt] [\"Text\" \"Pictures\" \"extra\"]"
        "  [\"*.txt\" \"*.png;*.jpg\"] none none]");
    g_answer = {"/data/x/one.txt", "/data/x/two.txt"};
    EXPECT_TRUE(is_truthy(call_native("local-request-file", {run("parms")})));
    EXPECT_EQ(g_request.title, "Open it");
    EXPECT_EQ(g_request.directory, "/tmp/start");
    EXPECT_EQ(g_request.file, "a.txt");
    ASSERT_EQ(g_request.filters.size(), 2u);  // the shorter of the two blocks
    EXPECT_EQ(g_request.filters[1].first, "Pictures");
    EXPECT_EQ(g_request.filters[1].second, "*.png;*.jpg");
    EXPECT_TRUE(g_request.multiple);
    EXPECT_FALSE(g_request.save);
    EXPECT_EQ(face_text(mold_value(run("parms/3"))), "%/data/x");
    EXPECT_EQ(face_text(mold_value(run("parms/4"))), "[%/data/x/one.txt %/data/x/two.txt]");

    // Cancelled: false, the block unchanged.
    g_answer.clear();
    EXPECT_FALSE(is_truthy(call_native("local-request-file", {run("parms")})));
    EXPECT_EQ(face_text(mold_value(run("parms/3"))), "%/data/x");

    // Without filters the chooser offers every file; only and save are read.
    run("parms: reduce [42 \"b\" %. [] [] [] true true]");
    g_answer = {"/f"};
    EXPECT_TRUE(is_truthy(call_native("local-request-file", {run("parms")})));
    EXPECT_EQ(g_request.title, "42");
    ASSERT_EQ(g_request.filters.size(), 1u);
    EXPECT_EQ(g_request.filters[0].second, "*.*");
    EXPECT_FALSE(g_request.multiple);
    EXPECT_TRUE(g_request.save);
    EXPECT_EQ(face_text(mold_value(run("parms/3"))), "%/");
}

TEST_F(ViewWindows, LocalRequestFileStopsAddingFiltersPastTheOldBufferSize) {
    // 60 filters of 70 bytes each (31 + " (" + 17 + ")" NUL 17 NUL): a
    // filter was added while the list was at most 3839 bytes long.
    run("names: copy [] patterns: copy []"
        "repeat i 60 [append names head insert/dup copy \"n\" \"x\" 30"
        "  append patterns head insert/dup copy \"*.\" \"p\" 15]"
        "parms: reduce [\"t\" \"b\" %. [] names patterns none none]");
    g_answer = {"/f"};
    call_native("local-request-file", {run("parms")});
    EXPECT_EQ(g_request.filters.size(), 55u);
}

TEST_F(ViewWindows, RequestFileBuildsItsParameters) {
    Value none = make_none(), yes = make_logic(true);
    // Slots: /title title-line /file name /filter filt /keep /only /path /save
    g_answer = {"/home/u/a.txt", "/home/u/b.txt"};
    Value all = call_native("request-file", {yes, make_string("Pick"), yes, run("%start.txt"), yes,
                                             run("[\"*.vt\" \"*.txt\"]"), none, none, none, none});
    EXPECT_EQ(g_request.title, "Pick");
    EXPECT_EQ(g_request.file, "start.txt");
    ASSERT_EQ(g_request.filters.size(), 1u);  // only the first pattern of a block
    EXPECT_EQ(g_request.filters[0].first, "All Files");
    EXPECT_EQ(g_request.filters[0].second, "*.vt");
    EXPECT_TRUE(g_request.multiple);
    EXPECT_EQ(face_text(mold_value(all)), "[%/home/u/a.txt %/home/u/b.txt]");

    Value one = call_native("request-file", {none, none, none, none, none, none, none, yes, none, yes});
    EXPECT_EQ(g_request.title, "Select a File:");
    EXPECT_EQ(g_request.filters[0].second, "*.*");
    EXPECT_FALSE(g_request.multiple);
    EXPECT_TRUE(g_request.save);
    EXPECT_EQ(face_text(mold_value(one)), "%/home/u/a.txt");

    g_answer.clear();
    EXPECT_EQ(call_native("request-file", {none, none, none, none, none, none, none, yes, none, none}).type, T_NONE);
}

}  // namespace
