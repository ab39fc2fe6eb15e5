// Natives that belong to the console: quit, halt, help, stats, recycle,
// trace and comment.
#include <cstdio>
#include <cstdlib>

#include "core/alloc.h"
#include "core/context.h"
#include "core/function.h"
#include "core/native.h"
#include "core/native_registry.h"
#include "core/series.h"
#include "core/symbol.h"
#include "text/mold.h"

namespace vanto {

namespace {

// Flushes both standard streams before std::exit so that text still held in their buffers is
// written; the exit status is 0 whichever word called it.
[[noreturn]] void end_process() {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(0);
}

// The table below binds this to both quit and halt, so either word ends the process at once; its
// arguments are not read.
void native_quit(Value*, Value*, int) { end_process(); }

void write_text(const Value& text) {
    std::fwrite(series_bytes(text.series), 1, static_cast<std::size_t>(text.series->tail), stdout);
}

// Prints the native's argument names, then each refinement as /name followed by its own arguments,
// which sit in ref_args from the refinement's first_arg onward.
void help_native_usage(const char* name, const FunctionRecord* f) {
    std::printf("USAGE:\n\t%s", name);
    for (int i = 0; i < f->arg_count; i++) std::printf(" %s", symbol_text(f->args[i].name));
    for (int k = 0; k < f->refinement_count; k++) {
        const SpecRefinement& r = f->refinements[k];
        std::printf(" /%s", symbol_text(r.name));
        for (int j = 0; j < r.arg_count; j++) std::printf(" %s", symbol_text(f->ref_args[r.first_arg + j].name));
    }
    std::printf("\nDESCRIPTION:\n\t%s is a native value.\n", name);
}

// With no argument (none or unset) it prints the fixed summary. A word is looked up from g_current
// and described by what it refers to: undefined, native usage, function, or type name plus molded
// value. Any other value is molded and printed. The answer is always none.
void native_help(Value* result, Value* args, int) {
    const Value& arg = args[0];
    *result = make_none();
    if (arg.type == T_NONE || arg.type == T_UNSET) {
        std::fputs("VANTO 2 clone -- help\n"
                   "  help word        show information about a word\n"
                   "  help             this message\n"
                   "  Type  help print  to try it.\n",
                   stdout);
    } else if (arg.type == T_WORD) {
        const char* name = symbol_text(arg.word.sym);
        Value* cell = context_resolve(g_current, arg.word.sym);
        if (!cell) {
            std::printf("%s: undefined\n", name);
        } else if (cell->type == T_NATIVE) {
            help_native_usage(name, cell->func);
        } else if (cell->type == T_FUNCTION) {
            std::printf("%s is a function value.\n", name);
        } else {
            std::printf("%s is a %s value: ", name, type_name(cell->type));
            write_text(mold_value(*cell));
            std::fputc('\n', stdout);
        }
    } else {
        write_text(mold_value(arg));
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

// The collector runs on its own; these keep their answers of none.
void native_none(Value* result, Value*, int) { *result = make_none(); }

// A collection now, for a script that has just dropped much data; the
// answer stays none.
void native_recycle(Value* result, Value*, int) {
    mem_collect();
    *result = make_none();
}

// Each row binds a word to its handler; stats, trace and comment share native_none, and
// register_console_natives hands the whole table to register_natives.
const NativeBinding CONSOLE_NATIVES[] = {
    {"quit", native_quit},   {"halt", native_quit},     {"help", native_help},
    {"stats", native_none},  {"recycle", native_recycle},  {"trace", native_none},
    {"comment", native_none},
};

}  // namespace

void register_console_natives() { register_natives(CONSOLE_NATIVES); }

}  // namespace vanto
