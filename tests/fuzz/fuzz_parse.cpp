// Fuzz target for the parse dialect: rule blocks built from the fuzz bytes
// out of the dialect's keywords, counts, literals, datatypes, bitsets,
// sub-blocks, alternatives, set-words and copy/set with their words, matched
// against a short string, binary or block also built from the bytes.  No
// input may crash, overrun or hang.  Errors are allowed only where the
// dialect raises them: "invalid-arg" for set on text, and "stack-overflow"
// from the stack guard when a rule word refers to itself without consuming
// anything.  Parens are left out: they would evaluate script code.
//
// Inputs stay short and rules shallow, so that even the nested searches of
// `to` and `thru` and rule words that recurse stay fast; the time guard
// (libFuzzer's -timeout, set here unless given) catches loops that never
// end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/native_registry.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/error.h"
#include "core/eval.h"
#include "core/native.h"
#include "core/series.h"
#include "core/symbol.h"
#include "text/mold.h"
#include "types/bitset.h"

#include "fuzz_bytes.h"

using namespace vanto;

namespace {

using Bytes = FuzzBytes;

constexpr int MAX_INPUT = 32;
constexpr int MAX_RULE_DEPTH = 4;
constexpr int MAX_RULE_LENGTH = 8;

Value word(Type type, const char* name) { return make_word(type, name); }

// Words the rules refer to, set in the global context for each input: a
// literal, a datatype, a bitset, a small rule block, a rule that recurses
// after consuming input, and one that recurses without (the stack guard
// must end it).
void define_rule_words() {
    auto set = [](const char* name, const Value& v) { context_set(g_global, intern(name), v); };
    set("lit-a", make_string("a"));
    set("ch-b", make_char('b'));
    set("digits", make_bitset_of("0123456789", 10));
    set("a-word", word(T_WORD, "a"));
    set("ints", make_datatype(T_INTEGER));
    Value small = make_block(4);
    series_append_cell(small.series, word(T_WORD, "opt"));
    series_append_cell(small.series, make_char('a'));
    series_append_cell(small.series, word(T_WORD, "skip"));
    set("small", small);
    // nested: ["(" any nested ")"] -- recursion that consumes input.  No
    // alternative inside: a recursive rule whose alternatives both recurse
    // takes exponential time by the dialect's design (it does not remember
    // what it matched), which is no fault to report.
    Value nested = make_block(4);
    series_append_cell(nested.series, make_char('('));
    series_append_cell(nested.series, word(T_WORD, "any"));
    series_append_cell(nested.series, word(T_WORD, "nested"));
    series_append_cell(nested.series, make_char(')'));
    set("nested", nested);
    // forever: [forever] -- left recursion
    Value forever = make_block(1);
    series_append_cell(forever.series, word(T_WORD, "forever"));
    set("forever", forever);
}

const char* const KEYWORDS[] = {"end", "none", "skip", "some", "any", "opt", "to",
                                "thru", "copy", "set", "not", "and", "into", "|"};
const char* const RULE_WORDS[] = {"lit-a", "ch-b", "digits", "a-word", "ints", "small", "nested", "forever", "unknown"};
const char* const CAPTURES[] = {"w1", "w2", "lit-a"};
const int DATATYPES[] = {T_INTEGER, T_STRING, T_BLOCK, T_WORD, T_CHAR, T_NONE, T_SET_WORD};
const char* const TEXTS[] = {"", "a", "ab", "b", " ", "abc", "A"};
const char CHARS[] = "abAB (). 0";

Value rule_block(Bytes& in, int depth);

// Searches nested in searches multiply: every `to` or `thru` tries its
// element at each position, so k of them nested cost n^k by design.  Counts
// multiply too, and repeat an element that consumes nothing all the same.
// A rule gets a few of each; later ones become `skip` and 1.
constexpr int MAX_SEARCHES = 3;
constexpr int MAX_COUNTS = 3;
int g_searches_left;
int g_counts_left;

Value count(Bytes& in) {
    if (g_counts_left == 0) return make_integer(1);
    g_counts_left--;
    return make_integer(static_cast<int>(in.below(7)) - 1);
}

Value keyword(Bytes& in) {
    const char* name = KEYWORDS[in.below(std::size(KEYWORDS))];
    if (!std::strcmp(name, "to") || !std::strcmp(name, "thru")) {
        if (g_searches_left == 0) return word(T_WORD, "skip");
        g_searches_left--;
    }
    return word(T_WORD, name);
}

// One rule element; keywords are not checked for what they govern, so
// incomplete and odd combinations (to at the end, copy without a word)
// come up too.
Value rule_element(Bytes& in, int depth) {
    switch (in.below(depth < MAX_RULE_DEPTH ? 12 : 11)) {
        case 0:
        case 1:
        case 2: return keyword(in);
        case 3: return count(in);
        case 4: return make_char(static_cast<uint8_t>(CHARS[in.below(sizeof CHARS - 1)]));
        case 5: return make_string(TEXTS[in.below(std::size(TEXTS))]);
        case 6: return make_datatype(DATATYPES[in.below(std::size(DATATYPES))]);
        case 7: return word(T_WORD, RULE_WORDS[in.below(std::size(RULE_WORDS))]);
        case 8: return word(in.below(2) ? T_SET_WORD : T_WORD, CAPTURES[in.below(std::size(CAPTURES))]);
        case 9: return word(in.below(2) ? T_LIT_WORD : T_GET_WORD, in.below(2) ? "a" : "b");
        case 10: return make_bitset_of(in.below(2) ? "ab" : " (", 2);
        default: return rule_block(in, depth + 1);
    }
}

Value rule_block(Bytes& in, int depth) {
    Value block = make_block(MAX_RULE_LENGTH);
    int n = static_cast<int>(in.below(MAX_RULE_LENGTH + 1));
    for (int i = 0; i < n && !in.empty(); i++) series_append_cell(block.series, rule_element(in, depth));
    return block;
}

Value input_block(Bytes& in, int depth, int& budget) {
    Value block = make_block(4);
    int n = static_cast<int>(in.below(6));
    for (int i = 0; i < n && budget > 0; i++, budget--) {
        Value v;
        switch (in.below(depth < 3 ? 9 : 8)) {
            case 0: v = word(T_WORD, in.below(2) ? "a" : "b"); break;
            case 1: v = word(T_SET_WORD, "a"); break;
            case 2: v = make_integer(in.below(3)); break;
            case 3: v = make_string(TEXTS[in.below(std::size(TEXTS))]); break;
            case 4: v = make_char(static_cast<uint8_t>(CHARS[in.below(sizeof CHARS - 1)])); break;
            case 5: v = make_none(); break;
            case 6: v = word(T_LIT_WORD, "a"); break;
            case 7: v = make_datatype(T_INTEGER); break;
            default: v = input_block(in, depth + 1, budget); break;
        }
        series_append_cell(block.series, v);
    }
    return block;
}

Value input_value(Bytes& in) {
    switch (in.below(3)) {
        case 0: {
            int budget = MAX_INPUT;
            return input_block(in, 0, budget);
        }
        default: {
            std::string text;
            int n = static_cast<int>(in.below(MAX_INPUT + 1));
            // Mostly the characters the rules mention, sometimes any byte.
            for (int i = 0; i < n; i++)
                text += in.below(4) ? CHARS[in.below(sizeof CHARS - 1)] : static_cast<char>(in.byte());
            return in.below(4) ? make_string(text.data(), text.size())
                               : make_binary(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        }
    }
}

bool allowed(const ScriptError& e) { return e.id == "invalid-arg" || e.id == "stack-overflow"; }

}  // namespace

// A hang is a failure too: unless the run names a time limit, each input
// gets 20 seconds.  libFuzzer reads its flags after this hook.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; i++)
        if (std::strncmp((*argv)[i], "-timeout=", 9) == 0) return 0;
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    static char timeout[] = "-timeout=20";
    args.insert(args.begin() + 1, timeout);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const bool started = [] {
        mem_init();
        check_stack();  // the stack guard measures from here
        register_parse_natives();
        return true;
    }();
    (void)started;
    g_global = context_new(nullptr, 16);
    g_current = g_global;
    define_rule_words();

    Bytes in(data, size);
    uint8_t mode = in.byte();
    Value input = input_value(in);
    if (input.series->tail > 0 && (mode & 8)) input.index = static_cast<int32_t>(in.below(static_cast<unsigned>(input.series->tail + 1)));
    Value rules;
    if ((mode & 7) == 0) {
        // Split mode: a char or a text to split at.
        rules = in.below(2) ? make_char(static_cast<uint8_t>(CHARS[in.below(sizeof CHARS - 1)]))
                            : make_string(TEXTS[in.below(std::size(TEXTS))]);
    } else {
        g_searches_left = MAX_SEARCHES;
        g_counts_left = MAX_COUNTS;
        rules = rule_block(in, 0);
    }
    Value args[4] = {input, rules, make_logic(mode & 16), make_logic(mode & 32)};
    // To see what a reported input does: run it alone with VANTO_FUZZ_SHOW set.
    static const bool show = std::getenv("VANTO_FUZZ_SHOW") != nullptr;
    if (show) {
        for (const Value& v : args) {
            Value text = mold_value(v);
            std::fprintf(stderr, "%.*s\n", static_cast<int>(text.series->tail), series_chars(text.series));
        }
    }
    Value result;
    try {
        native_handler(native_row_index("parse"))(&result, args, 4);
    } catch (const ScriptError& e) {
        if (!allowed(e)) {
            std::fprintf(stderr, "parse raised %s %s %s\n", e.id.c_str(), e.arg1.c_str(), e.arg2.c_str());
            std::abort();
        }
    }
    g_exit_state = EXIT_NONE;

    mem_release_all();
    g_global = g_current = nullptr;
    return 0;
}
