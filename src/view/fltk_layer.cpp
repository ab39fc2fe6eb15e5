// The FLTK layer: the one file of the window list that talks to the toolkit.
//
// It fills the ViewToolkit table with FLTK widgets:
//
//   top-level face   ViewWindow (double-buffered; paints the window face's
//                    background, keeps children at absolute positions)
//   button           OwnerButton (our renderer paints it)
//   field            FieldInput (Fl_Input)
//   area             AreaEditor (Fl_Text_Editor, word-wrapped, with a
//                    vertical scroll bar)
//   check            Fl_Check_Button
//   radio            Fl_Round_Button as a radio button; the radios of one
//                    window are one set, as the window is their group
//   canvas           Canvas (shows the buffer our renderer painted)
//
// and forwards what the user does to the event dispatch.  Keys are taken in
// the Fl::event_dispatch hook, before any widget sees them.  No C++
// exception may cross back into FLTK, so every call into dispatch code goes
// through `guarded`.
//
// The display is opened with XOpenDisplay before FLTK touches it: FLTK's
// own opening ends the process when there is no display.
//
// This file and fltk_dialogs.cpp are built as a module of their own,
// vanto-fltk.so, loaded the first time a window is needed
// (fltk_module.cpp): FLTK and the X libraries then cost nothing to a
// script that opens no window.  Everything else they call is the
// interpreter's own, exported to the module by the executable.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Editor.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/error.h"
#include "view/event_dispatch.h"
#include "view/face_render.h"
#include "view/fltk_layer.h"
#include "view/window_list.h"

namespace vanto::view {

namespace {

Display* g_display = nullptr;
bool g_toolkit_up = false;

// Runs dispatch code from an FLTK callback.  The dispatch functions report
// script errors themselves; this is the last line for anything else.
template <typename F>
void guarded(F&& f) {
    try {
        f();
    } catch (const ScriptError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "** Didu event error: %s %s\n", e.id.empty() ? "?" : e.id.c_str(), e.arg1.c_str());
        std::fflush(stderr);
    } catch (const ThrowSignal&) {
        // A throw with no catch inside the event: nothing can take it here.
    }
}

// ---- fonts ---------------------------------------------------------------------

// FLTK names fonts by index; faces by name and style.  Each distinct
// combination gets its own index from FL_FREE_FONT on.
struct FontSlot {
    char name[130];
    Fl_Font index;
};
FontSlot g_fonts[64];
int g_font_count = 0;

Fl_Font fltk_font(const FaceFont& f) {
    // Xft font names: the first character tells plain (' '), bold ('B'),
    // italic ('I') or both ('P').
    char key[130];
    char style = f.bold && f.italic ? 'P' : f.bold ? 'B' : f.italic ? 'I' : ' ';
    std::snprintf(key, sizeof key, "%c%s", style, f.name);
    for (int i = 0; i < g_font_count; i++)
        if (std::strcmp(g_fonts[i].name, key) == 0) return g_fonts[i].index;
    if (g_font_count == static_cast<int>(sizeof g_fonts / sizeof g_fonts[0])) return FL_HELVETICA;
    FontSlot& slot = g_fonts[g_font_count];
    std::memcpy(slot.name, key, sizeof key);
    slot.index = static_cast<Fl_Font>(FL_FREE_FONT + g_font_count);
    g_font_count++;
    Fl::set_font(slot.index, slot.name);  // FLTK keeps the pointer: static storage
    return slot.index;
}

// ---- painting buffers ----------------------------------------------------------

void show_buffer(const PixelBuffer& buf, int x, int y) {
    if (buf.width > 0 && buf.height > 0) fl_draw_image(buf.rgba.data(), x, y, buf.width, buf.height, 4, buf.width * 4);
}

// ---- widgets -------------------------------------------------------------------

class ViewWindow : public Fl_Double_Window {
public:
    ViewWindow(WindowEntry* entry, int x, int y, int w, int h)
        : Fl_Double_Window(x, y, w, h), entry_(entry) {}

    void resize_quietly(int w, int h) {
        quiet_ = true;
        size(w, h);
        quiet_ = false;
    }

    void resize(int x, int y, int w, int h) override {
        bool resized = w != this->w() || h != this->h();
        Fl_Double_Window::resize(x, y, w, h);
        if (resized && !quiet_ && entry_ && entry_->window == this) {
            WindowEntry* e = entry_;
            guarded([&] { dispatch_resize(e, w, h); });
        }
    }

    void draw() override {
        PixelBuffer buf;
        buf.resize(w(), h());
        render_window_background(buf, entry_->face, 0, h());
        show_buffer(buf, 0, 0);
        draw_children();
    }

    WindowEntry* entry() const { return entry_; }

private:
    WindowEntry* entry_;
    bool quiet_ = false;
};

ControlEntry* entry_of(Fl_Widget* w) { return static_cast<ControlEntry*>(w->user_data()); }

// Buttons, check boxes and radios: their callback is the control action.
void control_callback(Fl_Widget* w, void* data) {
    auto* c = static_cast<ControlEntry*>(data);
    if (c && c->control == w) guarded([&] { dispatch_control_action(c); });
}

class OwnerButton : public Fl_Button {
public:
    OwnerButton(int x, int y, int w, int h) : Fl_Button(x, y, w, h) {}
    void draw() override {
        PixelBuffer buf;
        buf.resize(w(), h());
        if (ControlEntry* c = entry_of(this)) render_button_into(buf, *c, value() != 0, !active_r());
        show_buffer(buf, x(), y());
        if (Fl::focus() == this) draw_focus();
    }
};

// Fields and areas tell the dispatch when they get the keyboard focus.
template <typename Base>
class FocusReporting : public Base {
public:
    using Base::Base;
    int handle(int event) override {
        int used = Base::handle(event);
        if (event == FL_FOCUS) {
            ControlEntry* c = entry_of(this);
            if (c && c->control == this && c->owner) guarded([&] { dispatch_focus_in(c->owner, c); });
        }
        return used;
    }
};

using FieldInput = FocusReporting<Fl_Input>;

class AreaEditor : public FocusReporting<Fl_Text_Editor> {
public:
    AreaEditor(int x, int y, int w, int h) : FocusReporting<Fl_Text_Editor>(x, y, w, h) {
        buffer(new Fl_Text_Buffer());
        wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);
        scrollbar_align(FL_ALIGN_RIGHT);
    }
    ~AreaEditor() override {
        // The display must let go of the buffer before it is deleted.
        Fl_Text_Buffer* b = buffer();
        buffer(nullptr);
        delete b;
    }
};

class Canvas : public Fl_Widget {
public:
    Canvas(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}

    void draw() override {
        PixelBuffer buf;
        buf.resize(w(), h());
        if (ControlEntry* c = entry_of(this))
            render_face_into(buf, *c);
        else
            buf.fill(224, 224, 224);
        show_buffer(buf, x(), y());
    }

    int handle(int event) override {
        ControlEntry* c = entry_of(this);
        if (!c || c->control != this || !c->owner) return Fl_Widget::handle(event);
        switch (event) {
        case FL_ENTER:
            return 1;  // asks FLTK for move and leave events
        case FL_MOVE:
        case FL_DRAG:
            mouse(c, MouseAction::over);
            return 1;
        case FL_LEAVE:
            mouse(c, MouseAction::away);
            return 1;
        case FL_PUSH:
            // Only the left button counts; the second press of a double
            // click gives no event.
            if (Fl::event_button() != FL_LEFT_MOUSE) return 1;
            if (Fl::event_clicks() == 0) mouse(c, MouseAction::down);
            return 1;  // asks FLTK for drag and release events
        case FL_RELEASE:
            if (Fl::event_button() == FL_LEFT_MOUSE) mouse(c, MouseAction::up);
            return 1;
        default:
            return Fl_Widget::handle(event);
        }
    }

private:
    static void mouse(ControlEntry* c, MouseAction action) {
        Modifiers mods;
        mods.shift = Fl::event_shift() != 0;
        mods.control = Fl::event_ctrl() != 0;
        mods.alt = Fl::event_alt() != 0;
        int x = Fl::event_x(), y = Fl::event_y();
        guarded([&] { dispatch_mouse(c, action, x, y, mods); });
    }
};

// ---- window callbacks ------------------------------------------------------------

void close_callback(Fl_Widget* widget, void*) {
    // Escape also calls this; keys are the key dispatch's business.
    if (Fl::event() != FL_CLOSE) return;
    auto* win = static_cast<ViewWindow*>(widget);
    WindowEntry* w = win->entry();
    if (!w || w->window != win) {
        Fl::delete_widget(win);
        return;
    }
    guarded([&] { dispatch_close_request(w); });
}

void timer_callback(void* data) {
    auto* w = static_cast<WindowEntry*>(data);
    if (!w->window || w->timer_ms <= 0) return;
    Fl::repeat_timeout(w->timer_ms / 1000.0, timer_callback, data);
    guarded([&] { dispatch_timer_tick(w); });
}

// Keys reach the dispatch before any widget.  While an FLTK dialog is
// modal its keys are its own.
int key_hook(int event, Fl_Window* win) {
    if (event == FL_KEYDOWN && win && (!Fl::modal() || Fl::modal() == win)) {
        WindowEntry* w = window_of(win);
        unsigned code = w ? key_code_from_fltk(Fl::event_key()) : KEY_NONE;
        if (code != KEY_NONE) {
            Modifiers mods;
            mods.shift = Fl::event_shift() != 0;
            mods.control = Fl::event_ctrl() != 0;
            mods.alt = Fl::event_alt() != 0;
            ControlEntry* focus = control_of(Fl::focus());
            if (focus && focus->owner != w) focus = nullptr;
            bool consumed = false;
            int x = Fl::event_x(), y = Fl::event_y();
            guarded([&] { consumed = dispatch_key_down(w, code, mods, x, y, focus); });
            if (consumed) return 1;
        }
    }
    return Fl::handle_(event, win);
}

// ---- the table ---------------------------------------------------------------

Fl_Widget* widget(NativeHandle h) { return static_cast<Fl_Widget*>(h); }

NativeHandle fl_create_window(WindowEntry* entry, int x, int y, int w, int h, const char* title) {
    Fl_Group::current(nullptr);
    auto* win = new ViewWindow(entry, x, y, w, h);
    win->end();
    win->copy_label(title);
    // Children keep their absolute places when the user resizes.
    win->resizable(nullptr);
    win->size_range(20, 20);
    win->callback(close_callback);
    win->show();
    return win;
}

void fl_destroy_window(NativeHandle h) { Fl::delete_widget(widget(h)); }

void fl_set_title(NativeHandle h, const char* title) { widget(h)->copy_label(title); }

void fl_client_size(NativeHandle h, int* w, int* hh) {
    *w = widget(h)->w();
    *hh = widget(h)->h();
}

void fl_resize_window(NativeHandle h, int w, int hh) { static_cast<ViewWindow*>(widget(h))->resize_quietly(w, hh); }

void fl_set_timer(WindowEntry* w, int ms) {
    Fl::remove_timeout(timer_callback, w);
    if (ms > 0) Fl::add_timeout(ms / 1000.0, timer_callback, w);
}

NativeHandle fl_create_control(WindowEntry* w, ControlEntry* c, int x, int y, int cw, int ch, const char* text) {
    Fl_Group::current(nullptr);
    Fl_Font font = fltk_font(c->font);
    Fl_Widget* made = nullptr;
    switch (c->kind) {
    case KIND_BUTTON: {
        auto* b = new OwnerButton(x, y, cw, ch);
        b->copy_label(text);
        b->labelfont(font);
        b->labelsize(c->font.size);
        b->callback(control_callback, c);
        made = b;
        break;
    }
    case KIND_FIELD: {
        auto* f = new FieldInput(x, y, cw, ch);
        f->value(text);
        f->textfont(font);
        f->textsize(c->font.size);
        f->user_data(c);
        made = f;
        break;
    }
    case KIND_AREA: {
        auto* a = new AreaEditor(x, y, cw, ch);
        a->buffer()->text(text);
        a->textfont(font);
        a->textsize(c->font.size);
        a->user_data(c);
        made = a;
        break;
    }
    case KIND_CHECK:
    case KIND_RADIO: {
        Fl_Button* b = c->kind == KIND_CHECK ? static_cast<Fl_Button*>(new Fl_Check_Button(x, y, cw, ch))
                                             : new Fl_Round_Button(x, y, cw, ch);
        if (c->kind == KIND_RADIO) b->type(FL_RADIO_BUTTON);
        b->copy_label(text);
        b->labelfont(font);
        b->labelsize(c->font.size);
        b->callback(control_callback, c);
        made = b;
        break;
    }
    default: {
        auto* canvas = new Canvas(x, y, cw, ch);
        canvas->user_data(c);
        made = canvas;
        break;
    }
    }
    auto* win = static_cast<ViewWindow*>(widget(w->window));
    win->add(made);
    made->redraw();
    return made;
}

void fl_destroy_control(NativeHandle h) {
    Fl_Widget* w = widget(h);
    // A callback of this very widget may be running: FLTK deletes it later.
    // The user data goes now, so a late event finds no entry.
    w->user_data(nullptr);
    Fl::delete_widget(w);
}

void fl_move_control(NativeHandle h, int x, int y, int w, int hh) { widget(h)->resize(x, y, w, hh); }

void fl_set_control_text(NativeHandle h, const char* text) {
    Fl_Widget* w = widget(h);
    if (auto* f = dynamic_cast<Fl_Input*>(w))
        f->value(text);
    else if (auto* a = dynamic_cast<AreaEditor*>(w))
        a->buffer()->text(text);
    else
        w->copy_label(text);
}

std::string fl_control_text(NativeHandle h) {
    Fl_Widget* w = widget(h);
    if (auto* f = dynamic_cast<Fl_Input*>(w)) return std::string(f->value(), static_cast<std::size_t>(f->size()));
    if (auto* a = dynamic_cast<AreaEditor*>(w)) {
        char* text = a->buffer()->text();
        std::string s = text ? text : "";
        std::free(text);
        return s;
    }
    return w->label() ? w->label() : "";
}

void fl_set_checked(NativeHandle h, bool on) {
    if (auto* b = dynamic_cast<Fl_Button*>(widget(h))) b->value(on ? 1 : 0);
}

bool fl_checked(NativeHandle h) {
    auto* b = dynamic_cast<Fl_Button*>(widget(h));
    return b && b->value() != 0;
}

void fl_redraw(NativeHandle h) { widget(h)->redraw(); }

void fl_focus_control(NativeHandle h) {
    Fl_Widget* w = widget(h);
    if (Fl_Window* top = w->window()) top->show();  // raises it
    w->take_focus();
}

NativeHandle fl_focused() { return Fl::focus(); }

void fl_pump() { Fl::check(); }

void fl_wait(double seconds) {
    if (seconds < 0)
        Fl::wait();
    else
        Fl::wait(seconds);
}

bool fl_screen_size(int* w, int* h) {
    *w = Fl::w();
    *h = Fl::h();
    return *w > 0 && *h > 0;
}

const ViewToolkit FLTK_TOOLKIT = {
    /*available*/ [] { return true; },
    fl_create_window,
    fl_destroy_window,
    fl_set_title,
    fl_client_size,
    fl_resize_window,
    fl_set_timer,
    fl_create_control,
    fl_destroy_control,
    fl_move_control,
    fl_set_control_text,
    fl_control_text,
    fl_set_checked,
    fl_checked,
    fl_redraw,
    fl_focus_control,
    fl_focused,
    fl_pump,
    fl_wait,
    fl_screen_size,
    fltk_alert,
    fltk_choose_files,
};

Display* connect_display() {
    if (g_display) return g_display;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return nullptr;
    g_display = XOpenDisplay(nullptr);
    return g_display;
}

}  // namespace

bool fltk_screen_size(int* width, int* height) {
    Display* d = connect_display();
    if (!d) return false;
    int screen = DefaultScreen(d);
    *width = DisplayWidth(d, screen);
    *height = DisplayHeight(d, screen);
    return true;
}

bool fltk_open_display() {
    if (g_toolkit_up) return true;
    Display* d = connect_display();
    if (!d) return false;
    fl_open_display(d);
    // The GTK chooser stops our timers and drops input; FLTK's own serves.
    Fl::option(Fl::OPTION_FNFC_USES_GTK, false);
    // The built-in widgets write in the same face as our "Arial".
    Fl::set_font(FL_HELVETICA, "Arial");
    Fl::event_dispatch(key_hook);
    g_toolkit_up = true;
    set_toolkit(&FLTK_TOOLKIT);
    return true;
}

}  // namespace vanto::view

// The module's two entry points, looked up by name when it is loaded.
extern "C" bool vanto_fltk_open_display() { return vanto::view::fltk_open_display(); }
extern "C" bool vanto_fltk_screen_size(int* width, int* height) { return vanto::view::fltk_screen_size(width, height); }
