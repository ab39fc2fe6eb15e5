#include "boot/console.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <editline/readline.h>

#include "boot/toplevel.h"
#include "boot/version.h"
#include "core/context.h"
#include "core/error.h"
#include "core/series.h"
#include "core/shared_library.h"
#include "core/symbol.h"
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

// Loading the line and molding its result can fail too (lists nested too
// deep, data too deep to mold): the error line is printed and the console
// goes on, as for an error in the evaluation.
static void eval_line(const char* line) {
    try {
        Value block = load_text(line);
        Value result;
        if (top_level_do(block, &result)) print_result(result);
    } catch (const ScriptError& e) {
        report_script_error(e);
    }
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

// Line editing and history come from libedit, opened when a terminal
// console starts: scripts and piped input never need it.
struct LineEditor {
    decltype(&readline) read_line;
    decltype(&add_history) remember;
};

static const LineEditor* line_editor() {
    static const LineEditor editor = [] {
        LineEditor e{};
        void* library = open_shared_library("libedit.so.2");
        find_symbol(library, "readline", e.read_line);
        find_symbol(library, "add_history", e.remember);
        return e;
    }();
    return editor.read_line && editor.remember ? &editor : nullptr;
}

static int piped_console();

// On a terminal the console offers line editing and history; without
// libedit it reads lines as from a pipe.
static int terminal_console() {
    const LineEditor* editor = line_editor();
    if (!editor) return piped_console();
    for (;;) {
        char* line = editor->read_line(">> ");
        if (!line) {
            std::fputc('\n', stdout);
            return 0;
        }
        if (line[0] != 0) {
            editor->remember(line);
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

// system/script (and system/options) fields the script runner fills in.
static void set_script_field(const char* object, const char* field, const Value& v) {
    Value* system = context_find(g_global, intern("system"));
    if (!system || system->type != T_OBJECT) return;
    Value* target = context_find(system->context, intern(object));
    if (target && target->type == T_OBJECT) context_set(target->context, intern(field), v);
}

// The title of a header: the value after title:, when it is text.
static Value header_title(const Value& header) {
    static const uint32_t title = intern("title");
    Series* s = header.series;
    for (int32_t i = header.index; i + 1 < s->tail; i++) {
        const Value& w = series_cells(s)[i];
        if (w.type != T_SET_WORD || !same_word(w.word.sym, title)) continue;
        const Value& v = series_cells(s)[i + 1];
        if (v.type == T_FILE || v.type == T_URL || v.type == T_STRING) return v;
        break;
    }
    return make_string("Untitled");
}

// The arguments after the script name reach it as strings.
static void pass_script_args(int argc, char** argv, int first) {
    Value args = make_block();
    for (int i = first; i < argc; i++) series_append_cell(args.series, make_string(argv[i]));
    set_script_field("script", "args", args);
    set_script_field("options", "args", args);
}

static int run_script(const char* path, int argc, char** argv, int first_arg) {
    Value header;
    Value block;
    try {
        block = load_file(path, &header, true);
    } catch (const ScriptError& e) {
        // No catcher is installed while the file is read.
        report_script_error(e);
        return 1;
    }
    pass_script_args(argc, argv, first_arg);
    if (header.type == T_BLOCK) {
        set_script_field("script", "header", header);
        set_script_field("script", "title", header_title(header));
    }
    Value result;
    return top_level_do(block, &result) ? 0 : 1;
}

static int run_do_text(const char* text) {
    Value result;
    Value block;
    try {
        block = load_text(text);
    } catch (const ScriptError& e) {
        report_script_error(e);
        return 1;
    }
    return top_level_do(block, &result) ? 0 : 1;
}

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine line;
    if (argc <= 1) {
        line.action = CommandLine::CONSOLE;
        return line;
    }
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (arg[0] != '-') return CommandLine{CommandLine::SCRIPT, arg, i + 1};
        if (std::strcmp(arg, "-s") == 0) {
            if (i + 1 < argc) return CommandLine{CommandLine::SCRIPT, argv[i + 1], i + 2};
        } else if (std::strcmp(arg, "--do") == 0) {
            if (i + 1 < argc) return CommandLine{CommandLine::DO, argv[i + 1], i + 2};
        } else if (std::strcmp(arg, "-v") == 0 || std::strcmp(arg, "--version") == 0) {
            return CommandLine{CommandLine::VERSION, nullptr, i + 1};
        } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            return CommandLine{CommandLine::HELP, nullptr, i + 1};
        }
        // -q, --quiet and unknown options are skipped.
    }
    return line;
}

bool wants_banner(const CommandLine& line) {
    if (line.action != CommandLine::SCRIPT) return true;
    // A file that cannot be read keeps the banner; its error follows it.
    std::FILE* f = std::fopen(line.text, "rb");
    if (!f) return true;
    char start[2] = {};
    std::size_t n = std::fread(start, 1, 2, f);
    std::fclose(f);
    return !(n == 2 && start[0] == '#' && start[1] == '!');
}

int run_command_line(const CommandLine& line, int argc, char** argv) {
    switch (line.action) {
        case CommandLine::CONSOLE: return run_console();
        case CommandLine::SCRIPT: return run_script(line.text, argc, argv, line.rest);
        case CommandLine::DO: return run_do_text(line.text);
        case CommandLine::VERSION:
            std::printf("VANTO/Didu %s (%s)\n", VERSION_TEXT, BUILD_TAG);
            return 0;
        case CommandLine::HELP:
            std::fputs("Usage: vanto-view [options] [script]\n"
                       "  -s file   run script\n"
                       "  -q        quiet\n"
                       "  --do code run code\n",
                       stdout);
            return 0;
        case CommandLine::NOTHING: break;
    }
    return 0;
}

}  // namespace vanto
