#include "boot/console.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <editline/readline.h>

#include "boot/toplevel.h"
#include "boot/version.h"
#include "core/error.h"
#include "core/series.h"
#include "text/load.h"
#include "text/mold.h"

namespace vanto {

// A console line is read in pieces of at most this many bytes less one; a
// longer line is handled as several lines.
static constexpr int LINE_BUFFER = 8192;

static void print_result(const Value& v) {
    if (v.type == T_NONE || v.type == T_UNSET) return;
    Value text = mold_value(v);
    std::fputs("== ", stdout);
    std::fwrite(series_bytes(text.series), 1, static_cast<std::size_t>(text.series->tail), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

static void eval_line(const char* line) {
    Value block = load_text(line);
    Value result;
    if (top_level_do(block, &result)) print_result(result);
}

// Piped input is read exactly as it comes: fgets pieces of 8191 bytes, each
// one a line of its own, an empty line (a lone line feed) ignored.
static int piped_console() {
    char buf[LINE_BUFFER];
    for (;;) {
        std::fputs(">> ", stdout);
        std::fflush(stdout);
        if (!std::fgets(buf, sizeof buf, stdin)) return 0;
        if (buf[0] == '\n' || buf[0] == 0) continue;
        eval_line(buf);
    }
}

// On a terminal the console offers line editing and history.
static int terminal_console() {
    for (;;) {
        char* line = readline(">> ");
        if (!line) {
            std::fputc('\n', stdout);
            return 0;
        }
        if (line[0] != 0) {
            add_history(line);
            std::size_t len = std::strlen(line);
            for (std::size_t at = 0; at < len; at += LINE_BUFFER - 1) {
                std::string piece(line + at, std::min<std::size_t>(LINE_BUFFER - 1, len - at));
                eval_line(piece.c_str());
            }
        }
        std::free(line);
    }
}

int run_console() { return isatty(STDIN_FILENO) ? terminal_console() : piped_console(); }

static int run_script(const char* path) {
    Value header;
    Value block;
    try {
        block = load_file(path, &header);
    } catch (const ScriptError& e) {
        // No catcher is installed while the file is read.
        report_script_error(e);
        return 1;
    }
    Value result;
    top_level_do(block, &result);
    return 0;
}

static int run_do_text(const char* text) {
    Value result;
    top_level_do(load_text(text), &result);
    return 0;
}

int run_command_line(int argc, char** argv) {
    if (argc <= 1) return run_console();
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (arg[0] != '-') return run_script(arg);
        if (std::strcmp(arg, "-s") == 0) {
            if (i + 1 < argc) return run_script(argv[i + 1]);
        } else if (std::strcmp(arg, "--do") == 0) {
            if (i + 1 < argc) return run_do_text(argv[i + 1]);
        } else if (std::strcmp(arg, "-v") == 0 || std::strcmp(arg, "--version") == 0) {
            std::printf("VANTO/Didu %s (%s)\n", VERSION_TEXT, BUILD_TAG);
            return 0;
        } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            std::fputs("Usage: vanto-view [options] [script]\n"
                       "  -s file   run script\n"
                       "  -q        quiet\n"
                       "  --do code run code\n",
                       stdout);
            return 0;
        }
        // -q, --quiet and unknown options are skipped.
    }
    return 0;
}

}  // namespace vanto
