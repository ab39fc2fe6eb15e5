// The alert box and the file chooser on FLTK.
//
// The alert is a small modal window of our own rather than fl_message: a
// second fl_message while one is open returns at once without showing, and
// our own loop lets the caller keep the alert depth that holds face timers
// back.  The file chooser is FLTK's own (the GTK one stops our timers and
// drops input; the layer turns it off when it opens the display).
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <unistd.h>

#include <climits>
#include <cstring>

#include "view/fltk_layer.h"

namespace vanto::view {

namespace {

void hide_parent(Fl_Widget* w, void*) { w->window()->hide(); }

// A pattern as the original dialogs wrote them ("*.*", "*.txt;*.doc") in
// the form FLTK matches ("*", "{*.txt,*.doc}").
std::string fltk_pattern(const std::string& pattern) {
    if (pattern == "*.*" || pattern.empty()) return "*";
    if (pattern.find(';') == std::string::npos) return pattern;
    std::string out = "{";
    for (char ch : pattern) out += ch == ';' ? ',' : ch;
    return out + "}";
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return path;
    std::string base = cwd;
    if (path.empty() || path == ".") return base;
    if (path.rfind("./", 0) == 0) return base + path.substr(1);
    return base + "/" + path;
}

}  // namespace

void fltk_alert(const char* message) {
    constexpr int PAD = 12, ICON = 50, BUTTON_W = 90, BUTTON_H = 26, MIN_TEXT_W = 220, MAX_TEXT_W = 520;
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
    int tw = MAX_TEXT_W, th = 0;
    fl_measure(message, tw, th, 0);
    if (tw < MIN_TEXT_W) tw = MIN_TEXT_W;
    if (th < ICON) th = ICON;
    int w = PAD + ICON + PAD + tw + PAD;
    int h = PAD + th + PAD + BUTTON_H + PAD;

    Fl_Group::current(nullptr);
    Fl_Window win(w, h, "VANTO/Didu");
    Fl_Box icon(PAD, PAD, ICON, ICON, "i");
    icon.box(FL_THIN_UP_BOX);
    icon.labelfont(FL_TIMES_BOLD);
    icon.labelsize(34);
    icon.color(FL_WHITE);
    icon.labelcolor(FL_BLUE);
    Fl_Box text(PAD + ICON + PAD, PAD, tw, th);
    text.copy_label(message);
    text.align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
    Fl_Return_Button ok(w - PAD - BUTTON_W, h - PAD - BUTTON_H, BUTTON_W, BUTTON_H, "OK");
    ok.callback(hide_parent);
    win.end();
    win.position((Fl::w() - w) / 2, (Fl::h() - h) / 2);
    win.set_modal();
    win.show();
    ok.take_focus();
    while (win.shown()) Fl::wait();
}

bool fltk_choose_files(const FileRequest& request, std::vector<std::string>& chosen) {
    Fl_Native_File_Chooser chooser;
    chooser.title(request.title.c_str());
    chooser.type(request.save       ? Fl_Native_File_Chooser::BROWSE_SAVE_FILE
                 : request.multiple ? Fl_Native_File_Chooser::BROWSE_MULTI_FILE
                                    : Fl_Native_File_Chooser::BROWSE_FILE);
    if (request.save) chooser.options(Fl_Native_File_Chooser::SAVEAS_CONFIRM);
    std::string filter;
    for (const auto& [name, pattern] : request.filters) filter += name + "\t" + fltk_pattern(pattern) + "\n";
    if (!filter.empty()) chooser.filter(filter.c_str());
    std::string dir = absolute(request.directory);
    chooser.directory(dir.c_str());
    // FLTK's chooser wants an absolute file to preselect.
    if (!request.file.empty()) {
        std::string preset = request.file[0] == '/' ? request.file : dir + "/" + request.file;
        chooser.preset_file(preset.c_str());
    }
    if (chooser.show() != 0) return false;
    for (int i = 0; i < chooser.count(); i++)
        if (const char* name = chooser.filename(i)) chosen.emplace_back(name);
    return !chosen.empty();
}

}  // namespace vanto::view
