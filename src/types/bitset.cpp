// Building bitsets from specs, `charset` and `complement`.
#include "types/bitset.h"

#include <cstring>

#include "core/native.h"
#include "core/native_registry.h"
#include "core/series.h"
#include "core/symbol.h"

namespace vanto {

Value make_bitset() {
    Series* s = series_make(SER_BYTES, BITSET_BYTES);
    series_set_tail(s, BITSET_BYTES);
    std::memset(series_bytes(s), 0, BITSET_BYTES);
    return make_series_value(T_BITSET, s);
}

Value make_bitset_of(const char* bytes, std::size_t n) {
    Value v = make_bitset();
    for (std::size_t i = 0; i < n; i++) bitset_add(v, static_cast<uint8_t>(bytes[i]));
    return v;
}

bool bitset_has(const Value& bitset, uint8_t byte) {
    const Series* s = bitset.series;
    return byte / 8 < s->tail && (series_bytes(s)[byte / 8] >> (byte % 8) & 1) != 0;
}

void bitset_add(const Value& bitset, uint8_t byte) {
    Series* s = bitset.series;
    if (byte / 8 < s->tail) series_bytes(s)[byte / 8] |= static_cast<uint8_t>(1u << (byte % 8));
}

namespace {

int bitset_length(const Value& v) { return v.series->tail < BITSET_BYTES ? v.series->tail : BITSET_BYTES; }

// Bytes of a text from its position; only the ASCII ones count, so text in
// an 8-bit encoding cannot slip accented letters into a class by accident.
void add_ascii_text(const Value& bitset, const Value& text) {
    const Series* s = text.series;
    for (int32_t i = text.index; i < s->tail; i++) {
        uint8_t c = series_bytes(s)[i];
        if (c < 128) bitset_add(bitset, c);
    }
}

bool is_dash(const Value& v) {
    return v.type == T_WORD && symbol_length(v.word.sym) == 1 && symbol_text(v.word.sym)[0] == '-';
}

// End of a range `a - z`: the first letter of a word's spelling.  A char is
// taken by its code, so `a - #"z"` reads as one would expect.
bool range_end(const Value& v, uint8_t* end) {
    if (v.type == T_WORD) {
        *end = static_cast<uint8_t>(symbol_text(v.word.sym)[0]);
        return true;
    }
    if (v.type == T_CHAR) {
        *end = v.chr;
        return true;
    }
    return false;
}

void add_block(const Value& bitset, const Value& block) {
    const Series* s = block.series;
    const Value* cells = series_cells(s);
    for (int32_t i = 0; i < s->tail; i++) {
        const Value& e = cells[i];
        switch (e.type) {
            case T_CHAR: bitset_add(bitset, e.chr); break;
            case T_STRING: add_ascii_text(bitset, e); break;
            case T_BINARY: {
                const Series* bin = e.series;
                for (int32_t k = 0; k < bin->tail; k++) bitset_add(bitset, series_bytes(bin)[k]);
                break;
            }
            case T_BITSET: {
                int n = bitset_length(e) < bitset_length(bitset) ? bitset_length(e) : bitset_length(bitset);
                for (int k = 0; k < n; k++) series_bytes(bitset.series)[k] |= series_bytes(e.series)[k];
                break;
            }
            case T_WORD: {
                uint8_t end;
                if (i + 2 < s->tail && is_dash(cells[i + 1]) && range_end(cells[i + 2], &end)) {
                    unsigned start = static_cast<uint8_t>(symbol_text(e.word.sym)[0]);
                    for (unsigned c = start; c <= end; c++) bitset_add(bitset, static_cast<uint8_t>(c));
                    i += 2;
                }
                break;
            }
            default: break;  // a lone word, numbers and the rest add nothing
        }
    }
}

}  // namespace

Value bitset_from_charset_spec(const Value& spec) {
    Value v = make_bitset();
    if (spec.type == T_BLOCK) add_block(v, spec);
    return v;
}

Value bitset_from_spec(const Value& spec) {
    Value v = make_bitset();
    if (spec.type == T_STRING) add_ascii_text(v, spec);
    if (spec.type == T_BLOCK) add_block(v, spec);
    return v;
}

Value bitset_to(const Value& spec) {
    return spec.type == T_BITSET ? spec : bitset_from_charset_spec(spec);
}

Value bitset_complement(const Value& bitset) {
    Value v = make_bitset();
    for (int k = 0; k < BITSET_BYTES; k++) {
        uint8_t old = k < bitset_length(bitset) ? series_bytes(bitset.series)[k] : 0;
        series_bytes(v.series)[k] = static_cast<uint8_t>(~old);
    }
    return v;
}

namespace {

void native_charset(Value* result, Value* args, int) { *result = bitset_from_charset_spec(args[0]); }

// Integers by their bits, logic by its value, bitsets by their members;
// anything else comes back unchanged.
void native_complement(Value* result, Value* args, int) {
    const Value& v = args[0];
    switch (v.type) {
        case T_INTEGER: *result = make_integer(~v.integer); break;
        case T_LOGIC: *result = make_logic(!v.logic); break;
        case T_BITSET: *result = bitset_complement(v); break;
        default: *result = v; break;
    }
}

const NativeBinding BITSET_NATIVES[] = {
    {"charset", native_charset},
    {"complement", native_complement},
};

}  // namespace

void register_bitset_natives() { register_natives(BITSET_NATIVES); }

}  // namespace vanto
