// Loading the FLTK layer, which is built as a module of its own
// (vanto-fltk.so, beside the executable): FLTK, Xlib and the libraries they
// pull in take about as long to load and relocate as the whole start-up of
// the interpreter, so only a script that needs a window pays for them.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "view/window_list.h"

namespace vanto::view {

namespace {

struct FltkModule {
    bool (*open_display)() = nullptr;
    bool (*screen_size)(int*, int*) = nullptr;
};

// The folder of the running executable, with its trailing slash.
std::string executable_folder() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "./";
    std::string p(path, static_cast<std::size_t>(n));
    return p.substr(0, p.rfind('/') + 1);
}

// Loaded once; a module that is missing or broken leaves both entries null,
// which the callers take as "no display".
const FltkModule& fltk_module() {
    static FltkModule module;
    static bool tried = false;
    if (tried) return module;
    tried = true;
    std::string folder = executable_folder();
    // Beside the executable in a build folder, under lib/vanto/ once installed.
    for (const std::string& path : {folder + "vanto-fltk.so", folder + "../lib/vanto/vanto-fltk.so"}) {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) continue;
        module.open_display = reinterpret_cast<bool (*)()>(dlsym(handle, "vanto_fltk_open_display"));
        module.screen_size = reinterpret_cast<bool (*)(int*, int*)>(dlsym(handle, "vanto_fltk_screen_size"));
        if (module.open_display && module.screen_size) return module;
        module = FltkModule{};
    }
    if (std::getenv("V2_VIEW_DEBUG")) std::fprintf(stderr, "view: the window module could not be loaded\n");
    return module;
}

// Without a display named there is nothing to open, and no reason to load
// the module at all.
bool display_named() {
    const char* name = std::getenv("DISPLAY");
    return name && *name;
}

}  // namespace

bool open_display() {
    if (!display_named()) return false;
    const FltkModule& m = fltk_module();
    return m.open_display && m.open_display();
}

bool display_screen_size(int* width, int* height) {
    if (!display_named()) return false;
    const FltkModule& m = fltk_module();
    return m.screen_size && m.screen_size(width, height);
}

}  // namespace vanto::view
