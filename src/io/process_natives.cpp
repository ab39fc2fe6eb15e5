// Starting other programs: run, launch, and the host-service natives that
// accept their arguments and do nothing.
//
// `run` hands a document, URL or command to the desktop's opener
// (xdg-open); `launch` starts a new copy of this interpreter on a script.
// Both build an argument vector and start the program with posix_spawn, so
// no text ever passes through a shell: quotes, `;`, `$(...)` and backquotes
// arrive as the characters they are.  Neither waits for the program.  It is
// started from a short-lived intermediate process that exits at once, so the
// program is adopted by init (no zombie is left here however long it runs)
// and it runs in a session of its own, with no descriptors of ours beyond
// standard input, output and error.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/function.h"
#include "core/native.h"
#include "core/native_registry.h"
#include "core/services.h"
#include "io/native_values.h"

extern char** environ;

namespace vanto {

namespace {

// Longest argument text taken from a string, file or url, and from the
// formed text of anything else: the limits scripts have always seen.
constexpr std::size_t MAX_SERIES_TEXT = 2040;
constexpr std::size_t MAX_FORMED_TEXT = 2047;

const char* const OPENER = "xdg-open";

bool used(const Value* args, int count, const char* name) {
    int slot = g_current_native ? refinement_slot(g_current_native, name) : -1;
    return slot >= 0 && slot < count && is_truthy(args[slot]);
}

// The text an argument stands for; none gives the empty text.  A 0 byte
// ends it, as an argument vector cannot carry one.
std::string argument_text(const Value& v) {
    std::string text;
    std::size_t limit = MAX_FORMED_TEXT;
    if (v.type == T_NONE) return text;
    if (v.type == T_STRING || v.type == T_FILE || v.type == T_URL) {
        text = text_from_position(v);
        limit = MAX_SERIES_TEXT;
    } else {
        text = form_to_text(v);
    }
    text = text.substr(0, text.find('\0'));
    if (text.size() > limit) text.resize(limit);
    return text;
}

// Starts program with the argument vector and does not wait for it.  True
// when it was started (the intermediate process reports whether the spawn
// succeeded through its exit status).
bool spawn_detached(const std::string& program, bool search_path, const std::vector<std::string>& argv) {
    // Everything the intermediate process needs is made before the fork:
    // a forked copy of a process that may have other threads must not
    // allocate.
    std::vector<char*> vector;
    for (const std::string& a : argv) vector.push_back(const_cast<char*>(a.c_str()));
    vector.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // Signals this process may ignore are the program's own business again.
    sigset_t reset;
    sigemptyset(&reset);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2})
        sigaddset(&reset, sig);
    posix_spawnattr_setsigdefault(&attr, &reset);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    bool started = false;
    pid_t middle = fork();
    if (middle == 0) {
        pid_t pid;
        int rc = search_path ? posix_spawnp(&pid, program.c_str(), &actions, &attr, vector.data(), environ)
                             : posix_spawn(&pid, program.c_str(), &actions, &attr, vector.data(), environ);
        _exit(rc == 0 ? 0 : 127);
    }
    if (middle > 0) {
        int status = 0;
        pid_t done;
        while ((done = waitpid(middle, &status, 0)) < 0 && errno == EINTR) {
        }
        // With SIGCHLD ignored the status is gone; the spawn is then taken
        // to have worked, as nothing says otherwise.
        started = done < 0 ? errno == ECHILD : WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return started;
}

// The desktop's opener; a missing one is not reported.
void open_with_desktop(const std::string& text) { spawn_detached(OPENER, true, {OPENER, text}); }

void native_run(Value* result, Value* args, int) {
    *result = make_none();
    if (args[0].type == T_NONE) return;
    open_with_desktop(argument_text(args[0]));
}

// The interpreter's own executable, or its name for a search of PATH when
// the system cannot tell.
std::string own_executable(bool* found) {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    *found = n > 0;
    return *found ? std::string(path, static_cast<std::size_t>(n)) : std::string("vanto-view");
}

void split_on_space(const std::string& text, std::vector<std::string>& out) {
    std::size_t i = 0;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (i < text.size()) {
        while (i < text.size() && space(text[i])) i++;
        std::size_t start = i;
        while (i < text.size() && !space(text[i])) i++;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
}

void native_launch(Value* result, Value* args, int count) {
    *result = make_none();
    std::string argument = argument_text(args[0]);
    bool found;
    std::string exe = own_executable(&found);

    std::vector<std::string> argv{exe};
    if (used(args, count, "install")) argv.push_back("-i");
    else if (used(args, count, "uninstall")) argv.push_back("-u");
    if (!argument.empty()) {
        argv.push_back("-s");
        if (used(args, count, "as-is")) split_on_space(argument, argv);
        else argv.push_back(argument);
    }
    if (!spawn_detached(exe, !found, argv)) open_with_desktop(argument.empty() ? exe : argument);

    if (used(args, count, "quit")) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::exit(0);
    }
}

void native_host_service(Value* result, Value*, int) { *result = make_none(); }

const NativeBinding PROCESS_NATIVES[] = {
    {"run", native_run},
    {"launch", native_launch},
    {"browse", native_host_service},
    {"read-io", native_host_service},
    {"write-io", native_host_service},
    {"update", native_host_service},
    {"query", native_host_service},
    {"access-os", native_host_service},
    {"set-browser-path", native_host_service},
    {"do-browser", native_host_service},
    {"get-modes", native_host_service},
    {"set-modes", native_host_service},
    {"create-link", native_host_service},
};

}  // namespace

void register_process_natives() { register_natives(PROCESS_NATIVES); }

}  // namespace vanto
