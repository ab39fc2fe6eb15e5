#include "core/series.h"

#include <cstring>
#include <unordered_map>

#include "core/alloc.h"

namespace vanto {

static std::size_t element_size(int32_t kind) {
    return kind == SER_CELLS ? sizeof(Value) : 1;
}

// Bytes of a data area of `capacity` elements (text keeps one byte more for
// its terminator).
static std::size_t data_bytes(int32_t kind, int64_t capacity) {
    return static_cast<std::size_t>(capacity) * element_size(kind) + (kind == SER_TEXT ? 1 : 0);
}

static void* alloc_data(int32_t kind, int64_t capacity) {
    std::size_t n = data_bytes(kind, capacity);
    return kind == SER_CELLS ? mem_alloc(n) : mem_alloc_bytes(n);
}

static void terminate(Series* s) {
    if (s->kind == SER_TEXT) series_bytes(s)[s->tail] = 0;
}

Series* series_make(SeriesKind kind, int64_t n) {
    if (n < 1) n = 1;
    if (n > INT32_MAX - 1) raise_no_memory();
    // A small series gets its first data area in the same allocation as
    // its header: most series are made small and many never grow, so this
    // halves the allocations of loading, copying and building values.  A
    // series that grows moves its data to an area of its own.
    constexpr std::size_t INLINE_DATA = 256;
    std::size_t bytes = data_bytes(kind, n);
    Series* s;
    if (bytes <= INLINE_DATA) {
        s = static_cast<Series*>(mem_alloc(sizeof(Series) + bytes));
        s->data = s + 1;
    } else {
        s = mem_new<Series>();
        s->data = alloc_data(kind, n);
    }
    s->refcount = 1;
    s->kind = kind;
    s->tail = 0;
    s->capacity = static_cast<int32_t>(n);
    s->tail_newline = 0;
    s->evals = 0;
    s->plan = nullptr;
    terminate(s);
    return s;
}

void series_ensure(Series* s, int64_t n) {
    if (s->capacity >= n) return;
    // Series positions are 32-bit; a series cannot grow past that.
    if (n > INT32_MAX - 1) raise_no_memory();
    int64_t cap = s->capacity;
    while (cap < n) cap *= 2;
    if (cap > INT32_MAX - 1) cap = INT32_MAX - 1;
    void* fresh = alloc_data(s->kind, cap);
    std::memcpy(fresh, s->data, static_cast<std::size_t>(s->tail) * element_size(s->kind));
    s->data = fresh;
    s->capacity = static_cast<int32_t>(cap);
    terminate(s);
}

void series_append_cell(Series* s, const Value& v) {
    if (s->tail >= s->capacity) series_ensure(s, int64_t{s->tail} + 1);
    if (s->kind == SER_CELLS) series_cells(s)[s->tail] = v;
    s->tail++;
    terminate(s);
}

void series_append_byte(Series* s, uint8_t b) {
    if (s->tail >= s->capacity) series_ensure(s, int64_t{s->tail} + 1);
    if (s->kind == SER_CELLS) {
        // A cell series never takes raw bytes; keep the invariant that every
        // cell below the tail is a valid value.
        series_cells(s)[s->tail] = make_none();
    } else {
        series_bytes(s)[s->tail] = b;
    }
    s->tail++;
    terminate(s);
}

// Short copies, the usual pieces of text appended one at a time, as a few
// fixed-size moves rather than a call of memcpy.  The ranges never overlap.
static void copy_bytes(uint8_t* to, const uint8_t* from, std::size_t n) {
    if (n >= 8 && n <= 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n > 0 && n < 4) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    } else {
        std::memcpy(to, from, n);
    }
}

void series_append_bytes(Series* s, const void* bytes, std::size_t n) {
    if (n == 0) return;
    int64_t end = int64_t{s->tail} + static_cast<int64_t>(n);
    // Growing keeps the old data valid, so bytes read from this very series
    // are still there to copy.
    if (end > s->capacity) series_ensure(s, end);
    copy_bytes(series_bytes(s) + s->tail, static_cast<const uint8_t*>(bytes), n);
    s->tail = static_cast<int32_t>(end);
    terminate(s);
}

void series_append_text(Series* s, const char* text) {
    series_append_bytes(s, text, std::strlen(text));
}

static int64_t clamp_position(const Series* s, int64_t pos) {
    if (pos < 0) return 0;
    if (pos > s->tail) return s->tail;
    return pos;
}

void series_insert_cell(Series* s, int64_t pos, const Value& v) {
    if (s->kind != SER_CELLS) {
        series_insert_byte(s, pos, v.raw[0]);
        return;
    }
    series_ensure(s, int64_t{s->tail} + 1);
    pos = clamp_position(s, pos);
    Value* cells = series_cells(s);
    std::memmove(cells + pos + 1, cells + pos, static_cast<std::size_t>(s->tail - pos) * sizeof(Value));
    cells[pos] = v;
    s->tail++;
}

void series_insert_byte(Series* s, int64_t pos, uint8_t b) {
    if (s->kind == SER_CELLS) {
        series_insert_cell(s, pos, make_char(b));
        return;
    }
    series_ensure(s, int64_t{s->tail} + 1);
    pos = clamp_position(s, pos);
    uint8_t* bytes = series_bytes(s);
    std::memmove(bytes + pos + 1, bytes + pos, static_cast<std::size_t>(s->tail - pos));
    bytes[pos] = b;
    s->tail++;
    terminate(s);
}

int64_t series_remove(Series* s, int64_t pos, int64_t count) {
    if (pos < 0) pos = 0;
    if (pos > s->tail) return pos;
    if (count > s->tail - pos) count = s->tail - pos;
    if (count <= 0) return pos;
    std::size_t esize = element_size(s->kind);
    uint8_t* base = static_cast<uint8_t*>(s->data);
    std::memmove(base + (pos)*esize, base + (pos + count) * esize,
                 static_cast<std::size_t>(s->tail - pos - count) * esize);
    s->tail -= static_cast<int32_t>(count);
    terminate(s);
    return s->tail;
}

void series_add_ref(Series* s) {
    if (s) s->refcount++;
}

void series_release(Series* s) {
    // The collector owns the memory; the count is kept for callers that
    // observe it, and a released series is simply left to be collected.
    if (s) s->refcount--;
}

void series_set_tail(Series* s, int64_t tail) {
    series_ensure(s, tail);
    s->tail = static_cast<int32_t>(tail);
    terminate(s);
}

Series* series_copy(const Series* s, int64_t from) {
    if (from < 0) from = 0;
    int64_t n = from < s->tail ? s->tail - from : 0;
    Series* out = series_make(static_cast<SeriesKind>(s->kind), n);
    std::memcpy(out->data, static_cast<const uint8_t*>(s->data) + from * element_size(s->kind),
                static_cast<std::size_t>(n) * element_size(s->kind));
    out->tail = static_cast<int32_t>(n);
    terminate(out);
    return out;
}

namespace {

// Copies made so far in one deep copy, by original series.  Most copies
// (function bodies, above all) hold a handful of nested blocks, so they are
// looked up in a short array; only a large copy builds a hash map.
class CopyMap {
public:
    Series* find(const Series* s) const {
        if (!large_.empty()) {
            auto seen = large_.find(s);
            return seen == large_.end() ? nullptr : seen->second;
        }
        for (int i = 0; i < count_; i++)
            if (small_[i].first == s) return small_[i].second;
        return nullptr;
    }
    void add(const Series* s, Series* copy) {
        if (large_.empty() && count_ < SMALL) {
            small_[count_++] = {s, copy};
            return;
        }
        if (large_.empty())
            for (int i = 0; i < count_; i++) large_.emplace(small_[i].first, small_[i].second);
        large_.emplace(s, copy);
    }

private:
    static constexpr int SMALL = 24;
    std::pair<const Series*, Series*> small_[SMALL];
    int count_ = 0;
    std::unordered_map<const Series*, Series*> large_;
};

Series* copy_deep(const Series* s, int64_t from, CopyMap& done) {
    Series* out = series_copy(s, from);
    if (s->kind != SER_CELLS) return out;
    done.add(s, out);
    Value* cells = series_cells(out);
    for (int32_t i = 0; i < out->tail; i++) {
        Value& v = cells[i];
        if (!holds_cells(v.type)) continue;
        if (Series* seen = done.find(v.series)) {
            v.series = seen;
        } else {
            // Nested values keep their own position; the copy holds the
            // whole of their series so that position stays meaningful.
            v.series = copy_deep(v.series, 0, done);
        }
    }
    return out;
}

}  // namespace

Series* series_copy_deep(const Series* s, int64_t from) {
    CopyMap done;
    return copy_deep(s, from, done);
}

}  // namespace vanto
