// Symbols, contexts, word lookup and assignment, and block binding.
//
// Each test runs against a fresh global context so that words one test
// defines cannot satisfy another's lookup.  Heap pointers are kept in locals
// or statics only: the collector does not scan gtest's fixture objects.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/series.h"
#include "core/symbol.h"
#include "fresh_global.h"

using namespace vanto;

namespace {

class Contexts : public FreshGlobal {};

uint32_t sym(const char* name) { return intern(name); }

Value block_of(Type t, std::initializer_list<Value> items) {
    Value b = make_series_value(t, series_make(SER_CELLS, static_cast<int64_t>(items.size())));
    for (const Value& v : items) series_append_cell(b.series, v);
    return b;
}
Value block_of(std::initializer_list<Value> items) { return block_of(T_BLOCK, items); }

Value w(const char* name) { return make_word(T_WORD, name); }
Value set_w(const char* name) { return make_word(T_SET_WORD, name); }
Value get_w(const char* name) { return make_word(T_GET_WORD, name); }
Value lit_w(const char* name) { return make_word(T_LIT_WORD, name); }
Value refine(const char* name) { return make_word(T_REFINEMENT, name); }

Context* binding_at(const Value& block, int i) { return cell_at(block.series, i)->word.binding; }

// What lookup in one context must answer: the last entry with the name,
// ignoring case.
int linear_find(const Context* c, uint32_t s) {
    for (int slot = c->count - 1; slot >= 0; slot--)
        if (symbol_canon(c->names[slot]) == symbol_canon(s)) return slot;
    return -1;
}

}  // namespace

// ---- symbols ------------------------------------------------------------------

TEST(Symbols, SameSpellingSameId) {
    uint32_t a = intern("symbol-test-word");
    EXPECT_EQ(intern("symbol-test-word"), a);
    EXPECT_EQ(intern(std::string_view("symbol-test-word-and-more", 16)), a);
    EXPECT_STREQ(symbol_text(a), "symbol-test-word");
    EXPECT_EQ(symbol_length(a), 16u);
}

TEST(Symbols, CaseMakesNewSpellingsOfOneWord) {
    uint32_t lower = intern("symcase");
    uint32_t mixed = intern("SymCase");
    uint32_t upper = intern("SYMCASE");
    EXPECT_NE(lower, mixed);
    EXPECT_NE(mixed, upper);
    EXPECT_STREQ(symbol_text(mixed), "SymCase");  // kept as written
    EXPECT_EQ(symbol_canon(lower), symbol_canon(mixed));
    EXPECT_EQ(symbol_canon(lower), symbol_canon(upper));
    EXPECT_TRUE(same_word(upper, lower));
    EXPECT_FALSE(same_word(lower, intern("symcase2")));
    // Only ASCII letters fold.
    EXPECT_FALSE(same_word(intern("\xC9t\xC9"), intern("\xE9t\xE9")));
    EXPECT_FALSE(same_word(intern("a["), intern("a{")));  // '[' + 32 is '{'
}

// ---- one context --------------------------------------------------------------

TEST_F(Contexts, NewContextIsEmptyWithRoomForSixteen) {
    Context* c = context_new(g_global);
    EXPECT_EQ(c->count, 0);
    EXPECT_EQ(c->capacity, 16);
    EXPECT_EQ(c->parent, g_global);
    EXPECT_EQ(context_find(c, sym("anything")), nullptr);
    EXPECT_EQ(context_find(nullptr, sym("anything")), nullptr);
    EXPECT_EQ(context_find_index(nullptr, sym("anything")), -1);
}

TEST_F(Contexts, LookupIgnoresCaseAndKeepsSpelling) {
    Context* c = context_new(nullptr);
    context_append(c, sym("Alpha"), make_integer(1));
    Value* cell = context_find(c, sym("alpha"));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->integer, 1);
    EXPECT_EQ(context_find(c, sym("ALPHA")), cell);
    EXPECT_EQ(c->names[0], sym("Alpha"));

    context_set(c, sym("aLPHA"), make_integer(2));  // overwrites, no new entry
    EXPECT_EQ(c->count, 1);
    EXPECT_EQ(cell->integer, 2);
}

TEST_F(Contexts, LaterEntryShadowsEarlier) {
    Context* c = context_new(nullptr);
    EXPECT_EQ(context_append(c, sym("x"), make_integer(1)), 0);
    EXPECT_EQ(context_append(c, sym("X"), make_integer(2)), 1);  // append never checks
    EXPECT_EQ(c->count, 2);
    EXPECT_EQ(context_find_index(c, sym("x")), 1);
    EXPECT_EQ(context_find(c, sym("x"))->integer, 2);

    context_set(c, sym("x"), make_integer(3));  // sets the visible (later) entry
    EXPECT_EQ(c->values[0].integer, 1);
    EXPECT_EQ(c->values[1].integer, 3);
}

TEST_F(Contexts, GrowingKeepsEveryValue) {
    Context* c = context_new(nullptr);
    char name[16];
    for (int i = 0; i < 17; i++) {
        std::snprintf(name, sizeof name, "g%d", i);
        context_append(c, sym(name), make_integer(i * 10));
        EXPECT_EQ(c->capacity, i < 16 ? 16 : 32);
    }
    for (int i = 0; i < 17; i++) {
        std::snprintf(name, sizeof name, "G%d", i);
        Value* cell = context_find(c, sym(name));
        ASSERT_NE(cell, nullptr) << name;
        EXPECT_EQ(cell->integer, i * 10) << name;
    }
    for (int i = 17; i < 100; i++) {
        std::snprintf(name, sizeof name, "g%d", i);
        context_append(c, sym(name), make_integer(i * 10));
    }
    EXPECT_EQ(c->capacity, 128);
    EXPECT_EQ(context_find(c, sym("g5"))->integer, 50);
    EXPECT_EQ(context_find(c, sym("g99"))->integer, 990);
}

// Contexts past a dozen entries answer from a hash index; it must give
// exactly the slot the backwards scan gives, through growth, shadowing
// duplicates in other cases and truncation.
TEST_F(Contexts, IndexedLookupMatchesBackwardsScan) {
    std::vector<uint32_t> pool;  // 60 names in two spellings each, plus absent ones
    char name[16];
    for (int i = 0; i < 60; i++) {
        std::snprintf(name, sizeof name, "ix%d", i);
        pool.push_back(sym(name));
        std::snprintf(name, sizeof name, "IX%d", i);
        pool.push_back(sym(name));
    }
    for (int i = 0; i < 10; i++) {
        std::snprintf(name, sizeof name, "absent%d", i);
        pool.push_back(sym(name));
    }
    const int named = 120;  // pool entries that get appended

    auto mismatches = [&](const Context* c) {
        int bad = 0;
        for (uint32_t s : pool)
            if (context_find_index(c, s) != linear_find(c, s)) bad++;
        return bad;
    };

    std::mt19937 rng(12345);
    for (int initial : {16, 1024}) {
        Context* c = context_new(nullptr, initial);
        for (int n = 0; n < 400; n++) {
            uint32_t s = pool[rng() % named];
            context_append(c, s, make_integer(n));
            ASSERT_EQ(mismatches(c), 0) << "after " << n + 1 << " appends, capacity " << initial;
        }
        for (int keep : {399, 300, 40, 13, 12, 11, 3, 0}) {
            context_truncate(c, keep);
            EXPECT_EQ(c->count, keep);
            ASSERT_EQ(mismatches(c), 0) << "after truncating to " << keep;
            // Appending again after a truncation reuses the dropped slots.
            for (int n = 0; n < 5; n++) context_append(c, pool[rng() % named], make_integer(-n));
            ASSERT_EQ(mismatches(c), 0) << "appending after truncating to " << keep;
            context_truncate(c, keep);
        }
    }
}

TEST_F(Contexts, TruncateDropsLaterWords) {
    Context* c = context_new(nullptr);
    char name[8];
    for (int i = 0; i < 26; i++) {
        std::snprintf(name, sizeof name, "%c", 'a' + i);
        context_append(c, sym(name), make_integer(i));
    }
    ASSERT_NE(context_find(c, sym("z")), nullptr);
    context_truncate(c, 5);
    EXPECT_EQ(c->count, 5);
    EXPECT_EQ(context_find(c, sym("z")), nullptr);
    EXPECT_EQ(context_find(c, sym("f")), nullptr);
    EXPECT_EQ(context_find(c, sym("e"))->integer, 4);

    context_append(c, sym("z"), make_integer(100));
    EXPECT_EQ(context_find_index(c, sym("z")), 5);
    EXPECT_EQ(context_find(c, sym("z"))->integer, 100);

    // Out-of-range counts change nothing.
    context_truncate(c, 99);
    context_truncate(c, -1);
    EXPECT_EQ(c->count, 6);
}

// ---- parent chains and words --------------------------------------------------

TEST_F(Contexts, ResolveWalksParents) {
    Context* mid = context_new(g_global);
    Context* leaf = context_new(mid);
    context_append(g_global, sym("top"), make_integer(1));
    context_append(g_global, sym("both"), make_integer(2));
    context_append(mid, sym("Both"), make_integer(3));
    context_append(leaf, sym("own"), make_integer(4));

    Context* found = nullptr;
    EXPECT_EQ(context_resolve(leaf, sym("top"), &found)->integer, 1);
    EXPECT_EQ(found, g_global);
    EXPECT_EQ(context_resolve(leaf, sym("BOTH"), &found)->integer, 3);  // nearest wins
    EXPECT_EQ(found, mid);
    EXPECT_EQ(context_resolve(leaf, sym("own"), &found)->integer, 4);
    EXPECT_EQ(found, leaf);
    EXPECT_EQ(context_resolve(mid, sym("own")), nullptr);  // children are not searched
    EXPECT_EQ(context_resolve(leaf, sym("nowhere")), nullptr);
    EXPECT_EQ(context_resolve(nullptr, sym("top")), nullptr);
    EXPECT_EQ(context_find(leaf, sym("top")), nullptr);  // find is one context only
}

TEST_F(Contexts, WordLookupStartsAtBindingElseCurrent) {
    Context* obj = context_new(g_global);
    context_append(g_global, sym("v"), make_integer(1));
    context_append(obj, sym("v"), make_integer(2));
    context_append(g_global, sym("only-global"), make_integer(3));

    Value unbound = w("V");
    EXPECT_EQ(word_lookup(unbound)->integer, 1);
    g_current = obj;
    EXPECT_EQ(word_lookup(unbound)->integer, 2);
    g_current = g_global;

    Value bound = w("v");
    bound.word.binding = obj;
    EXPECT_EQ(word_lookup(bound)->integer, 2);
    Value via_parent = w("only-global");
    via_parent.word.binding = obj;
    EXPECT_EQ(word_lookup(via_parent)->integer, 3);
    Value missing = w("not-here");
    EXPECT_EQ(word_lookup(missing), nullptr);
}

// The answer of a lookup must follow every change that can alter it, also
// when it has been asked before.
TEST_F(Contexts, RepeatedLookupsFollowChanges) {
    Context* fn = context_new(g_global);
    g_current = fn;
    Value x = w("x");

    EXPECT_EQ(word_lookup(x), nullptr);
    context_append(g_global, sym("x"), make_integer(1));  // defined after a miss
    ASSERT_NE(word_lookup(x), nullptr);
    EXPECT_EQ(word_lookup(x)->integer, 1);

    context_append(fn, sym("X"), make_integer(2));  // now shadowed nearer
    EXPECT_EQ(word_lookup(x)->integer, 2);

    context_truncate(fn, 0);  // the shadow goes away again
    EXPECT_EQ(word_lookup(x)->integer, 1);

    context_append(g_global, sym("x"), make_integer(3));  // a later global entry
    EXPECT_EQ(word_lookup(x)->integer, 3);

    // Growing the global context moves its cells; the answer must be the
    // live cell, so a write through it is seen by find.
    char name[16];
    for (int i = 0; i < 2000; i++) {
        std::snprintf(name, sizeof name, "fill%d", i);
        context_append(g_global, sym(name), make_integer(i));
    }
    Value* cell = word_lookup(x);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->integer, 3);
    cell->integer = 4;
    EXPECT_EQ(context_find(g_global, sym("x"))->integer, 4);

    // A context filled before any lookup passed through it, then made the
    // start of one.
    Context* late = context_new(fn);
    context_append(late, sym("x"), make_integer(5));
    Value bound = w("x");
    bound.word.binding = late;
    EXPECT_EQ(word_lookup(bound)->integer, 5);
    EXPECT_EQ(word_lookup(x)->integer, 4);
}

TEST_F(Contexts, SetWordAssignmentRule) {
    Context* fn = context_new(g_global);
    context_append(g_global, sym("shared"), make_integer(1));
    context_append(fn, sym("local"), make_integer(2));

    // Bound: set in the binding only, appending there when missing, never
    // touching a parent's word of the same name.
    Value b = set_w("shared");
    b.word.binding = fn;
    word_assign(b, make_integer(10));
    EXPECT_EQ(fn->count, 2);
    EXPECT_EQ(context_find(fn, sym("shared"))->integer, 10);
    EXPECT_EQ(context_find(g_global, sym("shared"))->integer, 1);
    Value bl = set_w("LOCAL");
    bl.word.binding = fn;
    word_assign(bl, make_integer(20));
    EXPECT_EQ(fn->count, 2);
    EXPECT_EQ(context_find(fn, sym("local"))->integer, 20);

    // Unbound, from inside fn: the first holder up the chain is overwritten.
    g_current = fn;
    context_truncate(fn, 1);  // drop fn's own "shared" again
    Value u = set_w("Shared");
    word_assign(u, make_integer(30));
    EXPECT_EQ(context_find(g_global, sym("shared"))->integer, 30);
    EXPECT_EQ(fn->count, 1);
    Value ul = set_w("local");
    word_assign(ul, make_integer(40));
    EXPECT_EQ(context_find(fn, sym("local"))->integer, 40);

    // Unbound with no holder anywhere: a new global word, not a local one.
    int globals = g_global->count;
    Value fresh = set_w("brand-new");
    word_assign(fresh, make_integer(50));
    EXPECT_EQ(context_find(fn, sym("brand-new")), nullptr);
    EXPECT_EQ(g_global->count, globals + 1);
    EXPECT_EQ(context_find(g_global, sym("BRAND-NEW"))->integer, 50);
    Value read = w("brand-new");
    EXPECT_EQ(word_lookup(read)->integer, 50);
}

// ---- binding blocks -----------------------------------------------------------

TEST_F(Contexts, BindOnlyWordsTheContextHolds) {
    Context* ctx = context_new(g_global);
    context_append(ctx, sym("a"), make_none());
    context_append(ctx, sym("b"), make_none());
    Context* elsewhere = context_new(nullptr);

    Value pre = w("q");  // bound elsewhere, not in ctx: left alone by a plain bind
    pre.word.binding = elsewhere;
    Value inner = block_of({w("A"), get_w("b"), w("q")});
    Value paren = block_of(T_PAREN, {set_w("b"), w("zz")});
    Value path = block_of(T_PATH, {w("a"), w("zz")});
    Value blk = block_of({w("a"), set_w("B"), get_w("a"), lit_w("a"), refine("a"), w("zz"), pre,
                          inner, paren, path, make_integer(1)});

    bind_block(blk.series, ctx, false);
    EXPECT_EQ(binding_at(blk, 0), ctx);
    EXPECT_EQ(binding_at(blk, 1), ctx);
    EXPECT_EQ(binding_at(blk, 2), ctx);
    EXPECT_EQ(binding_at(blk, 3), nullptr);  // lit-words are never bound
    EXPECT_EQ(binding_at(blk, 4), nullptr);  // nor refinements
    EXPECT_EQ(binding_at(blk, 5), nullptr);  // not in ctx
    EXPECT_EQ(binding_at(blk, 6), elsewhere);
    EXPECT_EQ(binding_at(inner, 0), ctx);
    EXPECT_EQ(binding_at(inner, 1), ctx);
    EXPECT_EQ(binding_at(inner, 2), nullptr);
    EXPECT_EQ(binding_at(paren, 0), ctx);
    EXPECT_EQ(binding_at(paren, 1), nullptr);
    EXPECT_EQ(binding_at(path, 0), ctx);
    EXPECT_EQ(binding_at(path, 1), nullptr);
}

TEST_F(Contexts, ForcedBindTakesEveryWord) {
    Context* ctx = context_new(g_global);
    Value inner = block_of(T_GET_PATH, {w("deep"), lit_w("deep")});
    Value blk = block_of({w("x"), set_w("y"), get_w("z"), lit_w("x"), refine("y"), inner});
    bind_block(blk.series, ctx, true);
    EXPECT_EQ(binding_at(blk, 0), ctx);
    EXPECT_EQ(binding_at(blk, 1), ctx);
    EXPECT_EQ(binding_at(blk, 2), ctx);
    EXPECT_EQ(binding_at(blk, 3), nullptr);
    EXPECT_EQ(binding_at(blk, 4), nullptr);
    EXPECT_EQ(binding_at(inner, 0), ctx);
    EXPECT_EQ(binding_at(inner, 1), nullptr);
    EXPECT_EQ(ctx->count, 0);  // binding never defines words
}

TEST_F(Contexts, BindingASelfContainingBlockEnds) {
    Value blk = block_of({w("a")});
    series_append_cell(blk.series, blk);  // the block holds itself
    Context* ctx = context_new(nullptr);
    context_append(ctx, sym("a"), make_none());
    bind_block(blk.series, ctx, false);
    bind_block(blk.series, ctx, true);
    EXPECT_EQ(binding_at(blk, 0), ctx);
    EXPECT_EQ(defining_context(blk.series), ctx);

    Value unbound = block_of({make_integer(1)});
    series_append_cell(unbound.series, unbound);
    EXPECT_EQ(defining_context(unbound.series), nullptr);
}

TEST_F(Contexts, ObjectSpecBindsCollectedSetWords) {
    // The spec  [self-ish x: 1 Y: x  nested [x y other] 'x]  of an object
    // whose context so far holds only `self`.
    Context* obj = context_new(g_global);
    context_append(obj, sym("self"), make_none());
    Value nested = block_of({w("X"), w("y"), w("other")});
    Value spec = block_of({w("self"), set_w("x"), make_integer(1), set_w("Y"), w("x"), nested, lit_w("x")});

    uint32_t names[512];
    ASSERT_EQ(collect_set_words(spec.series, names, 512), 2);
    EXPECT_EQ(names[0], sym("x"));
    EXPECT_EQ(names[1], sym("Y"));

    bind_block_for_object(spec.series, obj, names, 2);
    EXPECT_EQ(binding_at(spec, 0), obj);  // found in the context
    EXPECT_EQ(binding_at(spec, 1), obj);  // collected
    EXPECT_EQ(binding_at(spec, 3), obj);
    EXPECT_EQ(binding_at(spec, 4), obj);
    EXPECT_EQ(binding_at(nested, 0), obj);  // collected, other case
    EXPECT_EQ(binding_at(nested, 1), obj);
    EXPECT_EQ(binding_at(nested, 2), nullptr);
    EXPECT_EQ(binding_at(spec, 6), nullptr);  // lit-word
    EXPECT_EQ(obj->count, 1);
}

TEST_F(Contexts, CollectSetWordsTopLevelOnlyAndCapped) {
    Value nested = block_of({set_w("inner")});
    Value spec = block_of({set_w("a"), nested, set_w("b"), w("c"), set_w("d")});
    uint32_t names[4];
    EXPECT_EQ(collect_set_words(spec.series, names, 4), 3);
    EXPECT_EQ(names[2], sym("d"));
    EXPECT_EQ(collect_set_words(spec.series, names, 2), 2);
    EXPECT_EQ(names[1], sym("b"));
    EXPECT_EQ(collect_set_words(spec.series, names, 0), 0);
}

TEST_F(Contexts, DefiningContextIsFirstBoundWord) {
    Context* first = context_new(nullptr);
    Context* second = context_new(nullptr);
    Value odd = lit_w("odd");
    odd.word.binding = second;  // only word!, set-word! and get-word! count
    Value deep = get_w("deep");
    deep.word.binding = first;
    Value later = w("later");
    later.word.binding = second;
    Value blk = block_of({make_integer(1), odd, w("unbound"), block_of(T_PAREN, {block_of({deep})}), later});
    EXPECT_EQ(defining_context(blk.series), first);
    EXPECT_EQ(defining_context(block_of({}).series), nullptr);
    EXPECT_EQ(defining_context(block_of({w("a"), odd}).series), nullptr);
}
