// Event dispatch without a display: the face-tree walks (rate intervals,
// hit testing, keycode search, the key table) on faces made by script code,
// and the dispatch entry points driven through a fake toolkit that records
// what the view system asks of the window system.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>

#include "core/context.h"
#include "core/error.h"
#include "core/eval.h"
#include "core/services.h"
#include "core/symbol.h"
#include "view/event_dispatch.h"

#include <FL/Enumerations.H>

using namespace vanto;
using namespace vanto::view;

namespace {

// Evaluates script text; an error fails the test with its id instead of
// escaping as an unknown exception.
Value run(const std::string& source) {
    try {
        return do_block(load_text(source.c_str()));
    } catch (const ScriptError& e) {
        ADD_FAILURE() << "script error " << e.id << " " << e.arg1 << " " << e.arg2 << " in: " << source;
        return make_none();
    }
}

std::string text_of(const Value& v) { return face_text(v); }
std::string molded(const Value& v) { return face_text(mold_value(v)); }

// ---- face-tree walks --------------------------------------------------------

TEST(ViewRate, IntervalOfEachRateType) {
    struct Case {
        const char* rate;
        int ms;
    } cases[] = {
        {"10", 100}, {"2", 500}, {"3", 333}, {"2000", 1}, {"0", 50}, {"-4", 50},
        {"4.0", 250}, {"3.0", 333}, {"0.0", 50}, {"-1.5", 50}, {"1e-300", INT_MAX},
        {"0:00:00.25", 250}, {"0:00:02", 2000}, {"0:00:00", 50}, {"-0:00:01", 50},
        {"none", 0}, {"\"10\"", 0}, {"[10]", 0},
    };
    for (const Case& c : cases) {
        Value face = run(std::string("make object! [rate: ") + c.rate + "]");
        EXPECT_EQ(rate_interval(face), c.ms) << c.rate;
    }
    EXPECT_EQ(rate_interval(run("make object! []")), 0);
    EXPECT_EQ(rate_interval(make_integer(10)), 0);
}

TEST(ViewRate, TreeIntervalIsTheSmallestInThePanes) {
    Value face = run(
        "make object! [rate: none pane: reduce ["
        "  make object! [rate: 2]"
        "  make object! [pane: make object! [rate: 10]]"
        "  make object! [rate: none]]]");
    EXPECT_EQ(tree_interval(face), 100);
    // A pane block is read from its index.
    run("tree-skip: make object! [pane: next reduce [make object! [rate: 100] make object! [rate: 4]]]");
    EXPECT_EQ(tree_interval(run("tree-skip")), 250);
    EXPECT_EQ(tree_interval(run("make object! [pane: [1 2 3]]")), 0);
    // A face in its own pane must not send the walk round for ever.
    Value cyclic = run("cyc: make object! [rate: none pane: none] cyc/pane: reduce [cyc] cyc");
    EXPECT_EQ(tree_interval(cyclic), 0);
    run("cyc/rate: 5");
    EXPECT_EQ(tree_interval(cyclic), 200);
}

// Faces of a canvas: two overlapping siblings, one with a child of its own.
const char* HIT_TREE =
    "make object! [text: \"canvas\" offset: 0x0 size: 200x200 pane: reduce ["
    "  make object! [text: \"a\" offset: 10x10 size: 50x50 pane: reduce ["
    "    make object! [text: \"a1\" offset: 5x5 size: 10x10]]]"
    "  make object! [text: \"b\" offset: 40x40 size: 50x50]"
    "  make object! [text: \"nosize\" offset: 0x0]"
    "  42]]";

TEST(ViewHitTest, DeepestTopmostFaceAndLocalPoint) {
    Value canvas = run(HIT_TREE);
    struct Case {
        int64_t x, y;
        const char* face;   // text of the face hit, "" for none
        int64_t lx, ly;     // the point relative to it
    } cases[] = {
        {12, 12, "a", 2, 2},        // inside a, not its child
        {16, 16, "a1", 1, 1},       // inside a's child
        {24, 24, "a1", 9, 9},       // child's last pixel
        {25, 25, "a", 15, 15},      // one past the child
        {45, 45, "b", 5, 5},        // overlap: the later sibling wins
        {59, 59, "b", 19, 19},
        {60, 20, "", 60, 20},       // right edge of a is outside
        {9, 10, "", 9, 10},
        {150, 150, "", 150, 150},   // nothing there
    };
    for (const Case& c : cases) {
        int64_t x = c.x, y = c.y;
        Value hit = hit_test(canvas, x, y);
        if (*c.face) {
            ASSERT_EQ(hit.type, T_OBJECT) << c.x << "x" << c.y;
            EXPECT_EQ(text_of(face_get(hit, "text")), c.face) << c.x << "x" << c.y;
        } else {
            EXPECT_EQ(hit.type, T_NONE) << c.x << "x" << c.y;
        }
        EXPECT_EQ(x, c.lx) << c.x << "x" << c.y;
        EXPECT_EQ(y, c.ly) << c.x << "x" << c.y;
    }
}

TEST(ViewHitTest, PaneObjectsIteratedPanesAndLimits) {
    // A single pane object needs an offset pair to be hit.
    Value single = run("make object! [pane: make object! [text: \"p\" offset: 5x5 size: 10x10]]");
    int64_t x = 7, y = 8;
    EXPECT_EQ(text_of(face_get(hit_test(single, x, y), "text")), "p");
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 3);
    Value no_offset = run("make object! [pane: make object! [text: \"p\" size: 10x10]]");
    x = 1, y = 1;
    EXPECT_EQ(hit_test(no_offset, x, y).type, T_NONE);

    // An iterated pane: given a point it names the row (rows 20 pixels
    // high), given the row number it returns that row's face.
    Value list = run(
        "rows-seen: copy []"
        "rows: reduce [make object! [text: \"row1\" offset: 0x0 size: 100x20]"
        "  make object! [text: \"row2\" offset: 0x20 size: 100x20]"
        "  make object! [text: \"row3\" offset: 0x40 size: 100x20]]"
        "make object! [text: \"list\" size: 100x100 pane: func [face id] ["
        "  either pair? id [1 + to-integer id/y / 20] [append rows-seen id pick rows id]]]");
    x = 30, y = 45;
    Value row = hit_test(list, x, y);
    EXPECT_EQ(text_of(face_get(row, "text")), "row3");
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 5);
    EXPECT_EQ(molded(run("rows-seen")), "[3]");

    // A row function that fails or names no row hits nothing.
    Value failing = run("make object! [size: 10x10 pane: func [face id] [1 / 0]]");
    x = 1, y = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(hit_test(failing, x, y).type, T_NONE);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("** Didu event error: divide-by-zero"), std::string::npos);
    Value zero = run("make object! [size: 10x10 pane: func [face id] [0]]");
    EXPECT_EQ(hit_test(zero, x, y).type, T_NONE);

    // A face that contains itself ends at the depth limit.
    Value cyclic = run("hc: make object! [text: \"hc\" offset: 0x0 size: 10x10 pane: none] hc/pane: reduce [hc] hc");
    x = 1, y = 1;
    EXPECT_EQ(text_of(face_get(hit_test(cyclic, x, y), "text")), "hc");
}

TEST(ViewKeycode, FirstMatchingFaceInPaneOrder) {
    Value win = run(
        "make object! [text: \"win\" pane: reduce ["
        "  make object! [text: \"plain\"]"
        "  make object! [text: \"ctrl-s\" keycode: #\"^S\"]"
        "  make object! [text: \"nested\" pane: reduce [make object! [text: \"f5\" keycode: 'f5]]]"
        "  make object! [text: \"list\" keycode: next [up down left]]"
        "  make object! [text: \"second-f5\" keycode: [f5]]]]");
    struct Case {
        Value key;
        const char* face;
    } cases[] = {
        {make_char(19), "ctrl-s"},
        {make_word(T_WORD, "f5"), "f5"},
        {make_word(T_WORD, "down"), "list"},
        {make_word(T_WORD, "DOWN"), "list"},   // words match without regard to case
        {make_word(T_WORD, "up"), ""},         // before the block's index
        {make_char(13), ""},
        {make_word(T_WORD, "home"), ""},
    };
    for (const Case& c : cases) {
        Value found = keycode_search(win, c.key);
        if (*c.face)
            EXPECT_EQ(text_of(face_get(found, "text")), c.face) << molded(c.key);
        else
            EXPECT_EQ(found.type, T_NONE) << molded(c.key);
    }
    EXPECT_EQ(keycode_search(make_none(), make_char(1)).type, T_NONE);
}

TEST(ViewKeys, KeyTableAndToolkitCodes) {
    struct Case {
        int fl_key;
        bool control;
        const char* value;   // molded key value, "none" for no key event
    } cases[] = {
        {FL_BackSpace, false, "#\"^H\""}, {FL_Tab, true, "#\"^-\""}, {FL_Enter, false, "#\"^M\""},
        {FL_KP_Enter, false, "#\"^M\""}, {FL_Escape, false, "#\"^[\""},
        {FL_Page_Up, false, "page-up"}, {FL_Page_Down, true, "page-down"}, {FL_End, false, "end"},
        {FL_Home, false, "home"}, {FL_Left, false, "left"}, {FL_Up, false, "up"}, {FL_Right, false, "right"},
        {FL_Down, true, "down"}, {FL_Insert, false, "insert"}, {FL_Delete, false, "delete"},
        {'a', false, "none"}, {'a', true, "#\"^A\""}, {'z', true, "#\"^Z\""}, {'A', true, "#\"^A\""},
        {FL_F + 1, false, "f1"}, {FL_F + 12, true, "f12"}, {FL_F + 13, false, "none"},
        {'5', true, "none"}, {' ', false, "none"}, {FL_Shift_L, false, "none"}, {FL_Control_L, true, "none"},
    };
    for (const Case& c : cases) {
        Value v = key_value(key_code_from_fltk(c.fl_key), c.control);
        EXPECT_EQ(molded(v), c.value) << c.fl_key << (c.control ? " with ctrl" : "");
    }
    EXPECT_EQ(key_code_from_fltk(FL_Left), 37u);
    EXPECT_EQ(key_code_from_fltk(FL_F + 5), 116u);
    EXPECT_EQ(key_code_from_fltk('q'), 81u);
}

// ---- dispatch through a fake toolkit ------------------------------------------

// Handles are small numbers that the fake never dereferences.
struct FakeState {
    intptr_t next = 0x100;
    std::map<NativeHandle, std::pair<int, int>> sizes;
    std::map<NativeHandle, std::string> texts;
    std::map<NativeHandle, bool> checks;
    int destroyed_windows = 0;
    int redraws = 0;
    int timer_ms = -1;
    NativeHandle focus = nullptr;
    int pumps = 0;
    std::string on_pump;   // script a pump runs once, as if the user acted
};
FakeState fake;

NativeHandle fake_new() { return reinterpret_cast<NativeHandle>(fake.next++); }

// Starts from the headless table so that calls added to the toolkit later
// have a harmless default here.
ViewToolkit make_fake() {
    ViewToolkit t = headless_toolkit();
    t.available = [] { return true; };
    t.create_window = [](WindowEntry*, int, int, int w, int h, const char*) {
        NativeHandle n = fake_new();
        fake.sizes[n] = {w, h};
        return n;
    };
    t.destroy_window = [](NativeHandle h) { fake.destroyed_windows++, fake.sizes.erase(h); };
    t.set_title = [](NativeHandle, const char*) {};
    t.client_size = [](NativeHandle h, int* w, int* hh) {
        auto it = fake.sizes.find(h);
        *w = it == fake.sizes.end() ? 0 : it->second.first;
        *hh = it == fake.sizes.end() ? 0 : it->second.second;
    };
    t.resize_window = [](NativeHandle h, int w, int hh) { fake.sizes[h] = {w, hh}; };
    t.set_timer = [](WindowEntry*, int ms) { fake.timer_ms = ms; };
    t.create_control = [](WindowEntry*, ControlEntry*, int, int, int, int, const char* text) {
        NativeHandle n = fake_new();
        fake.texts[n] = text;
        return n;
    };
    t.destroy_control = [](NativeHandle) {};
    t.move_control = [](NativeHandle, int, int, int, int) {};
    t.set_control_text = [](NativeHandle h, const char* text) { fake.texts[h] = text; };
    t.control_text = [](NativeHandle h) { return fake.texts[h]; };
    t.set_checked = [](NativeHandle h, bool on) { fake.checks[h] = on; };
    t.checked = [](NativeHandle h) { return fake.checks[h]; };
    t.redraw = [](NativeHandle) { fake.redraws++; };
    t.focus_control = [](NativeHandle h) { fake.focus = h; };
    t.focused = [] { return fake.focus; };
    t.pump = [] {
        fake.pumps++;
        if (!fake.on_pump.empty()) {
            std::string script = fake.on_pump;
            fake.on_pump.clear();
            run(script);
        }
    };
    t.wait = [](double) {};
    return t;
}
const ViewToolkit& fake_toolkit() {
    static const ViewToolkit t = make_fake();
    return t;
}

// Each test gets a fresh screen pane and the fake toolkit; the faces and the
// log live in global words the scripts share.
class ViewDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = set_toolkit(&fake_toolkit());
        fake = FakeState{};
        alert_depth = 0;
        for (WindowEntry* w = window_list(); w; w = w->next) destroy_entry_window(w);
        saved_system() = *context_find(g_global, intern("system"));
        run("system: make object! [view: make object! ["
            "  screen-face: make object! [pane: copy [] focal-face: none size: 0x0]"
            "  focal-face: none]]"
            "log: copy []");
    }
    void TearDown() override {
        for (WindowEntry* w = window_list(); w; w = w->next) destroy_entry_window(w);
        set_toolkit(previous_);
        context_set(g_global, intern("system"), saved_system());
        alert_depth = 0;
    }
    static Value& saved_system() {
        static Value v;   // static data: the collector sees it
        return v;
    }
    // Puts the window face named `word` into the screen pane and shows it.
    WindowEntry* open(const char* word) {
        Value face = run(std::string("append system/view/screen-face/pane ") + word + " " + word);
        WindowEntry* w = show_one_window(face);
        EXPECT_NE(w->window, nullptr);
        return w;
    }
    ControlEntry* control(WindowEntry* w, int n) {
        ControlEntry* c = w->controls;
        while (c && n-- > 0) c = c->next;
        return c;
    }
    std::string log() { return molded(run("log")); }

private:
    const ViewToolkit* previous_ = nullptr;
};

const char* DETECT_WINDOW =
    "win: make object! [text: \"w\" offset: 10x10 size: 300x200 options: none"
    "  feel: make object! [detect: func [face event] ["
    "    append log event/type"
    "    if event/type = 'key [append log event/key]"
    "    if event/type = 'resize [append log event/offset]"
    "    either veto [none] [event]]]"
    "  pane: reduce ["
    "    make object! [text: \"name\" style: 'field offset: 0x0 size: 100x24"
    "      action: [append log 'field-action]]"
    "    make object! [text: \"go\" style: 'button offset: 0x30 size: 60x24 keycode: 'f5"
    "      action: func [face value] [append log 'button-action]]]]"
    "veto: false";

TEST_F(ViewDispatch, CloseWithAndWithoutVeto) {
    run(DETECT_WINDOW);
    run("veto: true");
    WindowEntry* w = open("win");
    EXPECT_FALSE(dispatch_close_request(w));
    EXPECT_NE(w->window, nullptr);
    EXPECT_EQ(molded(run("length? system/view/screen-face/pane")), "1");
    run("veto: false");
    EXPECT_TRUE(dispatch_close_request(w));
    EXPECT_EQ(w->window, nullptr);
    EXPECT_EQ(fake.destroyed_windows, 1);
    EXPECT_EQ(molded(run("length? system/view/screen-face/pane")), "0");
    EXPECT_EQ(log(), "[close close]");
    EXPECT_FALSE(view_running);
}

TEST_F(ViewDispatch, CloseOfAWindowNotInTheScreenPaneDestroysIt) {
    run("plain: make object! [text: \"p\" size: 100x100]");
    WindowEntry* w = open("plain");
    run("clear system/view/screen-face/pane");
    EXPECT_TRUE(dispatch_close_request(w));
    EXPECT_EQ(w->window, nullptr);
}

TEST_F(ViewDispatch, ResizeOnlyWithTheOption) {
    run(DETECT_WINDOW);
    WindowEntry* w = open("win");
    dispatch_resize(w, 400, 300);
    EXPECT_EQ(molded(run("win/size")), "300x200");
    EXPECT_EQ(log(), "[]");
    run("win/options: [resize]");
    dispatch_resize(w, 400, 300);
    EXPECT_EQ(molded(run("win/size")), "400x300");
    EXPECT_EQ(log(), "[resize 400x300]");
    dispatch_resize(w, 1, 300);   // too small to mean anything
    EXPECT_EQ(molded(run("win/size")), "400x300");
    // A failing detect is reported; the guard against nested resizing is
    // lifted again and the controls are rebuilt for the new size.
    run("win/options: 'resize win/feel/detect: func [f e] [1 / 0]");
    testing::internal::CaptureStderr();
    dispatch_resize(w, 500, 320);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(molded(run("win/size")), "500x320");
    EXPECT_EQ(w->resizing, 0);
    EXPECT_NE(control(w, 1), nullptr);
}

TEST_F(ViewDispatch, KeysGoToDetectThenKeycodes) {
    run(DETECT_WINDOW);
    WindowEntry* w = open("win");
    ControlEntry* field = control(w, 0);
    ASSERT_EQ(field->kind, KIND_FIELD);

    // Enter in a field runs its action and makes no key event.
    EXPECT_TRUE(dispatch_key_down(w, KEY_ENTER, Modifiers{}, 5, 5, field));
    EXPECT_EQ(log(), "[field-action]");
    run("clear log");

    // A letter without Ctrl is typing: no event, the widget gets it.
    EXPECT_FALSE(dispatch_key_down(w, 'Q', Modifiers{}, 5, 5, field));
    EXPECT_EQ(log(), "[]");

    // Ctrl+A is char 1; detect passes it on, no keycode matches it, so the
    // widget still gets the key.
    EXPECT_FALSE(dispatch_key_down(w, 'A', Modifiers{false, true, false}, 5, 5, field));
    EXPECT_EQ(log(), "[key #\"^A\"]");
    run("clear log");

    // F5 matches the button's keycode: its action runs and the key is used.
    EXPECT_TRUE(dispatch_key_down(w, KEY_F1 + 4, Modifiers{}, 5, 5, nullptr));
    EXPECT_EQ(log(), "[key f5 button-action]");
    run("clear log");

    // A window detect that swallows the key consumes it.
    run("veto: true");
    EXPECT_TRUE(dispatch_key_down(w, KEY_LEFT, Modifiers{}, 5, 5, nullptr));
    EXPECT_EQ(log(), "[key left]");
}

TEST_F(ViewDispatch, KeyEventObjectFields) {
    run("kw: make object! [size: 100x100 feel: make object! [detect: func [f e] [ev: e none]]]");
    WindowEntry* w = open("kw");
    EXPECT_TRUE(dispatch_key_down(w, KEY_HOME, Modifiers{true, false, true}, 7, 9, nullptr));
    EXPECT_EQ(molded(run("words-of ev")),
              "[type time offset key face window value shift control alt double-click]");
    (void)w;
    EXPECT_EQ(molded(run("reduce [ev/type ev/offset ev/key same? ev/face kw same? ev/window kw ev/shift ev/control "
                         "ev/alt ev/double-click ev/time ev/value]")),
              "[key 7x9 home true true true false true false none none]");
}

TEST_F(ViewDispatch, TimersReachEveryFaceWithARate) {
    run("tw: make object! [size: 100x100 rate: none pane: reduce ["
        "  make object! [text: \"fast\" rate: 10 size: 10x10"
        "    feel: make object! [engage: func [f a e] [append log reduce [f/text a e/type same? e/face f]]]]"
        "  make object! [text: \"slow\" rate: 2 size: 10x10"
        "    feel: make object! [engage: func [f a e] [append log f/text]]]"
        "  make object! [text: \"none\" size: 10x10"
        "    feel: make object! [engage: func [f a e] [append log f/text]]]]]");
    WindowEntry* w = open("tw");
    EXPECT_EQ(fake.timer_ms, 100);
    dispatch_timer_tick(w);
    EXPECT_EQ(log(), "[\"fast\" time time true \"slow\"]");
    run("clear log");
    alert_depth = 1;
    dispatch_timer_tick(w);
    EXPECT_EQ(log(), "[]");
}

const char* CANVAS_WINDOW =
    "cw: make object! [size: 300x300 pane: reduce ["
    "  make object! [text: \"canvas\" offset: 20x20 size: 200x200 pane: reduce ["
    "    make object! [text: \"plain\" offset: 10x10 size: 50x50"
    "      action: func [f v] [append log reduce ['action f/text]]]"
    "    make object! [text: \"engaged\" offset: 100x100 size: 50x50"
    "      action: [append log 'never]"
    "      feel: make object! [engage: func [f a e] [append log reduce [a e/offset]]]]"
    "    make object! [text: \"broken\" offset: 100x10 size: 50x50"
    "      action: [append log 'broken-action]"
    "      feel: make object! [engage: func [f a e] [1 / 0]]]]]]]";

TEST_F(ViewDispatch, MouseEngagesOrRunsTheActionOnRelease) {
    run(CANVAS_WINDOW);
    WindowEntry* w = open("cw");
    ControlEntry* canvas = control(w, 0);
    ASSERT_EQ(canvas->kind, KIND_CANVAS);

    // Window coordinates: the canvas sits at 20x20.
    dispatch_mouse(canvas, MouseAction::down, 35, 35, Modifiers{});
    EXPECT_EQ(log(), "[]");
    dispatch_mouse(canvas, MouseAction::up, 35, 35, Modifiers{});
    EXPECT_EQ(log(), "[action \"plain\"]");
    run("clear log");

    dispatch_mouse(canvas, MouseAction::down, 125, 130, Modifiers{});
    dispatch_mouse(canvas, MouseAction::over, 126, 131, Modifiers{});
    dispatch_mouse(canvas, MouseAction::up, 127, 132, Modifiers{});
    EXPECT_EQ(log(), "[down 5x10 over 6x11 up 7x12]");
    run("clear log");

    // An engage that fails is reported and counts as not handled.
    testing::internal::CaptureStderr();
    dispatch_mouse(canvas, MouseAction::up, 125, 35, Modifiers{});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("** Didu event error: divide-by-zero"), std::string::npos) << err;
    EXPECT_EQ(log(), "[broken-action]");
    EXPECT_GT(fake.redraws, 0);
}

TEST_F(ViewDispatch, ActionErrorsArePrintedAndDispatchGoesOn) {
    run("aw: make object! [size: 300x300 pane: reduce ["
        "  make object! [text: \"c\" offset: 0x0 size: 100x100 action: [do act]]]]"
        "act: [append log 'ran 1 / 0]");
    WindowEntry* w = open("aw");
    testing::internal::CaptureStdout();
    dispatch_mouse(control(w, 0), MouseAction::up, 5, 5, Modifiers{});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("** Didu action error: divide-by-zero"), std::string::npos) << out;
    EXPECT_EQ(log(), "[ran]");
    // A throw with no catch and a stray break end only the action.
    run("act: [append log 'threw throw 1]");
    testing::internal::CaptureStdout();
    dispatch_mouse(control(w, 0), MouseAction::up, 5, 5, Modifiers{});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(log(), "[ran threw]");
}

TEST_F(ViewDispatch, ButtonActionSyncsControlsFirst) {
    run("bw: make object! [size: 300x300 pane: reduce ["
        "  make object! [style: 'field text: \"old\" size: 100x24]"
        "  make object! [style: 'check size: 20x20 data: false]"
        "  make object! [style: 'button text: \"ok\" offset: 0x40 size: 60x24"
        "    action: func [f v] [append log reduce [bw/pane/1/text bw/pane/2/data]]]]]");
    WindowEntry* w = open("bw");
    fake.texts[control(w, 0)->control] = "typed";
    fake.checks[control(w, 1)->control] = true;
    dispatch_control_action(control(w, 2));
    EXPECT_EQ(log(), "[\"typed\" true]");
}

TEST_F(ViewDispatch, FocusInMakesTheFocalFace) {
    run(DETECT_WINDOW);
    run("other: make object! [size: 100x100 pane: reduce [make object! [style: 'field]]]");
    WindowEntry* w = open("win");
    WindowEntry* o = open("other");
    dispatch_focus_in(w, control(o, 0));   // a control of another window: ignored
    EXPECT_EQ(molded(run("system/view/focal-face")), "none");
    dispatch_focus_in(w, control(w, 0));
    EXPECT_EQ(molded(run("reduce [same? system/view/focal-face win/pane/1"
                         " same? system/view/screen-face/focal-face win/pane/1]")),
              "[true true]");
}

TEST_F(ViewDispatch, ModalWaitAndPumpsEndWithoutWindows) {
    // Nothing open: the loops return at once instead of blocking.
    EXPECT_FALSE(modal_wait());
    pump_until_closed();
    EXPECT_FALSE(view_running);
    run("do-events");
    // One window and no pop-up: nothing to wait for.
    run("w1: make object! [size: 100x100] w2: make object! [size: 100x100]");
    open("w1");
    EXPECT_FALSE(modal_wait());
    // A pop-up (its feel has pop-detect, even as none) is waited for until
    // its face leaves the screen pane, though it is not the newest window.
    run("pw: make object! [size: 100x100 feel: make object! [pop-detect: none]]");
    open("pw");
    open("w2");
    fake.on_pump = "remove find system/view/screen-face/pane pw";
    EXPECT_TRUE(modal_wait());
    EXPECT_GT(fake.pumps, 0);
    EXPECT_EQ(molded(run("length? system/view/screen-face/pane")), "2");
    // Without a pop-up the newest of several windows is waited for: `wait []`
    // returns when it closes.
    fake.on_pump = "remove back tail system/view/screen-face/pane";
    run("wait []");
    EXPECT_EQ(molded(run("length? system/view/screen-face/pane")), "1");
}

}  // namespace
