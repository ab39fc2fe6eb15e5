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
        uint32_t group = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        *out++ = BASE64_ALPHABET[group >> 18];
        *out++ = BASE64_ALPHABET[(group >> 12) & 63];
        *out++ = BASE64_ALPHABET[(group >> 6) & 63];
        *out++ = BASE64_ALPHABET[group & 63];
    }
    // A final group of one or two bytes is padded to four characters.
    if (i < n) {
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
