// The element match and the hashes that let the set natives and `unique`
// find related values without comparing every pair.
#include <cmath>
#include <cstring>

#include "core/series.h"
#include "core/symbol.h"
#include "natives/search_natives.h"
#include "natives/series_util.h"
#include "types/compare.h"

namespace vanto {

static bool folded_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); i++)
        if (ascii_lower(static_cast<uint8_t>(a[i])) != ascii_lower(static_cast<uint8_t>(b[i]))) return false;
    return true;
}

bool element_match(const Value& e, const Value& v, bool case_sensitive) {
    if (v.type == T_DATATYPE) return e.type == v.datatype;
    if (!case_sensitive) {
        if (e.type == T_CHAR && v.type == T_CHAR) return ascii_lower(e.chr) == ascii_lower(v.chr);
        if (e.type == T_STRING && v.type == T_STRING) return folded_equal(value_bytes(e), value_bytes(v));
    }
    return value_equal(e, v);
}

// ---- hashing ----------------------------------------------------------------

namespace {

uint64_t mix(uint64_t h, uint64_t x) {
    h ^= x + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

uint64_t finish(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

uint64_t bytes_hash(std::string_view bytes, bool fold) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (char c : bytes) {
        uint8_t b = static_cast<uint8_t>(c);
        h = (h ^ (fold ? ascii_lower(b) : b)) * 0x100000001b3ULL;
    }
    return h;
}

// Integers and decimals that are equal must hash alike, so both hash as the
// double they compare through.  (Integers beyond 2^53 that round to the same
// double share a bucket; the bucket scan still tells them apart.)
uint64_t number_hash(double d) {
    if (d == 0.0) d = 0.0;  // -0.0 equals 0.0
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return mix(T_DECIMAL, bits);
}

// Nested blocks take part in a hash only up to a fixed number of elements in
// all, so hashing a huge or self-containing structure stays cheap.  Equal
// blocks walk identical element sequences, so they spend the budget alike.
struct HashBudget {
    int left = 64;
};

uint64_t equal_hash(const Value& v, HashBudget& budget) {
    switch (v.type) {
        case T_NONE: case T_UNSET:
            return v.type;
        case T_INTEGER:
            return number_hash(static_cast<double>(v.integer));
        case T_DECIMAL:
            return number_hash(v.decimal);
        case T_MONEY:
            return mix(T_MONEY, static_cast<uint64_t>(v.integer));
        case T_CHAR:
            return mix(T_CHAR, v.chr);
        case T_LOGIC:
            return mix(T_LOGIC, v.logic);
        case T_DATATYPE:
            return mix(T_DATATYPE, v.datatype);
        case T_TUPLE: {
            uint64_t h = mix(T_TUPLE, v.tuple_len);
            for (int i = 0; i < v.tuple_len && i < MAX_TUPLE; i++) h = mix(h, v.tuple[i]);
            return h;
        }
        case T_PAIR:
            return mix(mix(T_PAIR, static_cast<uint64_t>(v.pair.x)), static_cast<uint64_t>(v.pair.y));
        case T_STRING: case T_BINARY: case T_FILE: case T_URL: case T_EMAIL: case T_ISSUE: case T_TAG:
            return mix(v.type, bytes_hash(value_bytes(v), false));
        case T_BLOCK: case T_PAREN: {
            int64_t n = remaining(v);
            uint64_t h = mix(v.type, static_cast<uint64_t>(n));
            const Value* cells = series_cells(v.series) + clamped_index(v);
            for (int64_t i = 0; i < n && budget.left > 0; i++) {
                budget.left--;
                h = mix(h, equal_hash(cells[i], budget));
            }
            return h;
        }
        case T_WORD: case T_SET_WORD: case T_GET_WORD: case T_LIT_WORD: case T_REFINEMENT:
            return mix(v.type, symbol_canon(v.word.sym));
        case T_TIME:
            return mix(mix(T_TIME, static_cast<uint64_t>(v.time.seconds)), static_cast<uint32_t>(v.time.nanos));
        case T_DATE:
            return mix(T_DATE, static_cast<uint64_t>(date_absolute_seconds(v)));
        default: {
            // Equality of the remaining types is identity of the record the
            // payload refers to.
            uint64_t bits;
            std::memcpy(&bits, &v.handle, sizeof bits);
            return mix(v.type, bits);
        }
    }
}

bool is_nan(const Value& v) { return v.type == T_DECIMAL && std::isnan(v.decimal); }

}  // namespace

uint64_t relation_hash(const Value& v, Relation rel) {
    if (rel == Relation::FOLDED_MATCH) {
        if (v.type == T_CHAR) return finish(mix(T_CHAR, ascii_lower(v.chr)));
        if (v.type == T_STRING) return finish(mix(T_STRING, bytes_hash(value_bytes(v), true)));
    }
    HashBudget budget;
    return finish(equal_hash(v, budget));
}

// ---- MatchIndex -------------------------------------------------------------

MatchIndex::MatchIndex(Relation rel, std::size_t expected) : rel_(rel) {
    std::size_t size = 16;
    while (size < expected * 2) size *= 2;
    slots_.assign(size, Slot{0, nullptr});
}

void MatchIndex::grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.size() * 2, Slot{0, nullptr});
    std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (!s.value) continue;
        std::size_t i = s.hash & mask;
        while (slots_[i].value) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

void MatchIndex::add(const Value* v) {
    if (rel_ == Relation::FOLDED_MATCH && v->type == T_DATATYPE) {
        if (v->datatype < TYPE_COUNT) datatypes_[v->datatype] = true;
        return;
    }
    // A not-a-number is related to nothing, so it need not be found.
    if (is_nan(*v)) return;
    if ((used_ + 1) * 2 > slots_.size()) grow();
    uint64_t h = relation_hash(*v, rel_);
    std::size_t mask = slots_.size() - 1;
    std::size_t i = h & mask;
    while (slots_[i].value) i = (i + 1) & mask;
    slots_[i] = Slot{h, v};
    used_++;
}

bool MatchIndex::contains(const Value& x) const {
    if (rel_ == Relation::FOLDED_MATCH && x.type < TYPE_COUNT && datatypes_[x.type]) return true;
    if (is_nan(x)) return false;
    uint64_t h = relation_hash(x, rel_);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask; slots_[i].value; i = (i + 1) & mask) {
        if (slots_[i].hash != h) continue;
        const Value& y = *slots_[i].value;
        if (rel_ == Relation::EQUAL ? value_equal(x, y) : element_match(x, y, false)) return true;
    }
    return false;
}

}  // namespace vanto
