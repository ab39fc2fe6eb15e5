#include "codec/inflate.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vanto {

ByteBuffer::~ByteBuffer() { std::free(data_); }

bool ByteBuffer::reserve(std::size_t n) {
    if (n <= capacity_) return true;
    std::size_t cap = capacity_ ? capacity_ : 1024;
    while (cap < n) {
        if (cap > SIZE_MAX / 2) return false;
        cap *= 2;
    }
    void* grown = std::realloc(data_, cap);
    if (!grown) return false;
    data_ = static_cast<uint8_t*>(grown);
    capacity_ = cap;
    return true;
}

namespace {

// ---- Decoding tables ---------------------------------------------------------
//
// A table is indexed by the next bits of the input, least significant first
// (the order deflate sends a Huffman code in).  The first `primary` bits pick
// an entry of the first level; a code longer than that lives in a subtable,
// one per run of codes sharing their first `primary` bits, sized for the
// longest code of the run.  Positions no code reaches stay OP_INVALID, which
// is how an incomplete code set reports a missing code.

struct Entry {
    uint16_t value;  // literal byte, length or distance base, or subtable start
    uint8_t op;      // OP_* below; OP_BASE + n for a base with n extra bits
    uint8_t bits;    // code length to drop; for OP_SUB the subtable's index bits
};

constexpr uint8_t OP_LITERAL = 0;
constexpr uint8_t OP_BASE = 16;
constexpr uint8_t OP_END = 64;
constexpr uint8_t OP_SUB = 128;
constexpr uint8_t OP_INVALID = 255;

constexpr int MAX_CODE_BITS = 15;
constexpr int LIT_PRIMARY = 10;
constexpr int DIST_PRIMARY = 8;
constexpr int CL_PRIMARY = 7;  // code-length codes are at most 7 bits: no subtables
constexpr int LIT_SYMBOLS = 288;
constexpr int DIST_SYMBOLS = 32;
constexpr int CL_SYMBOLS = 19;

// Room for the first level and one full-depth subtable per symbol, the most
// any set of lengths (complete or not) can need.
constexpr int table_size(int primary, int symbols) {
    return (1 << primary) + (primary < MAX_CODE_BITS ? symbols << (MAX_CODE_BITS - primary) : 0);
}
constexpr int LIT_TABLE = table_size(LIT_PRIMARY, LIT_SYMBOLS);
constexpr int DIST_TABLE = table_size(DIST_PRIMARY, DIST_SYMBOLS);
constexpr int CL_TABLE = 1 << CL_PRIMARY;

constexpr uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t DIST_BASE[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t DIST_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t CL_ORDER[CL_SYMBOLS] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// What each symbol of an alphabet decodes to, before its code length is known.
struct Alphabets {
    Entry lit[LIT_SYMBOLS];
    Entry dist[DIST_SYMBOLS];
    Entry cl[CL_SYMBOLS];

    Alphabets() {
        for (int s = 0; s < 256; s++) lit[s] = {static_cast<uint16_t>(s), OP_LITERAL, 0};
        lit[256] = {0, OP_END, 0};
        for (int s = 257; s < 286; s++)
            lit[s] = {LENGTH_BASE[s - 257], static_cast<uint8_t>(OP_BASE + LENGTH_EXTRA[s - 257]), 0};
        lit[286] = lit[287] = {0, OP_INVALID, 0};
        for (int s = 0; s < 30; s++) dist[s] = {DIST_BASE[s], static_cast<uint8_t>(OP_BASE + DIST_EXTRA[s]), 0};
        dist[30] = dist[31] = {0, OP_INVALID, 0};
        for (int s = 0; s < CL_SYMBOLS; s++) cl[s] = {static_cast<uint16_t>(s), OP_LITERAL, 0};
    }
};

const Alphabets& alphabets() {
    static const Alphabets a;
    return a;
}

unsigned reverse_bits(unsigned code, int len) {
    unsigned r = 0;
    for (int i = 0; i < len; i++, code >>= 1) r = r << 1 | (code & 1);
    return r;
}

// Builds the table for n code lengths (each 0..15) of an alphabet.  Fails
// only when the lengths over-subscribe the code space.
bool build_table(Entry* table, int primary, const uint8_t* lengths, int n, const Entry* alphabet) {
    int count[MAX_CODE_BITS + 1] = {};
    for (int s = 0; s < n; s++) count[lengths[s]]++;
    count[0] = 0;
    int left = 1;
    for (int len = 1; len <= MAX_CODE_BITS; len++) {
        left = (left << 1) - count[len];
        if (left < 0) return false;
    }

    // Symbols in canonical order (by length, then by symbol) with their codes.
    int offset[MAX_CODE_BITS + 2] = {};
    unsigned next_code[MAX_CODE_BITS + 1] = {};
    for (int len = 1; len <= MAX_CODE_BITS; len++) {
        offset[len + 1] = offset[len] + count[len];
        next_code[len] = (next_code[len - 1] + static_cast<unsigned>(count[len - 1])) << 1;
    }
    uint16_t sorted[LIT_SYMBOLS];
    uint16_t code_of[LIT_SYMBOLS];
    int total = offset[MAX_CODE_BITS + 1];
    for (int s = 0; s < n; s++) {
        if (lengths[s] == 0) continue;
        int k = offset[lengths[s]]++;
        sorted[k] = static_cast<uint16_t>(s);
        code_of[k] = static_cast<uint16_t>(next_code[lengths[s]]++);
    }

    const Entry invalid{0, OP_INVALID, 0};
    const int first_level = 1 << primary;
    std::fill(table, table + first_level, invalid);
    int next_subtable = first_level;
    for (int k = 0; k < total;) {
        int len = lengths[sorted[k]];
        if (len <= primary) {
            Entry e = alphabet[sorted[k]];
            e.bits = static_cast<uint8_t>(len);
            for (unsigned i = reverse_bits(code_of[k], len); i < static_cast<unsigned>(first_level); i += 1u << len)
                table[i] = e;
            k++;
            continue;
        }
        // Canonical codes sharing their first `primary` bits are adjacent in
        // this order, and the last of them is the longest.
        unsigned prefix = code_of[k] >> (len - primary);
        int end = k;
        int longest = len;
        while (end < total) {
            int l = lengths[sorted[end]];
            if (static_cast<unsigned>(code_of[end] >> (l - primary)) != prefix) break;
            longest = l;
            end++;
        }
        int sub_bits = longest - primary;
        int start = next_subtable;
        next_subtable += 1 << sub_bits;
        std::fill(table + start, table + next_subtable, invalid);
        table[reverse_bits(prefix, primary)] = {static_cast<uint16_t>(start), OP_SUB, static_cast<uint8_t>(sub_bits)};
        for (; k < end; k++) {
            int l = lengths[sorted[k]];
            Entry e = alphabet[sorted[k]];
            e.bits = static_cast<uint8_t>(l);
            for (unsigned i = reverse_bits(code_of[k], l) >> primary; i < (1u << sub_bits); i += 1u << (l - primary))
                table[start + i] = e;
        }
    }
    return true;
}

inline Entry lookup(const Entry* table, int primary, uint64_t bits) {
    Entry e = table[bits & ((1u << primary) - 1)];
    if (e.op == OP_SUB) e = table[e.value + ((bits >> primary) & ((1u << e.bits) - 1))];
    return e;
}

struct FixedTables {
    Entry lit[LIT_TABLE];
    Entry dist[DIST_TABLE];

    FixedTables() {
        uint8_t lengths[LIT_SYMBOLS];
        for (int s = 0; s < LIT_SYMBOLS; s++) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        build_table(lit, LIT_PRIMARY, lengths, LIT_SYMBOLS, alphabets().lit);
        std::fill(lengths, lengths + 30, uint8_t{5});
        build_table(dist, DIST_PRIMARY, lengths, 30, alphabets().dist);
    }
};

// ---- Input bits ----------------------------------------------------------------
//
// A 64-bit buffer refilled with whole bytes, least significant bit first.
// Past the end of the input, refills add zero bytes (counted in `pad`), so
// decoding never reads outside the input; a decode that used such a bit is
// caught by the next refill or by the final check, as `overrun`.

uint64_t load_le64(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

struct BitReader {
    const uint8_t* in;
    std::size_t n;
    std::size_t pos = 0;  // next input byte not yet in the buffer
    uint64_t buf = 0;
    unsigned cnt = 0;     // valid bits in buf (zero padding included)
    unsigned pad = 0;     // zero bytes added past the end of the input

    bool overrun() const { return cnt < 8 * pad; }

    // Tops the buffer up to at least 56 bits.  The fast path loads eight
    // bytes at once; the bits it puts above `cnt` are those of the next bytes,
    // which the following refill ORs in again unchanged.  False once a bit
    // beyond the input has been used.
    bool refill() {
        if (n - pos >= 8) {
            buf |= load_le64(in + pos) << cnt;
            pos += (63 - cnt) >> 3;
            cnt |= 56;
            return true;
        }
        if (overrun()) return false;
        while (cnt <= 56) {
            if (pos < n) buf |= uint64_t{in[pos++]} << cnt;
            else pad++;
            cnt += 8;
        }
        return true;
    }

    void drop(unsigned k) {
        buf >>= k;
        cnt -= k;
    }

    unsigned take(unsigned k) {
        unsigned v = static_cast<unsigned>(buf & ((uint64_t{1} << k) - 1));
        drop(k);
        return v;
    }

    // Input position of the first byte not yet used, once the buffer holds
    // whole bytes only.
    std::size_t byte_position() const { return pos - (cnt / 8 - pad); }

    void restart_at(std::size_t p) {
        pos = p;
        buf = 0;
        cnt = 0;
        pad = 0;
    }
};

// ---- The inflater ----------------------------------------------------------------

class Inflater {
public:
    Inflater(const uint8_t* in, std::size_t n, ByteBuffer& out, std::size_t max_out)
        : bits_{in, n}, out_(out), max_out_(max_out) {}

    bool run();

private:
    bool stored_block();
    bool dynamic_tables();
    bool inflate_codes(const Entry* lit, const Entry* dist);
    // Room for `need` more bytes at the output position (plus slack for
    // wide copies); false past the output limit or when memory runs out.
    bool make_room(std::size_t need);

    BitReader bits_;
    ByteBuffer& out_;
    std::size_t max_out_;
    uint8_t* obase_ = nullptr;
    std::size_t opos_ = 0;
    std::size_t olimit_ = 0;  // output may grow to here before make_room
    Entry lit_[LIT_TABLE];
    Entry dist_[DIST_TABLE];
};

constexpr std::size_t COPY_SLACK = 8;

bool Inflater::make_room(std::size_t need) {
    if (need > max_out_ - opos_) return false;
    if (!out_.reserve(opos_ + need + COPY_SLACK)) return false;
    obase_ = out_.data();
    olimit_ = std::min(out_.capacity() - COPY_SLACK, max_out_);
    return true;
}

bool Inflater::run() {
    if (!make_room(0)) return false;
    for (;;) {
        if (!bits_.refill()) return false;
        unsigned final_block = bits_.take(1);
        unsigned type = bits_.take(2);
        bool ok;
        if (type == 0) {
            ok = stored_block();
        } else if (type == 1) {
            static const FixedTables fixed;
            ok = inflate_codes(fixed.lit, fixed.dist);
        } else if (type == 2) {
            ok = dynamic_tables() && inflate_codes(lit_, dist_);
        } else {
            ok = false;
        }
        if (!ok) return false;
        if (final_block) break;
    }
    if (bits_.overrun()) return false;
    out_.set_size(opos_);
    return true;
}

bool Inflater::stored_block() {
    bits_.drop(bits_.cnt & 7);
    if (bits_.overrun()) return false;
    std::size_t p = bits_.byte_position();
    const uint8_t* in = bits_.in;
    std::size_t n = bits_.n;
    if (n - p < 4) return false;
    unsigned len = in[p] | unsigned{in[p + 1]} << 8;
    unsigned nlen = in[p + 2] | unsigned{in[p + 3]} << 8;
    if (len != (~nlen & 0xFFFF)) return false;
    p += 4;
    if (n - p < len) return false;
    if (!make_room(len)) return false;
    std::memcpy(obase_ + opos_, in + p, len);
    opos_ += len;
    bits_.restart_at(p + len);
    return true;
}

bool Inflater::dynamic_tables() {
    if (!bits_.refill()) return false;
    int lit_count = static_cast<int>(bits_.take(5)) + 257;
    int dist_count = static_cast<int>(bits_.take(5)) + 1;
    int cl_count = static_cast<int>(bits_.take(4)) + 4;
    uint8_t cl_lengths[CL_SYMBOLS] = {};
    for (int i = 0; i < cl_count; i++) {
        if (bits_.cnt < 3 && !bits_.refill()) return false;
        cl_lengths[CL_ORDER[i]] = static_cast<uint8_t>(bits_.take(3));
    }
    Entry cl_table[CL_TABLE];
    if (!build_table(cl_table, CL_PRIMARY, cl_lengths, CL_SYMBOLS, alphabets().cl)) return false;

    // Literal/length and distance lengths form one sequence, so a repeat
    // may carry the last literal length into the distances.
    uint8_t lengths[LIT_SYMBOLS + DIST_SYMBOLS];
    int total = lit_count + dist_count;
    for (int i = 0; i < total;) {
        if (bits_.cnt < 16 && !bits_.refill()) return false;
        Entry e = cl_table[bits_.buf & (CL_TABLE - 1)];
        if (e.op == OP_INVALID) return false;
        bits_.drop(e.bits);
        unsigned symbol = e.value;
        if (symbol < 16) {
            lengths[i++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint8_t value = 0;
        int repeat;
        if (symbol == 16) {
            if (i == 0) return false;
            value = lengths[i - 1];
            repeat = 3 + static_cast<int>(bits_.take(2));
        } else if (symbol == 17) {
            repeat = 3 + static_cast<int>(bits_.take(3));
        } else {
            repeat = 11 + static_cast<int>(bits_.take(7));
        }
        if (repeat > total - i) repeat = total - i;  // cut short at the last length
        std::memset(lengths + i, value, static_cast<std::size_t>(repeat));
        i += repeat;
    }
    return build_table(lit_, LIT_PRIMARY, lengths, lit_count, alphabets().lit) &&
           build_table(dist_, DIST_PRIMARY, lengths + lit_count, dist_count, alphabets().dist);
}

// Decodes one compressed block.  Each turn of the loop starts with at least
// 48 bits buffered, enough for the longest length code with its extra bits
// followed by the longest distance code with its extra bits.
bool Inflater::inflate_codes(const Entry* lit, const Entry* dist) {
    for (;;) {
        if (bits_.cnt < 48 && !bits_.refill()) return false;
        Entry e = lookup(lit, LIT_PRIMARY, bits_.buf);
        if (e.op == OP_LITERAL) {
            bits_.drop(e.bits);
            if (opos_ == olimit_ && !make_room(1)) return false;
            obase_[opos_++] = static_cast<uint8_t>(e.value);
            continue;
        }
        if (e.op >= OP_END) {
            bits_.drop(e.bits);
            return e.op == OP_END;  // OP_INVALID: no code matches
        }
        bits_.drop(e.bits);
        std::size_t length = e.value + bits_.take(e.op - OP_BASE);

        Entry d = lookup(dist, DIST_PRIMARY, bits_.buf);
        if (d.op == OP_INVALID) return false;
        bits_.drop(d.bits);
        std::size_t distance = d.value + bits_.take(d.op - OP_BASE);
        if (distance > opos_) return false;
        if (olimit_ - opos_ < length && !make_room(length)) return false;

        // Copies go forward from `distance` bytes back, so an overlapping
        // copy repeats the pattern.  Eight bytes at a time is safe once the
        // source is at least eight bytes behind.
        uint8_t* to = obase_ + opos_;
        const uint8_t* from = to - distance;
        opos_ += length;
        if (distance >= 8) {
            uint8_t* end = to + length;
            do {
                std::memcpy(to, from, 8);
                to += 8;
                from += 8;
            } while (to < end);
        } else if (distance == 1) {
            std::memset(to, *from, length);
        } else {
            for (std::size_t i = 0; i < length; i++) to[i] = from[i];
        }
    }
}

}  // namespace

bool inflate_zlib(const uint8_t* in, std::size_t n, ByteBuffer& out, std::size_t max_out) {
    if (n < 2 || in[0] != 0x78) return false;
    out.set_size(0);
    // The tables are too large for a comfortable stack frame.
    auto inflater = std::make_unique<Inflater>(in + 2, n - 2, out, max_out);
    return inflater->run();
}

}  // namespace vanto
