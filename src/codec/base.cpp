/*
 * Converts bytes to and from text in base 2, 16 or 64; base_normalize treats any other base as 64.
 * Callers size the output with base_text_length before base_encode, and with base_decoded_bound
 * before base_decode. Each encoder and decoder writes into the caller's buffer and returns a
 * pointer just past the last byte written, so subtracting the start gives the length. Encoding
 * produces uppercase hex and the standard base-64 alphabet with = padding. Decoding is lenient:
 * bases 2 and 64 skip characters outside their alphabet.
 */
#include "codec/base.h"

namespace vanto {

static const char HEX_DIGITS[] = "0123456789ABCDEF";
static const char BASE64_ALPHABET[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base_normalize(int base) { return base == 2 || base == 16 ? base : 64; }

std::size_t base_text_length(int base, std::size_t n) {
    switch (base_normalize(base)) {
        case 2: return n * 8;
        case 16: return n * 2;
        // Base 64 rounds up to whole groups of four characters: 4 bytes give (4+2)/3*4 = 8
        // characters.
        default: return (n + 2) / 3 * 4;
    }
}

static char* encode16(const uint8_t* bytes, std::size_t n, char* out) {
    for (std::size_t i = 0; i < n; i++) {
        *out++ = HEX_DIGITS[bytes[i] >> 4];
        *out++ = HEX_DIGITS[bytes[i] & 15];
    }
    return out;
}

static char* encode2(const uint8_t* bytes, std::size_t n, char* out) {
    for (std::size_t i = 0; i < n; i++)
        for (int bit = 7; bit >= 0; bit--) *out++ = static_cast<char>('0' + ((bytes[i] >> bit) & 1));
    return out;
}

static char* encode64(const uint8_t* bytes, std::size_t n, char* out) {
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        // Three bytes form a 24-bit group, which is split into four 6-bit alphabet indexes from
        // the top.
        uint32_t group = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        *out++ = BASE64_ALPHABET[group >> 18];
        *out++ = BASE64_ALPHABET[(group >> 12) & 63];
        *out++ = BASE64_ALPHABET[(group >> 6) & 63];
        *out++ = BASE64_ALPHABET[group & 63];
    }
    // A final group of one or two bytes is padded to four characters.
    if (i < n) {
        // Missing bytes count as zero. One trailing byte yields two characters plus ==, and two
        // trailing bytes yield three characters plus =.
        uint32_t group = uint32_t{bytes[i]} << 16;
        if (i + 1 < n) group |= uint32_t{bytes[i + 1]} << 8;
        *out++ = BASE64_ALPHABET[group >> 18];
        *out++ = BASE64_ALPHABET[(group >> 12) & 63];
        *out++ = i + 1 < n ? BASE64_ALPHABET[(group >> 6) & 63] : '=';
        *out++ = '=';
    }
    return out;
}

char* base_encode(int base, const uint8_t* bytes, std::size_t n, char* out) {
    switch (base_normalize(base)) {
        case 2: return encode2(bytes, n, out);
        case 16: return encode16(bytes, n, out);
        default: return encode64(bytes, n, out);
    }
}

}  // namespace vanto

namespace vanto {

std::size_t base_decoded_bound(int base, std::size_t n) {
    switch (base_normalize(base)) {
        case 2: return n / 8;
        case 16: return n / 2;
        // Text without padding may end in a partial group, hence the +2: 6 characters give a bound
        // of 6/4*3+2 = 5 bytes, while they actually decode to 4.
        default: return n / 4 * 3 + 2;
    }
}

int hex_digit_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A character that is not a digit counts as 0.
static int lenient_digit(unsigned char c) {
    int v = hex_digit_value(c);
    return v < 0 ? 0 : v;
}

static uint8_t* decode16(const unsigned char* text, std::size_t n, uint8_t* out) {
    // Only whole pairs are read, so an odd last character is dropped. Non-hex characters read as 0
    // rather than being skipped; for example, "G1" gives 0x01.
    for (std::size_t i = 0; i + 2 <= n; i += 2)
        *out++ = static_cast<uint8_t>(lenient_digit(text[i]) << 4 | lenient_digit(text[i + 1]));
    return out;
}

static uint8_t* decode2(const unsigned char* text, std::size_t n, uint8_t* out) {
    unsigned byte = 0;
    int bits = 0;
    for (std::size_t i = 0; i < n; i++) {
        // Characters other than 0 and 1 are skipped, and leftover bits short of a full byte are
        // dropped.
        if (text[i] != '0' && text[i] != '1') continue;
        byte = byte << 1 | (text[i] - '0');
        if (++bits == 8) {
            *out++ = static_cast<uint8_t>(byte);
            byte = 0;
            bits = 0;
        }
    }
    return out;
}

// Six-bit value of each base-64 character, or -1 for a character to skip.
static const int8_t* base64_values() {
    static const struct Table {
        int8_t of[256];
        Table() {
            for (int8_t& v : of) v = -1;
            for (int i = 0; i < 64; i++) of[static_cast<unsigned char>(BASE64_ALPHABET[i])] = static_cast<int8_t>(i);
        }
    } table;
    return table.of;
}

static uint8_t* decode64(const unsigned char* text, std::size_t n, uint8_t* out) {
    const int8_t* values = base64_values();
    uint32_t pending = 0;
    int bits = 0;
    for (std::size_t i = 0; i < n; i++) {
        // text[i] is an unsigned char, so the index stays within 0..255; = and any other character
        // outside the alphabet map to -1 and are skipped.
        int v = values[text[i]];
        if (v < 0) continue;
        pending = pending << 6 | static_cast<uint32_t>(v);
        bits += 6;
        // Once 8 or more bits are waiting, the top 8 are emitted. For example, four characters
        // give 24 bits and three bytes; two characters give one byte, and the 4 leftover bits are
        // dropped.
        if (bits >= 8) {
            bits -= 8;
            *out++ = static_cast<uint8_t>(pending >> bits);
        }
    }
    return out;
}

uint8_t* base_decode(int base, const char* text, std::size_t n, uint8_t* out) {
    const auto* chars = reinterpret_cast<const unsigned char*>(text);
    switch (base_normalize(base)) {
        case 2: return decode2(chars, n, out);
        case 16: return decode16(chars, n, out);
        default: return decode64(chars, n, out);
    }
}

}  // namespace vanto
