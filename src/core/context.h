// Contexts: the maps from word names to value cells.
//
// The global context, every object, every function's locals and the system
// objects are contexts.  A context keeps parallel arrays of interned names and
// value cells in definition order, plus a parent searched when a name is not
// found.  Lookup is case-insensitive and goes from the last entry to the
// first, so when a name occurs twice the later entry shadows the earlier one.
//
// Contexts above a few entries keep a hash index from canonical symbol to the
// latest slot with that name; it answers exactly what the backwards scan
// would, without the scan.
//
// Word evaluation resolves a name from a start context up the parent chain
// on every use.  Two caches keep that cheap.  A word cell in a block
// remembers the cell it resolved to, the id of the context the lookup started
// from and the lookup epoch (word_resolve); resolve_cached() keeps the same
// answer per (start context, name) in a small direct-mapped table for lookups
// that have no word cell to write to.  Either answer is valid while the
// lookup epoch is unchanged; the epoch moves whenever a context that some
// lookup has already searched gains or loses entries, which is the only way a
// cached answer can change (a new entry may shadow, a grown array moves its
// cells).  Contexts being filled before anyone searched them, such as a fresh
// object or a function's locals, do not move it.
#pragma once
#include <cstdint>

#include "core/fast_paths.h"
#include "core/value.h"

namespace vanto {

struct Context {
    int32_t refcount;   // 1 when made
    int32_t count;      // words defined
    int32_t capacity;   // room in names/values
    uint32_t* names;    // interned symbols, definition order
    Value* values;      // parallel to names
    Context* parent;    // searched next, or null
    uint32_t* index;    // hash: canonical symbol -> slot + 1 (0 = empty), or null
    int32_t index_mask; // index size - 1
    bool searched;      // some lookup walked through it: changes move the epoch
    uint32_t id;        // unique per context, the key of word caches
};

extern uint64_t g_lookup_epoch;

Context* context_new(Context* parent, int capacity = 16);
// Slot of name in this one context (no parent walk), or -1.
int context_find_index(const Context* ctx, uint32_t sym);
// Cell of name in this one context, or null.  A null context gives null.
Value* context_find(Context* ctx, uint32_t sym);
// Adds a new last entry (it does not check for an existing one); returns its slot.
int context_append(Context* ctx, uint32_t sym, const Value& v);
// Overwrites the entry for name, or appends one.
void context_set(Context* ctx, uint32_t sym, const Value& v);
// Appends each of the n names that ctx does not hold yet, holding v; a name
// given twice (in any case) is added once.
void context_add_missing(Context* ctx, const uint32_t* names, int n, const Value& v);
// Walk ctx, its parent ... ; the first context holding name wins.
Value* context_resolve(Context* start, uint32_t sym, Context** found = nullptr);
// Drop entries from `count` on (a function call restores its context).
void context_truncate(Context* ctx, int count);
// context_resolve through the lookup cache.
Value* resolve_cached(Context* start, uint32_t sym);

// Whether the lookup cache a word cell carries answers for a lookup from
// `start` now (the epoch's low 48 bits live in the cell's index and flags).
inline bool word_cache_hit(const Value& word, const Context* start) {
    return FAST_PATHS && word.word.cache_ctx == start->id &&
           static_cast<uint32_t>(word.index) == static_cast<uint32_t>(g_lookup_epoch) &&
           word.flags == static_cast<uint16_t>(g_lookup_epoch >> 32);
}

// Resolve a word cell from `start`, using and refreshing the cache the cell
// carries.
Value* word_resolve_slow(Value& word, Context* start);
inline Value* word_resolve(Value& word, Context* start) {
    if (word_cache_hit(word, start))
        return word.word.cache_cell;
    return word_resolve_slow(word, start);
}

// The cell of a word's name in `ctx` alone (no parent walk), or null: an
// object's field as a path names it.  The word cell's lookup cache serves
// here too.  It answers for the same (context, epoch) key as word_resolve,
// so a cached cell counts only when it lies among ctx's own cells: a cell
// found in ctx itself is what both lookups give, one found in a parent is
// not a field.
Value* context_find_word_slow(Value& word, Context* ctx);
inline Value* context_find_word(Value& word, Context* ctx) {
    if (word_cache_hit(word, ctx)) {
        Value* cell = word.word.cache_cell;
        if (cell >= ctx->values && cell < ctx->values + ctx->count) return cell;
    }
    return context_find_word_slow(word, ctx);
}

// The global context and the context where unbound words are looked up.
extern Context* g_global;
extern Context* g_current;

// ---- binding blocks -------------------------------------------------------

// Bind every word!, set-word! and get-word! of the block (recursing into
// blocks, parens and paths) whose name the context holds; forced binds every
// such word without the check.  lit-words and refinements stay unbound.
void bind_block(Series* block, Context* ctx, bool forced);
// The object-creation variant: names are the collected top-level set-words.
void bind_block_for_object(Series* block, Context* ctx, const uint32_t* names, int name_count);
// The binding of the first bound word found (recursively), or null.
Context* defining_context(Series* block);
// Top-level set-words of a spec block, at most `max` of them; returns the count.
int collect_set_words(Series* block, uint32_t* out, int max);

// ---- words ----------------------------------------------------------------

// The cell a word reads: its binding, else the current context, then parents.
Value* word_lookup(Value& word);
// Assign through a set-word: bound words set in their own context (appending
// when missing); unbound words overwrite the first holder up the chain from
// the current context, else create a global word.  The word's lookup cache
// serves when it names the right cell: for a bound word, only a cell of the
// bound context itself.
void word_assign_slow(Value& word, const Value& v);
inline void word_assign(Value& word, const Value& v) {
    Context* bound = word.word.binding;
    Context* start = bound ? bound : g_current;
    if (word_cache_hit(word, start)) {
        Value* cell = word.word.cache_cell;
        if (!bound || (cell >= bound->values && cell < bound->values + bound->count)) {
            *cell = v;
            return;
        }
    }
    word_assign_slow(word, v);
}

}  // namespace vanto
