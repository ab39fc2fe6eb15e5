// Series: the growable arrays behind strings, binaries, blocks, paths and
// bitsets.
//
// A value refers to a series by pointer plus its own index, so many values
// share one series at different positions and see each other's changes.
// Three kinds of element storage exist:
//
//   SER_CELLS   Value cells (blocks, parens, the path types)
//   SER_TEXT    bytes followed by a 0 terminator that every change rewrites,
//               so the data can be handed to C text functions directly
//   SER_BYTES   raw bytes without terminator (binary!, bitset!)
//
// Capacity doubles when more room is needed (1, 2, 4, 8 ...), so appends are
// amortised O(1).  The data pointer may move on growth: never keep a pointer
// into the data across an operation that can grow the series.
//
// The reference count is kept because `as-string`/`as-binary` and the
// scratch-block discard of `copy`/`make` observe it; memory itself is
// reclaimed by the collector, never by `release`.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/value.h"

namespace vanto {

struct Plan;

enum SeriesKind : int32_t { SER_BYTES = 3, SER_TEXT = 5, SER_CELLS = 10 };

struct Series {
    int32_t refcount;     // 1 when made; raised only by shared views
    uint8_t kind;         // SeriesKind
    uint8_t tail_newline; // 1 on a loaded top-level block: mold ends it with a line feed
    uint16_t evals;       // whole-block evaluations so far, until a plan is made
    int32_t tail;         // elements in use
    int32_t capacity;     // elements the data area holds (never below 1)
    void* data;           // Value[capacity], or bytes (capacity + 1 for SER_TEXT)
    Plan* plan;           // the evaluator's plan of a block run often (core/plan.h)
};
static_assert(sizeof(Series) == 32, "a series header stays one 32-byte allocation");

Series* series_make(SeriesKind kind, int64_t n);
void series_ensure(Series* s, int64_t n);
void series_append_cell(Series* s, const Value& v);
void series_append_byte(Series* s, uint8_t b);
void series_append_bytes(Series* s, const void* bytes, std::size_t n);
void series_append_text(Series* s, const char* text);
// Insert one element at pos (clamped to 0..tail).  Byte series store the
// payload's low byte of the cell.
void series_insert_cell(Series* s, int64_t pos, const Value& v);
void series_insert_byte(Series* s, int64_t pos, uint8_t b);
// Remove count elements from pos; returns the new tail, or the clamped
// position when nothing was removed.
int64_t series_remove(Series* s, int64_t pos, int64_t count);
void series_add_ref(Series* s);
void series_release(Series* s);
// Set the tail directly (used after filling reserved room); rewrites the
// terminator of a text series.
void series_set_tail(Series* s, int64_t tail);

// A copy of the elements from `from` to the tail.  The deep copy also copies
// every nested block, paren and path (a series met again while copying -- a
// block containing itself -- is shared, not copied again, so cycles end).
Series* series_copy(const Series* s, int64_t from);
Series* series_copy_deep(const Series* s, int64_t from);

inline Value* series_cells(Series* s) { return static_cast<Value*>(s->data); }
inline const Value* series_cells(const Series* s) { return static_cast<const Value*>(s->data); }
inline Value* cell_at(Series* s, int64_t i) { return series_cells(s) + i; }
inline uint8_t* series_bytes(Series* s) { return static_cast<uint8_t*>(s->data); }
inline const uint8_t* series_bytes(const Series* s) { return static_cast<const uint8_t*>(s->data); }
inline char* series_chars(Series* s) { return static_cast<char*>(s->data); }

// The series of a value that has one (see has_series()).
inline Series* value_series(const Value& v) { return v.series; }

}  // namespace vanto
