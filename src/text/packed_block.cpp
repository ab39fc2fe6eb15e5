/*
 * Turns a loaded block into bytes and back. Packer walks the block depth first, copying each cell
 * as it lies in memory, with each word's symbol replaced by an index into a spelling table and
 * each series cell followed at once by that series' header and contents. run then writes the magic
 * number, the table and the body, in that order. Unpacker reads in the same order: it checks the
 * magic number, interns each spelling and rebuilds the values recursively into fresh series. Every
 * read is bounds-checked by need, and any mismatch raises "damaged packed block".
 */
#include "text/packed_block.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/error.h"
#include "core/series.h"
#include "core/symbol.h"

namespace vanto {

namespace {

constexpr uint32_t MAGIC = 0x314b5056;  // "VPK1"

// The payload of a word is its spelling alone: a loaded word is unbound and
// its lookup cache empty, so nothing else in it needs keeping.
class Packer {
public:
    // The body is built first because the spelling table is complete only after the walk. The
    // table must still come before the body, so the unpacker can map indexes while it reads.
    std::string run(const Value& block) {
        std::string body;
        value(body, block);
        std::string out;
        put32(out, MAGIC);
        put32(out, static_cast<uint32_t>(spellings_.size()));
        for (uint32_t sym : spellings_) {
            std::size_t n = symbol_length(sym);
            put32(out, static_cast<uint32_t>(n));
            out.append(symbol_text(sym), n);
        }
        return out + body;
    }

private:
    std::unordered_map<uint32_t, uint32_t> local_;  // interned id -> index in spellings_
    std::vector<uint32_t> spellings_;

    // Copies the integer in host byte order; get32 reads it back the same way.
    static void put32(std::string& out, uint32_t n) { out.append(reinterpret_cast<const char*>(&n), 4); }

    uint32_t local_symbol(uint32_t sym) {
        // emplace inserts only a new symbol, with the next free index; a repeated one returns its
        // first index. For the words a b a this gives the indexes 0 1 0 and a table of two
        // spellings.
        auto [at, fresh] = local_.emplace(sym, static_cast<uint32_t>(spellings_.size()));
        if (fresh) spellings_.push_back(sym);
        return at->second;
    }

    void value(std::string& out, const Value& v) {
        Value cell = v;
        if (is_any_word(v.type)) {
            if (v.word.binding) raise_error("invalid-arg", "bound word");
            // The whole payload is zeroed so that only the table index remains of it.
            std::memset(cell.raw, 0, sizeof cell.raw);
            cell.word.sym = local_symbol(v.word.sym);
            out.append(reinterpret_cast<const char*>(&cell), sizeof cell);
            return;
        }
        if (has_series(v.type)) {
            // The series pointer is zeroed, and the series itself is written inline right after
            // this cell.
            std::memset(cell.raw, 0, sizeof cell.raw);
            out.append(reinterpret_cast<const char*>(&cell), sizeof cell);
            series(out, v.series);
            return;
        }
        switch (v.type) {
            case T_OBJECT: case T_FUNCTION: case T_NATIVE: case T_OP: case T_ERROR: case T_IMAGE:
            case T_VECTOR: case T_LIBRARY: case T_ROUTINE: case T_STRUCT: case T_PORT:
                raise_error("invalid-arg", "value that loading does not make");
            default:
                break;
        }
        // Every other type is copied whole, payload included.
        out.append(reinterpret_cast<const char*>(&cell), sizeof cell);
    }

    void series(std::string& out, const Series* s) {
        out.push_back(static_cast<char>(s->kind));
        // Header: a kind byte, a tail_newline byte and a 32-bit tail, which is the 6 bytes
        // Unpacker::series asks for.
        out.push_back(static_cast<char>(s->tail_newline));
        put32(out, static_cast<uint32_t>(s->tail));
        if (s->kind == SER_CELLS) {
            for (int32_t i = 0; i < s->tail; i++) value(out, series_cells(s)[i]);
        } else {
            out.append(reinterpret_cast<const char*>(s->data), static_cast<std::size_t>(s->tail));
        }
    }
};

// Rebuilds what Packer wrote.  The bytes are the build's own, but a reader
// that stops at their end costs nothing and keeps a damaged build from
// reading past it.
class Unpacker {
public:
    Unpacker(const unsigned char* bytes, std::size_t size) : at_(bytes), end_(bytes + size) {}

    Value run() {
        if (get32() != MAGIC) damaged();
        uint32_t count = get32();
        // Each spelling takes at least its 4-byte length, so a larger count cannot fit in what is
        // left; it is refused before resize allocates.
        if (count > static_cast<std::size_t>(end_ - at_) / 4) damaged();
        symbols_.resize(count);
        for (uint32_t i = 0; i < count; i++) {
            uint32_t n = get32();
            need(n);
            symbols_[i] = intern(std::string_view(reinterpret_cast<const char*>(at_), n));
            at_ += n;
        }
        Value block;
        value(block, 0);
        // Only a block is accepted at the outermost level.
        if (block.type != T_BLOCK) damaged();
        return block;
    }

private:
    const unsigned char* at_;
    const unsigned char* end_;
    std::vector<uint32_t> symbols_;

    [[noreturn]] static void damaged() { raise_error("invalid-arg", "damaged packed block"); }

    void need(std::size_t n) const {
        if (static_cast<std::size_t>(end_ - at_) < n) damaged();
    }

    uint32_t get32() {
        need(4);
        uint32_t n;
        std::memcpy(&n, at_, 4);
        at_ += 4;
        return n;
    }

    void value(Value& v, int depth) {
        // Caps the recursion that nested series cause.
        if (depth > 4096) damaged();
        need(sizeof v);
        std::memcpy(static_cast<void*>(&v), at_, sizeof v);
        at_ += sizeof v;
        // The type is checked before is_any_word and has_series look at it.
        if (v.type >= TYPE_COUNT) damaged();
        if (is_any_word(v.type)) {
            if (v.word.sym >= symbols_.size()) damaged();
            v.word.sym = symbols_[v.word.sym];
        } else if (has_series(v.type)) {
            v.series = series(depth);
        }
    }

    Series* series(int depth) {
        need(6);
        int32_t kind = at_[0];
        uint8_t tail_newline = at_[1];
        at_ += 2;
        uint32_t tail = get32();
        if (kind != SER_CELLS && kind != SER_TEXT && kind != SER_BYTES) damaged();
        std::size_t each = kind == SER_CELLS ? sizeof(Value) : 1;
        // Each element needs at least `each` bytes of input, so a damaged tail cannot make
        // series_make allocate more than the bytes could fill. The INT32_MAX bound keeps it within
        // the int32 tail.
        if (tail > INT32_MAX || tail > static_cast<std::size_t>(end_ - at_) / each) damaged();
        Series* s = series_make(static_cast<SeriesKind>(kind), tail);
        s->tail_newline = tail_newline;
        if (kind == SER_CELLS) {
            // Filled one cell at a time: a nested series allocates, and the
            // cells before it must already be in place for the collector.
            for (uint32_t i = 0; i < tail; i++) {
                Value cell;
                value(cell, depth + 1);
                series_cells(s)[i] = cell;
                // Raising the tail cell by cell means it never covers a cell not yet read.
                s->tail = static_cast<int32_t>(i + 1);
            }
        } else {
            series_append_bytes(s, at_, tail);
            at_ += tail;
        }
        return s;
    }
};

}  // namespace

// A fresh Packer per call, so no spelling table carries over from one block to the next.
std::string pack_block(const Value& block) { return Packer().run(block); }

Value unpack_block(const unsigned char* bytes, std::size_t size) { return Unpacker(bytes, size).run(); }

}  // namespace vanto
