#include "core/symbol.h"

#include <cstdlib>
#include <cstring>

namespace vanto {

const uint32_t* g_symbol_canons = nullptr;

namespace {

// Start-up alone interns over a thousand words, and every scanned word is
// looked up once, so the table is built for that: one open-addressed array
// of symbol ids keyed by a hash of the case-folded spelling.  All spellings
// of a word land in the same probe sequence, so one lookup finds the exact
// spelling or, failing that, the first spelling of the word, whose canonical
// id a new spelling shares.  Texts are carved from large chunks instead of
// one allocation each.

struct Symbol {
    const char* text;  // zero-terminated, never freed: symbols live as long as the process
    uint32_t length;
    uint32_t hash;     // of the folded spelling
};

struct Slot {
    uint32_t hash;
    uint32_t id_plus_1;  // 0: empty
};

// Plain data, zero until the first intern: nothing to construct or destroy,
// whatever order other files' static initialisers run in.
struct SymbolTable {
    Symbol* symbols;
    uint32_t* canons;     // parallel to symbols, exposed as g_symbol_canons
    uint32_t count;
    uint32_t capacity;    // of symbols and canons
    Slot* slots;
    uint32_t slot_mask;   // slot count - 1; the count is a power of two
    char* chunk;          // where the next text goes
    std::size_t chunk_left;
};

SymbolTable g_table;

constexpr uint32_t FIRST_CAPACITY = 2048;
constexpr uint32_t FIRST_SLOTS = 4096;
constexpr std::size_t CHUNK = 16384;

void* checked_alloc(std::size_t bytes) {
    void* p = std::malloc(bytes);
    if (!p) std::abort();
    return p;
}

void* checked_realloc(void* old, std::size_t bytes) {
    void* p = std::realloc(old, bytes);
    if (!p) std::abort();
    return p;
}

inline unsigned char fold_byte(unsigned char c) {
    return static_cast<unsigned char>(static_cast<unsigned>(c - 'A') < 26u ? c | 0x20 : c);
}

// Eight bytes with their ASCII capitals made small, all at once.
inline uint64_t fold_word(uint64_t x) {
    constexpr uint64_t ONES = 0x0101010101010101ull;
    constexpr uint64_t HIGH = 0x8080808080808080ull;
    uint64_t low7 = x & ~HIGH;
    uint64_t at_least_a = low7 + (0x80 - 'A') * ONES;  // high bit: low 7 bits >= 'A'
    uint64_t above_z = low7 + (0x80 - 'Z' - 1) * ONES;  // high bit: low 7 bits > 'Z'
    uint64_t capitals = at_least_a & ~above_z & ~x & HIGH;
    return x | capitals >> 2;  // 0x80 >> 2 is the case bit
}

inline uint64_t mix(uint64_t h, uint64_t word) {
    h = (h ^ word) * 0x9e3779b97f4a7c15ull;
    return h ^ (h >> 29);
}

inline uint64_t load8(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint64_t load4(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The last 1 to 7 bytes of a text of n bytes (n >= 1) in one word, read
// without touching anything outside the text: overlapping loads where the
// text is long enough, so equal texts always give equal words.
inline uint64_t tail_word(const char* text, std::size_t n, std::size_t rest) {
    const char* end = text + n;
    if (n >= 8) return load8(end - 8);
    if (rest >= 4) return load4(end - rest) | load4(end - 4) << 32;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(end - rest);
    return uint64_t{p[0]} | uint64_t{p[rest / 2]} << 8 | uint64_t{p[rest - 1]} << 16;
}

// A hash of the folded spelling, eight bytes at a time: words are short and
// every scanned word is hashed.
uint32_t folded_hash(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    uint64_t h = 0x243f6a8885a308d3ull ^ n;
    std::size_t rest = n;
    for (; rest >= 8; p += 8, rest -= 8) h = mix(h, fold_word(load8(p)));
    if (rest) h = mix(h, fold_word(tail_word(text.data(), n, rest)));
    h *= 0xff51afd7ed558ccdull;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// Byte equality of two texts of n bytes, for the short texts words are.
inline bool equal_bytes(const char* a, const char* b, std::size_t n) {
    std::size_t rest = n;
    for (; rest >= 8; a += 8, b += 8, rest -= 8)
        if (load8(a) != load8(b)) return false;
    if (!rest) return true;
    a -= n - rest;
    b -= n - rest;
    return tail_word(a, n, rest) == tail_word(b, n, rest);
}

bool equal_folded(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; i++)
        if (fold_byte(static_cast<unsigned char>(a[i])) != fold_byte(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

void place(Slot* slots, uint32_t mask, uint32_t hash, uint32_t id) {
    uint32_t i = hash & mask;
    while (slots[i].id_plus_1) i = (i + 1) & mask;
    slots[i] = Slot{hash, id + 1};
}

void grow_slots(SymbolTable& t) {
    uint32_t count = t.slots ? (t.slot_mask + 1) * 2 : FIRST_SLOTS;
    Slot* fresh = static_cast<Slot*>(std::calloc(count, sizeof(Slot)));
    if (!fresh) std::abort();
    for (uint32_t id = 0; id < t.count; id++) place(fresh, count - 1, t.symbols[id].hash, id);
    std::free(t.slots);
    t.slots = fresh;
    t.slot_mask = count - 1;
}

void grow_symbols(SymbolTable& t) {
    uint32_t capacity = t.capacity ? t.capacity * 2 : FIRST_CAPACITY;
    t.symbols = static_cast<Symbol*>(checked_realloc(t.symbols, capacity * sizeof(Symbol)));
    t.canons = static_cast<uint32_t*>(checked_realloc(t.canons, capacity * sizeof(uint32_t)));
    t.capacity = capacity;
    g_symbol_canons = t.canons;
}

const char* store_text(SymbolTable& t, std::string_view text) {
    std::size_t need = text.size() + 1;
    char* at;
    if (need > CHUNK / 4) {
        at = static_cast<char*>(checked_alloc(need));  // a long word gets its own block
    } else {
        if (need > t.chunk_left) {
            t.chunk = static_cast<char*>(checked_alloc(CHUNK));
            t.chunk_left = CHUNK;
        }
        at = t.chunk;
        t.chunk += need;
        t.chunk_left -= need;
    }
    std::memcpy(at, text.data(), text.size());
    at[text.size()] = 0;
    return at;
}

}  // namespace

uint32_t intern(std::string_view text) {
    SymbolTable& t = g_table;
    if (!t.slots) grow_slots(t);
    uint32_t hash = folded_hash(text);
    uint32_t canon = UINT32_MAX;  // the first spelling of this word seen in the probe, if any
    for (uint32_t i = hash & t.slot_mask;; i = (i + 1) & t.slot_mask) {
        const Slot& slot = t.slots[i];
        if (!slot.id_plus_1) break;
        if (slot.hash != hash) continue;
        uint32_t id = slot.id_plus_1 - 1;
        const Symbol& sym = t.symbols[id];
        if (sym.length != text.size()) continue;
        if (equal_bytes(sym.text, text.data(), text.size())) return id;
        if (canon == UINT32_MAX && equal_folded(sym.text, text.data(), text.size())) canon = t.canons[id];
    }

    if (text.size() > UINT32_MAX - 1) std::abort();
    if (t.count == t.capacity) grow_symbols(t);
    uint32_t id = t.count;
    t.symbols[id] = Symbol{store_text(t, text), static_cast<uint32_t>(text.size()), hash};
    t.canons[id] = canon == UINT32_MAX ? id : canon;
    t.count++;
    // Kept at most half full, so probes stay short.
    if (t.count * 2 > t.slot_mask + 1) {
        grow_slots(t);
    } else {
        place(t.slots, t.slot_mask, hash, id);
    }
    return id;
}

const char* symbol_text(uint32_t sym) { return g_table.symbols[sym].text; }
std::size_t symbol_length(uint32_t sym) { return g_table.symbols[sym].length; }
std::size_t symbol_count() { return g_table.count; }

}  // namespace vanto
