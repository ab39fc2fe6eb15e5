#include "core/context.h"

#include <cstring>

#include "core/alloc.h"
#include "core/series.h"
#include "core/symbol.h"

namespace vanto {

Context* g_global = nullptr;
Context* g_current = nullptr;

uint64_t g_lookup_epoch = 1;
static uint32_t g_next_context_id = 1;

static void context_changed(Context* c) {
    if (c->searched) g_lookup_epoch++;
}

// Contexts up to this size are searched by a plain backwards scan; the hash
// index only pays off beyond it.
static constexpr int INDEX_THRESHOLD = 12;

Context* context_new(Context* parent, int capacity) {
    if (capacity < 1) capacity = 16;
    // The record, its names and its cells start as one allocation: a script
    // may make many small objects, and each allocation costs more than the
    // bytes it holds.  Growing moves the names and cells to arrays of their
    // own (context_append).  The cells come last, so an overrun of them
    // leaves the allocation, where the sanitizer build sees it.
    constexpr std::size_t head = (sizeof(Context) + alignof(Value) - 1) & ~(alignof(Value) - 1);
    const std::size_t names_bytes = (sizeof(uint32_t) * capacity + alignof(Value) - 1) & ~(alignof(Value) - 1);
    auto* block = static_cast<unsigned char*>(mem_alloc(head + names_bytes + sizeof(Value) * capacity));
    Context* c = reinterpret_cast<Context*>(block);
    c->refcount = 1;
    c->count = 0;
    c->capacity = capacity;
    c->names = reinterpret_cast<uint32_t*>(block + head);
    c->values = reinterpret_cast<Value*>(block + head + names_bytes);
    c->parent = parent;
    c->index = nullptr;
    c->index_mask = 0;
    c->searched = false;
    c->id = g_next_context_id++;
    if (g_next_context_id == 0) {
        // Ids repeat after wrapping: retire every cached lookup first.
        g_next_context_id = 1;
        g_lookup_epoch++;
    }
    return c;
}

// A word's lookup cache set to `cell`, the answer of a lookup from `start`
// now (the cell of `start` itself or of a parent).
static void remember(Value& word, Context* start, Value* cell) {
    word.word.cache_ctx = start->id;
    word.word.cache_cell = cell;
    word.index = static_cast<int32_t>(static_cast<uint32_t>(g_lookup_epoch));
    word.flags = static_cast<uint16_t>(g_lookup_epoch >> 32);
}

static uint32_t hash_canon(uint32_t canon) { return canon * 2654435761u; }

static void index_put(Context* c, int slot) {
    uint32_t canon = symbol_canon(c->names[slot]);
    uint32_t i = hash_canon(canon) & c->index_mask;
    while (c->index[i] != 0) {
        if (symbol_canon(c->names[c->index[i] - 1]) == canon) break;  // later entry shadows
        i = (i + 1) & c->index_mask;
    }
    c->index[i] = static_cast<uint32_t>(slot) + 1;
}

static void index_rebuild(Context* c) {
    int size = 32;
    while (size < c->capacity * 2) size *= 2;
    c->index = static_cast<uint32_t*>(mem_alloc_atomic(sizeof(uint32_t) * size));
    c->index_mask = size - 1;
    for (int slot = 0; slot < c->count; slot++) index_put(c, slot);
}

int context_find_index(const Context* c, uint32_t sym) {
    if (!c) return -1;
    uint32_t canon = symbol_canon(sym);
    if (c->index) {
        uint32_t i = hash_canon(canon) & c->index_mask;
        while (c->index[i] != 0) {
            int slot = static_cast<int>(c->index[i]) - 1;
            if (symbol_canon(c->names[slot]) == canon) return slot;
            i = (i + 1) & c->index_mask;
        }
        return -1;
    }
    for (int slot = c->count - 1; slot >= 0; slot--)
        if (c->names[slot] == sym || symbol_canon(c->names[slot]) == canon) return slot;
    return -1;
}

Value* context_find(Context* c, uint32_t sym) {
    int slot = context_find_index(c, sym);
    return slot < 0 ? nullptr : &c->values[slot];
}

int context_append(Context* c, uint32_t sym, const Value& v) {
    if (c->count == c->capacity) {
        int cap = c->capacity * 2;
        auto* names = static_cast<uint32_t*>(mem_alloc_atomic(sizeof(uint32_t) * cap));
        auto* values = static_cast<Value*>(mem_alloc(sizeof(Value) * cap));
        std::memcpy(names, c->names, sizeof(uint32_t) * c->count);
        std::memcpy(values, c->values, sizeof(Value) * c->count);
        c->names = names;
        c->values = values;
        c->capacity = cap;
        if (c->index) index_rebuild(c);
    }
    context_changed(c);
    int slot = c->count++;
    c->names[slot] = sym;
    c->values[slot] = v;
    if (c->index)
        index_put(c, slot);
    else if (c->count > INDEX_THRESHOLD)
        index_rebuild(c);
    return slot;
}

void context_set(Context* c, uint32_t sym, const Value& v) {
    int slot = context_find_index(c, sym);
    if (slot >= 0)
        c->values[slot] = v;
    else
        context_append(c, sym, v);
}

void context_add_missing(Context* c, const uint32_t* names, int n, const Value& v) {
    if (c->index || c->searched || c->count + n > c->capacity || c->count + n > INDEX_THRESHOLD) {
        for (int i = 0; i < n; i++)
            if (context_find_index(c, names[i]) < 0) context_append(c, names[i], v);
        return;
    }
    // A small context nobody has searched, with room for every name: what
    // the loop above does, comparing case-folded names kept at hand.
    uint32_t canons[INDEX_THRESHOLD];
    for (int slot = 0; slot < c->count; slot++) canons[slot] = symbol_canon(c->names[slot]);
    for (int i = 0; i < n; i++) {
        uint32_t canon = symbol_canon(names[i]);
        bool held = false;
        for (int slot = 0; slot < c->count && !held; slot++) held = canons[slot] == canon;
        if (held) continue;
        canons[c->count] = canon;
        c->names[c->count] = names[i];
        c->values[c->count] = v;
        c->count++;
    }
}

Value* context_resolve(Context* start, uint32_t sym, Context** found) {
    for (Context* c = start; c; c = c->parent) {
        c->searched = true;
        int slot = context_find_index(c, sym);
        if (slot >= 0) {
            if (found) *found = c;
            return &c->values[slot];
        }
    }
    return nullptr;
}

void context_truncate(Context* c, int count) {
    if (count < 0 || count >= c->count) return;
    for (int slot = count; slot < c->count; slot++) c->values[slot] = make_none();
    c->count = count;
    if (c->index) index_rebuild(c);
    context_changed(c);
}

namespace {

struct LookupEntry {
    Context* start;
    uint32_t sym;
    Value* cell;
    uint64_t epoch;
};

constexpr std::size_t LOOKUP_CACHE_SIZE = 4096;  // a power of two
// Static, so the collector scans it: the cached cells stay alive.
LookupEntry g_lookup_cache[LOOKUP_CACHE_SIZE];

}  // namespace

Value* resolve_cached(Context* start, uint32_t sym) {
    std::size_t h = ((reinterpret_cast<uintptr_t>(start) >> 4) ^ (sym * 2654435761u)) & (LOOKUP_CACHE_SIZE - 1);
    LookupEntry& e = g_lookup_cache[h];
    if (FAST_PATHS && e.start == start && e.sym == sym && e.epoch == g_lookup_epoch) return e.cell;
    Value* cell = context_resolve(start, sym);
    // Misses are not cached: the word may be defined by the very next step.
    if (cell) e = LookupEntry{start, sym, cell, g_lookup_epoch};
    return cell;
}

// ---- binding ----------------------------------------------------------------

static bool binds(int type) { return type == T_WORD || type == T_SET_WORD || type == T_GET_WORD; }

template <typename Decide>
static void bind_walk(Series* block, Context* ctx, Decide decide, int depth) {
    // Blocks can contain themselves; the depth cap keeps a cycle from
    // recursing without end.
    if (!block || depth > 4096) return;
    for (int32_t i = 0; i < block->tail; i++) {
        Value& v = series_cells(block)[i];
        if (binds(v.type)) {
            int slot = decide(v);
            if (slot >= 0) v.word.binding = ctx;
        } else if (holds_cells(v.type)) {
            bind_walk(v.series, ctx, decide, depth + 1);
        }
    }
}

void bind_block(Series* block, Context* ctx, bool forced) {
    bind_walk(block, ctx, [&](const Value& w) -> int {
        int slot = context_find_index(ctx, w.word.sym);
        if (forced) return slot >= 0 ? slot : 0;
        return slot;
    }, 0);
}

namespace {

// Binds an object's spec.  The context does not change while the spec is
// bound, so a small one has its names case-folded once, up front.
class ObjectBinder {
public:
    ObjectBinder(Context* ctx, const uint32_t* names, int name_count)
        : ctx_(ctx), names_(names), name_count_(name_count), folded_(!ctx->index && ctx->count <= MAX_FOLDED) {
        if (folded_)
            for (int slot = 0; slot < ctx->count; slot++) canons_[slot] = symbol_canon(ctx->names[slot]);
    }

    void walk(Series* block, int depth) {
        // Blocks can contain themselves; the depth cap keeps a cycle from
        // recursing without end.
        if (!block || depth > 4096) return;
        for (int32_t i = 0; i < block->tail; i++) {
            Value& v = series_cells(block)[i];
            if (binds(v.type)) bind_word(v, depth);
            else if (holds_cells(v.type)) walk(v.series, depth + 1);
        }
    }

private:
    static constexpr int MAX_FOLDED = 32;

    // context_find_index, over the folded names when there are any.
    int slot_of(uint32_t sym) const {
        if (!folded_) return context_find_index(ctx_, sym);
        uint32_t canon = symbol_canon(sym);
        for (int slot = ctx_->count - 1; slot >= 0; slot--)
            if (canons_[slot] == canon) return slot;
        return -1;
    }

    void bind_word(Value& w, int depth) {
        int slot = slot_of(w.word.sym);
        if (slot >= 0) {
            w.word.binding = ctx_;
            // The word now resolves from the context to this cell: that
            // lookup's answer goes into its cache at once, and the context
            // counts as searched, as that lookup would leave it (so a later
            // change to it moves the epoch).  The spec's set-words then
            // assign without a search.
            ctx_->searched = true;
            remember(w, ctx_, &ctx_->values[slot]);
            return;
        }
        if (w.word.binding == ctx_) return;
        for (int i = 0; i < name_count_; i++) {
            if (same_word(names_[i], w.word.sym)) {
                w.word.binding = ctx_;
                return;
            }
        }
        // An unbound word of the spec itself is looked up from the context
        // when the spec runs, and found further up: the same answer, taken
        // from the lookup cache now, saves each new object that search.
        if (depth == 0 && !w.word.binding && ctx_->parent) {
            if (Value* cell = resolve_cached(ctx_->parent, w.word.sym)) {
                ctx_->searched = true;
                remember(w, ctx_, cell);
            }
        }
    }

    Context* ctx_;
    const uint32_t* names_;
    int name_count_;
    bool folded_;
    uint32_t canons_[MAX_FOLDED];
};

}  // namespace

void bind_block_for_object(Series* block, Context* ctx, const uint32_t* names, int name_count) {
    ObjectBinder(ctx, names, name_count).walk(block, 0);
}

static Context* defining_walk(Series* block, int depth) {
    if (!block || depth > 4096) return nullptr;
    for (int32_t i = 0; i < block->tail; i++) {
        const Value& v = series_cells(block)[i];
        if (binds(v.type) && v.word.binding) return v.word.binding;
        if (holds_cells(v.type)) {
            if (Context* c = defining_walk(v.series, depth + 1)) return c;
        }
    }
    return nullptr;
}

Context* defining_context(Series* block) { return defining_walk(block, 0); }

int collect_set_words(Series* block, uint32_t* out, int max) {
    int n = 0;
    for (int32_t i = 0; i < block->tail && n < max; i++) {
        const Value& v = series_cells(block)[i];
        if (v.type == T_SET_WORD) out[n++] = v.word.sym;
    }
    return n;
}

// ---- words --------------------------------------------------------------------

Value* word_resolve_slow(Value& word, Context* start) {
    Value* cell = context_resolve(start, word.word.sym);
    // A miss is not remembered: the word may be defined by the very next step.
    if (cell) remember(word, start, cell);
    return cell;
}

Value* context_find_word_slow(Value& word, Context* ctx) {
    int slot = context_find_index(ctx, word.word.sym);
    if (slot < 0) return nullptr;  // a missing field may be added next
    // Searched from now on, so growing or changing ctx moves the epoch and
    // retires the cached cell.
    ctx->searched = true;
    Value* cell = &ctx->values[slot];
    remember(word, ctx, cell);
    return cell;
}

Value* word_lookup(Value& word) {
    return word_resolve(word, word.word.binding ? word.word.binding : g_current);
}

void word_assign_slow(Value& word, const Value& v) {
    if (Context* c = word.word.binding) {
        context_set(c, word.word.sym, v);
        // Warm the cache for the next assignment when the cell is the bound
        // context's own.
        word_resolve(word, c);
        return;
    }
    if (Value* cell = word_resolve(word, g_current)) {
        *cell = v;
        return;
    }
    context_append(g_global, word.word.sym, v);
}

}  // namespace vanto
