// The set natives -- union, intersect, difference, exclude -- on two blocks
// or two bitsets.  (complement lives with the bitsets.)
//
// On blocks every element of both series takes part, from the head whatever
// the positions, and the result keeps the order of set1 then set2.  Whether
// an element is "in" a set is the element match without case sensitivity,
// answered by a MatchIndex, so the cost is linear rather than a comparison
// of every pair.  Any other pairing of datatypes gives set1 back unchanged.
#include "core/native.h"
#include "core/series.h"
#include "natives/search_natives.h"
#include "types/bitset.h"

namespace vanto {

namespace {

enum class SetOp { UNION, INTERSECT, DIFFERENCE, EXCLUDE };

// The cells of a whole block: its elements from the head.
struct Cells {
    const Value* at;
    int64_t n;
};

Cells whole(const Value& block) { return Cells{series_cells(block.series), block.series->tail}; }

MatchIndex index_of(Cells set) {
    MatchIndex index(Relation::FOLDED_MATCH, static_cast<std::size_t>(set.n));
    for (int64_t i = 0; i < set.n; i++) index.add(&set.at[i]);
    return index;
}

// Append the elements of `from` that `keep` accepts; with `distinct` also
// drop those matching an element the result already holds.
template <typename Keep>
void take(Series* out, MatchIndex& taken, Cells from, bool distinct, Keep keep) {
    for (int64_t i = 0; i < from.n; i++) {
        const Value& e = from.at[i];
        if (!keep(e) || (distinct && taken.contains(e))) continue;
        if (distinct) taken.add(&e);
        series_append_cell(out, e);
    }
}

Value block_set(SetOp op, const Value& set1, const Value& set2) {
    Cells a = whole(set1), b = whole(set2);
    Value out = make_block(static_cast<int>(a.n + (op == SetOp::UNION || op == SetOp::DIFFERENCE ? b.n : 0) + 1));
    MatchIndex taken(Relation::FOLDED_MATCH, static_cast<std::size_t>(a.n + b.n));
    auto any = [](const Value&) { return true; };
    switch (op) {
        case SetOp::UNION:
            take(out.series, taken, a, true, any);
            take(out.series, taken, b, true, any);
            break;
        case SetOp::INTERSECT: {
            MatchIndex in_b = index_of(b);
            take(out.series, taken, a, false, [&](const Value& e) { return in_b.contains(e); });
            break;
        }
        case SetOp::EXCLUDE: {
            MatchIndex in_b = index_of(b);
            take(out.series, taken, a, false, [&](const Value& e) { return !in_b.contains(e); });
            break;
        }
        case SetOp::DIFFERENCE: {
            MatchIndex in_a = index_of(a), in_b = index_of(b);
            take(out.series, taken, a, true, [&](const Value& e) { return !in_b.contains(e); });
            take(out.series, taken, b, true, [&](const Value& e) { return !in_a.contains(e); });
            break;
        }
    }
    return out;
}

uint8_t bitset_byte(const Value& bits, int i) {
    const Series* s = bits.series;
    return s && i < s->tail ? series_bytes(s)[i] : 0;
}

Value bitset_set(SetOp op, const Value& set1, const Value& set2) {
    Value out = make_bitset();
    uint8_t* bytes = series_bytes(out.series);
    for (int i = 0; i < BITSET_BYTES; i++) {
        uint8_t x = bitset_byte(set1, i), y = bitset_byte(set2, i);
        switch (op) {
            case SetOp::UNION: bytes[i] = x | y; break;
            case SetOp::INTERSECT: bytes[i] = x & y; break;
            case SetOp::DIFFERENCE: bytes[i] = x ^ y; break;
            case SetOp::EXCLUDE: bytes[i] = x & static_cast<uint8_t>(~y); break;
        }
    }
    return out;
}

void set_native(SetOp op, Value* result, const Value* args) {
    const Value& set1 = args[0];
    const Value& set2 = args[1];
    if (set1.type == T_BLOCK && set2.type == T_BLOCK) *result = block_set(op, set1, set2);
    else if (set1.type == T_BITSET && set2.type == T_BITSET) *result = bitset_set(op, set1, set2);
    else *result = set1;
}

void native_union(Value* result, Value* args, int) { set_native(SetOp::UNION, result, args); }
void native_intersect(Value* result, Value* args, int) { set_native(SetOp::INTERSECT, result, args); }
void native_difference(Value* result, Value* args, int) { set_native(SetOp::DIFFERENCE, result, args); }
void native_exclude(Value* result, Value* args, int) { set_native(SetOp::EXCLUDE, result, args); }

const NativeBinding SET_NATIVES[] = {
    {"union", native_union},
    {"intersect", native_intersect},
    {"difference", native_difference},
    {"exclude", native_exclude},
};

}  // namespace

void register_set_natives() { register_natives(SET_NATIVES); }

}  // namespace vanto
