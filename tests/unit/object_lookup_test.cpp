// The lookups objects lean on: a path's field word looked up in one object
// through the word's cache, the fields an object spec adds, and the lookup
// caches that binding a spec fills in advance.
//
// Every expectation is the answer of the plain, uncached search at that
// moment (a backwards scan of one context, or context_resolve up the
// parents), asked again after each kind of change that could make a
// remembered answer wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/series.h"
#include "core/symbol.h"
#include "fresh_global.h"

using namespace vanto;

namespace {

class ObjectLookup : public FreshGlobal {};

uint32_t sym(const char* name) { return intern(name); }
Value w(const char* name) { return make_word(T_WORD, name); }
Value set_w(const char* name) { return make_word(T_SET_WORD, name); }

Value block_of(std::initializer_list<Value> items) {
    Value b = make_series_value(T_BLOCK, series_make(SER_CELLS, static_cast<int64_t>(items.size())));
    for (const Value& v : items) series_append_cell(b.series, v);
    return b;
}

// The field as a scan of the one context finds it: the last entry with the
// name, ignoring case.
Value* scanned_field(Context* c, uint32_t s) {
    for (int slot = c->count - 1; slot >= 0; slot--)
        if (symbol_canon(c->names[slot]) == symbol_canon(s)) return &c->values[slot];
    return nullptr;
}

void fill(Context* c, const char* prefix, int n) {
    char name[32];
    for (int i = 0; i < n; i++) {
        std::snprintf(name, sizeof name, "%s%d", prefix, i);
        context_append(c, sym(name), make_integer(i));
    }
}

}  // namespace

// One word cell names a field; between two lookups through it the object
// changes in one way.  The second lookup must be the scan's answer.
TEST_F(ObjectLookup, FieldLookupFollowsEachChange) {
    struct Case {
        const char* change;
        std::function<void(Context* obj, Context* other)> apply;
    };
    const std::vector<Case> cases = {
        {"nothing", [](Context*, Context*) {}},
        {"the field's value", [](Context* obj, Context*) { context_set(obj, sym("count"), make_integer(7)); }},
        {"an unrelated field added", [](Context* obj, Context*) { context_append(obj, sym("extra"), make_none()); }},
        {"a later entry, other case", [](Context* obj, Context*) { context_append(obj, sym("COUNT"), make_integer(9)); }},
        {"grown past its room (cells move)", [](Context* obj, Context*) { fill(obj, "grow", 40); }},
        {"truncated below the field", [](Context* obj, Context*) { context_truncate(obj, 1); }},
        {"truncated, then the name again", [](Context* obj, Context*) {
             context_truncate(obj, 1);
             context_append(obj, sym("count"), make_integer(11));
         }},
        {"the cell used on another object first", [](Context*, Context* other) {
             Value word = w("count");
             context_find_word(word, other);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Context* obj = context_new(g_global, 4);
        context_append(obj, sym("self"), make_none());
        context_append(obj, sym("id"), make_integer(1));
        context_append(obj, sym("count"), make_integer(0));
        Context* other = context_new(g_global, 4);
        context_append(other, sym("count"), make_integer(5));

        Value word = w("count");
        ASSERT_EQ(context_find_word(word, obj), scanned_field(obj, sym("count")));
        c.apply(obj, other);
        EXPECT_EQ(context_find_word(word, obj), scanned_field(obj, sym("count")));
        // And once more, now through whatever the second lookup remembered.
        EXPECT_EQ(context_find_word(word, obj), scanned_field(obj, sym("count")));
        EXPECT_EQ(context_find_word(word, other), scanned_field(other, sym("count")));
    }
}

// Many objects of one layout, and of several, read through one cell in turn,
// as a path in a loop reads them.
TEST_F(ObjectLookup, OneCellOverManyObjects) {
    std::vector<Context*> objects;
    for (int i = 0; i < 12; i++) {
        Context* obj = context_new(g_global, 4);
        if (i % 3 == 1) context_append(obj, sym("pad"), make_none());
        if (i % 3 != 2) context_append(obj, sym("x"), make_integer(i));
        context_append(obj, sym("y"), make_integer(-i));
        objects.push_back(obj);
    }
    Value word = w("X");
    for (int round = 0; round < 2; round++) {
        for (Context* obj : objects) EXPECT_EQ(context_find_word(word, obj), scanned_field(obj, sym("x")));
    }
}

// A lookup from a context may find the name in a parent; the cell that
// lookup leaves in the word is not a field of the context.
TEST_F(ObjectLookup, ParentAnswerIsNotAField) {
    Context* obj = context_new(g_global, 4);
    context_append(obj, sym("a"), make_integer(1));
    context_append(g_global, sym("hidden"), make_integer(42));

    Value word = w("hidden");
    Value* global_cell = word_resolve(word, obj);
    ASSERT_NE(global_cell, nullptr);
    EXPECT_EQ(global_cell, context_find(g_global, sym("hidden")));
    EXPECT_EQ(context_find_word(word, obj), nullptr);
    EXPECT_EQ(word_resolve(word, obj), global_cell);

    // Once the object has the field, both lookups give the object's cell,
    // in either order.
    context_append(obj, sym("hidden"), make_integer(7));
    Value* field = scanned_field(obj, sym("hidden"));
    EXPECT_EQ(context_find_word(word, obj), field);
    EXPECT_EQ(word_resolve(word, obj), field);
    Value fresh = w("hidden");
    EXPECT_EQ(word_resolve(fresh, obj), field);
    EXPECT_EQ(context_find_word(fresh, obj), field);
}

// context_add_missing against the loop it stands for: find each name, append
// the ones not there.
TEST_F(ObjectLookup, AddMissingMatchesFindThenAppend) {
    struct Case {
        const char* what;
        std::vector<const char*> held;
        std::vector<const char*> added;
        int capacity;
        bool searched;
    };
    const std::vector<Case> cases = {
        {"all new", {"self"}, {"id", "count", "name"}, 4, false},
        {"some held already", {"self", "a"}, {"a", "b", "SELF"}, 8, false},
        {"repeats in either case", {"self"}, {"a", "b", "A", "a", "B"}, 6, false},
        {"no names", {"self"}, {}, 1, false},
        {"more than the room", {"self"}, {"a", "b", "c", "d", "e"}, 2, false},
        {"past the size that gets an index",
         {"self"}, {"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9", "n10", "n11", "n12", "n13", "N3"},
         32, false},
        {"already searched", {"self", "a"}, {"a", "b"}, 8, true},
        {"from a held name list that has an index",
         {"h0", "h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8", "h9", "h10", "h11", "h12", "h13"}, {"h2", "x"}, 32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Context* got = context_new(g_global, c.capacity);
        Context* want = context_new(g_global, c.capacity);
        for (const char* name : c.held) {
            context_append(got, sym(name), make_integer(1));
            context_append(want, sym(name), make_integer(1));
        }
        got->searched = want->searched = c.searched;
        std::vector<uint32_t> names;
        for (const char* name : c.added) names.push_back(sym(name));

        uint64_t epoch = g_lookup_epoch;
        context_add_missing(got, names.data(), static_cast<int>(names.size()), make_integer(2));
        for (uint32_t name : names)
            if (context_find_index(want, name) < 0) context_append(want, name, make_integer(2));
        if (!c.searched) {
            EXPECT_EQ(g_lookup_epoch, epoch);  // nobody had looked in it
        }

        ASSERT_EQ(got->count, want->count);
        for (int slot = 0; slot < want->count; slot++) {
            EXPECT_EQ(got->names[slot], want->names[slot]) << "slot " << slot;
            EXPECT_EQ(got->values[slot].integer, want->values[slot].integer) << "slot " << slot;
        }
        for (uint32_t name : names) EXPECT_EQ(context_find_index(got, name), context_find_index(want, name));
    }
}

// Binding a spec fills the lookup caches of its words; each word must still
// resolve as context_resolve does from where the spec runs (the object, or
// the word's own binding), after each kind of change.
TEST_F(ObjectLookup, BoundSpecResolvesAsTheSearch) {
    struct Case {
        const char* change;
        std::function<void(Context* obj, Context* outer)> apply;
    };
    const std::vector<Case> cases = {
        {"nothing", [](Context*, Context*) {}},
        {"the object gains a field named like an outer word",
         [](Context* obj, Context*) { context_append(obj, sym("outer-word"), make_integer(50)); }},
        {"the enclosing context gains a nearer entry",
         [](Context*, Context* outer) { context_append(outer, sym("top-word"), make_integer(60)); }},
        {"the object grows (its cells move)", [](Context* obj, Context*) { fill(obj, "more", 30); }},
        {"the global context grows", [](Context*, Context*) { fill(g_global, "glob", 300); }},
        {"a field of the object shadowed by a later entry",
         [](Context* obj, Context*) { context_append(obj, sym("ID"), make_integer(70)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        context_set(g_global, sym("top-word"), make_integer(1));
        Context* outer = context_new(g_global, 4);
        context_append(outer, sym("outer-word"), make_integer(2));
        Context* other = context_new(g_global, 2);
        context_append(other, sym("elsewhere"), make_integer(3));

        // [id: outer-word  sum: top-word  nested [id outer-word]  elsewhere]
        // with `elsewhere` bound to another context.
        Value elsewhere = w("elsewhere");
        elsewhere.word.binding = other;
        Value nested = block_of({w("id"), w("outer-word")});
        Value spec = block_of({set_w("id"), w("outer-word"), set_w("sum"), w("top-word"), nested, elsewhere});

        uint32_t names[8];
        int n = collect_set_words(spec.series, names, 8);
        Context* obj = context_new(outer, 1 + n);
        context_append(obj, sym("self"), make_none());
        context_add_missing(obj, names, n, make_none());
        bind_block_for_object(spec.series, obj, names, n);
        c.apply(obj, outer);

        std::vector<Value*> cells;
        for (int32_t i = 0; i < spec.series->tail; i++) cells.push_back(cell_at(spec.series, i));
        for (int32_t i = 0; i < nested.series->tail; i++) cells.push_back(cell_at(nested.series, i));
        for (Value* cell : cells) {
            if (!is_any_word(cell->type)) continue;
            SCOPED_TRACE(symbol_text(cell->word.sym));
            Context* start = cell->word.binding ? cell->word.binding : obj;
            Value* expected = context_resolve(start, cell->word.sym);
            EXPECT_EQ(word_resolve(*cell, start), expected);
            if (cell->type == T_SET_WORD) {
                word_assign(*cell, make_integer(99));
                EXPECT_EQ(context_resolve(start, cell->word.sym)->integer, 99);
            }
        }
    }
}
