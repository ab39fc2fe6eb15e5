// sort: ordering a block or paren in place, element by element or as
// records of a fixed number of cells.
//
// The range is copied out, an array of record numbers is merge-sorted, and
// the cells are written back in the new order: O(n log n) comparisons, and
// stable, so equal elements keep their order.  A /compare function is script
// code that may raise an error, throw, or change the very block being sorted;
// it only ever sees the copy, and nothing is written back unless the sort
// finished.  The merge sort reads only positions its loops bound, so even a
// comparator that answers inconsistently cannot make it leave the range.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <string_view>
#include <vector>

#include "core/alloc.h"
#include "core/function.h"
#include "core/native.h"
#include "core/series.h"
#include "natives/search_natives.h"
#include "natives/series_util.h"
#include "types/compare.h"

namespace vanto {

namespace {

enum SortSlot : int { S_SERIES, S_CASE, S_SKIP, S_SIZE, S_COMPARE, S_COMPARATOR, S_PART, S_LENGTH, S_ALL, S_REVERSE };

bool callable(const Value& v) {
    return (v.type == T_FUNCTION || v.type == T_NATIVE || v.type == T_OP || v.type == T_ROUTINE) && v.func;
}

int sign_of(double d) { return (d > 0) - (d < 0); }

// Byte strings of one datatype compare byte by byte over the common length,
// the shorter first when one is a prefix of the other.
int text_order(const Value& a, const Value& b, bool fold) {
    std::string_view x = value_bytes(a), y = value_bytes(b);
    std::size_t n = std::min(x.size(), y.size());
    if (!fold) {
        int c = std::memcmp(x.data(), y.data(), n);
        if (c != 0) return c < 0 ? -1 : 1;
    } else {
        for (std::size_t i = 0; i < n; i++) {
            uint8_t cx = ascii_lower(static_cast<uint8_t>(x[i])), cy = ascii_lower(static_cast<uint8_t>(y[i]));
            if (cx != cy) return cx < cy ? -1 : 1;
        }
    }
    return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
}

struct SortOrder {
    FunctionRecord* compare = nullptr;  // a /compare function, or null
    bool fold = true;                   // without /case
    bool by_type = false;               // /all

    // Negative when a goes before b, positive when after, 0 when equal.
    int operator()(const Value& a, const Value& b) const {
        if (compare) return call_compare(a, b);
        if (by_type && a.type != b.type) return a.type < b.type ? -1 : 1;
        if (a.type == b.type && is_byte_series(a.type)) return text_order(a, b, fold);
        return value_compare(a, b);
    }

    int call_compare(const Value& a, const Value& b) const {
        Value args[2] = {a, b};
        Value r = call_function(compare, args, 2);
        switch (r.type) {
            case T_INTEGER: return r.integer > 0 ? 1 : (r.integer < 0 ? -1 : 0);
            case T_DECIMAL: return sign_of(r.decimal);
            case T_LOGIC: return r.logic ? 1 : -1;  // true puts a after b
            default: return 0;
        }
    }
};

// Stable merge sort of v by `before` (strictly goes before): insertion sort
// of short runs, then bottom-up merging.
template <typename Before>
void merge_sort(std::vector<int32_t>& v, Before before) {
    const std::size_t n = v.size();
    constexpr std::size_t RUN = 12;
    for (std::size_t lo = 0; lo < n; lo += RUN) {
        std::size_t hi = std::min(lo + RUN, n);
        for (std::size_t i = lo + 1; i < hi; i++) {
            int32_t x = v[i];
            std::size_t j = i;
            for (; j > lo && before(x, v[j - 1]); j--) v[j] = v[j - 1];
            v[j] = x;
        }
    }
    std::vector<int32_t> merged(n);
    for (std::size_t width = RUN; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            std::size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) merged[k++] = before(v[j], v[i]) ? v[j++] : v[i++];
            while (i < mid) merged[k++] = v[i++];
            while (j < hi) merged[k++] = v[j++];
        }
        v.swap(merged);
    }
}

// Ascending order of 64-bit keys that compare as unsigned numbers, given the
// bits in which any of them differs from another: a least significant digit
// radix sort of 11-bit digits over those bits only (numbers of one magnitude
// share their high bits, which cost nothing).  Short runs are left to
// std::sort.
void radix_sort(uint64_t* keys, std::size_t n, uint64_t differ) {
    if (n < 256) {
        std::sort(keys, keys + n);
        return;
    }
    constexpr int DIGIT = 11;
    constexpr std::size_t RADIX = std::size_t{1} << DIGIT;
    int low = 0, high = 64;
    while (low < 64 && !((differ >> low) & 1)) low++;
    while (high > low && !((differ >> (high - 1)) & 1)) high--;
    const int passes = (high - low + DIGIT - 1) / DIGIT;
    if (passes == 0) return;  // all equal
    std::vector<std::size_t> counts(static_cast<std::size_t>(passes) * RADIX, 0);
    for (std::size_t i = 0; i < n; i++)
        for (int p = 0; p < passes; p++) counts[p * RADIX + ((keys[i] >> (low + p * DIGIT)) & (RADIX - 1))]++;
    std::unique_ptr<uint64_t[]> spare(new uint64_t[n]);
    uint64_t* from = keys;
    uint64_t* to = spare.get();
    for (int p = 0; p < passes; p++) {
        std::size_t* count = counts.data() + p * RADIX;
        std::size_t at = 0;
        for (std::size_t d = 0; d < RADIX; d++) {
            std::size_t c = count[d];
            count[d] = at;
            at += c;
        }
        const int shift = low + p * DIGIT;
        for (std::size_t i = 0; i < n; i++) to[count[(from[i] >> shift) & (RADIX - 1)]++] = from[i];
        std::swap(from, to);
    }
    if (from != keys) std::memcpy(keys, from, n * sizeof(uint64_t));
}

// Blocks of plain integers, the most common thing sorted, are sorted as
// machine integers: equal integers are indistinguishable, so the order of
// ties cannot be observed.  False when the range holds anything else.
bool sort_integers(Series* s, int64_t start, int64_t end, bool descending) {
    const Value* cells = series_cells(s);
    for (int64_t i = start; i < end; i++)
        if (cells[i].type != T_INTEGER) return false;
    // With the sign bit flipped, signed order is unsigned order.
    constexpr uint64_t SIGN = uint64_t{1} << 63;
    const std::size_t n = static_cast<std::size_t>(end - start);
    std::unique_ptr<uint64_t[]> keys(new uint64_t[n]);
    const uint64_t first = static_cast<uint64_t>(cells[start].integer) ^ SIGN;
    uint64_t differ = 0;
    for (int64_t i = start; i < end; i++) {
        uint64_t k = static_cast<uint64_t>(cells[i].integer) ^ SIGN;
        differ |= k ^ first;
        keys[static_cast<std::size_t>(i - start)] = k;
    }
    radix_sort(keys.get(), n, differ);
    Value* out = series_cells(s);
    for (std::size_t i = 0; i < n; i++) {
        uint64_t k = keys[descending ? n - 1 - i : i] ^ SIGN;
        out[start + static_cast<int64_t>(i)] = make_integer(static_cast<int64_t>(k));
    }
    return true;
}

// End of the range to sort: the tail, or with /part the position plus the
// length, limited to the tail.  A length of 0 means the tail; a negative
// one leaves nothing to sort.
int64_t range_end(const Value& series, int64_t start, Value* args) {
    int64_t tail = series.series->tail;
    if (!flag_given(args[S_PART])) return tail;
    const Value& length = args[S_LENGTH];
    int64_t n;
    if (integer_arg(length, &n)) {
        if (n == 0) return tail;
        if (n < 0) return start;
        return n > tail - start ? tail : start + n;
    }
    if (is_series_type(length.type)) {
        n = part_count(series, length);
        return n == 0 ? tail : start + n;
    }
    return tail;
}

void native_sort(Value* result, Value* args, int) {
    const Value& series = args[S_SERIES];
    *result = series;
    if (!is_any_block(series.type)) return;

    int64_t start = clamped_index(series);
    int64_t end = range_end(series, start, args);

    // Records of `size` cells, compared by the cell at `key`; a partial
    // record at the end stays where it is.
    int64_t size = 1, key = 0;
    int64_t n;
    if (flag_given(args[S_SKIP]) && integer_arg(args[S_SIZE], &n) && n > 1) size = n;
    SortOrder order;
    order.fold = !flag_given(args[S_CASE]);
    order.by_type = flag_given(args[S_ALL]);
    if (flag_given(args[S_COMPARE])) {
        const Value& c = args[S_COMPARATOR];
        if (callable(c)) {
            order.compare = c.func;
        } else if (c.type == T_INTEGER && size > 1) {
            // Column k of each record; a column past the record's width
            // would read the next record, so it means the last cell.
            key = c.integer < 1 ? 0 : (c.integer > size ? size - 1 : c.integer - 1);
        }
    }
    int64_t records = end > start ? (end - start) / size : 0;
    if (records < 2) return;

    bool descending = flag_given(args[S_REVERSE]);
    if (size == 1 && !order.compare && sort_integers(series.series, start, end, descending)) return;

    int64_t count = records * size;
    Value* copy = static_cast<Value*>(mem_alloc(sizeof(Value) * static_cast<std::size_t>(count)));
    std::memcpy(copy, series_cells(series.series) + start, sizeof(Value) * static_cast<std::size_t>(count));
    std::vector<int32_t> perm(static_cast<std::size_t>(records));
    std::iota(perm.begin(), perm.end(), 0);
    merge_sort(perm, [&](int32_t x, int32_t y) {
        int c = order(copy[x * size + key], copy[y * size + key]);
        return descending ? c > 0 : c < 0;
    });

    // The comparator may have shortened the block: write back only what
    // is still inside it.
    Series* s = series.series;
    int64_t limit = std::min<int64_t>(start + count, s->tail);
    Value* cells = series_cells(s);
    for (int64_t i = 0; i < records; i++)
        for (int64_t k = 0; k < size; k++) {
            int64_t at = start + i * size + k;
            if (at < limit) cells[at] = copy[perm[static_cast<std::size_t>(i)] * size + k];
        }
}

// A new block of the elements from the position on, each dropped when it is
// equal to one already taken.
void native_unique(Value* result, Value* args, int) {
    const Value& set = args[0];
    *result = set;
    if (set.type != T_BLOCK) return;
    int64_t from = clamped_index(set);
    int64_t n = set.series->tail - from;
    Value out = make_block(static_cast<int>(std::max<int64_t>(n, 1)));
    const Value* cells = series_cells(set.series) + from;
    MatchIndex seen(Relation::EQUAL, static_cast<std::size_t>(n));
    for (int64_t i = 0; i < n; i++) {
        if (seen.contains(cells[i])) continue;
        seen.add(&cells[i]);
        series_append_cell(out.series, cells[i]);
    }
    *result = out;
}

const NativeBinding SORT_NATIVES[] = {
    {"sort", native_sort},
    {"unique", native_unique},
};

}  // namespace

void register_sort_natives() { register_natives(SORT_NATIVES); }

}  // namespace vanto
