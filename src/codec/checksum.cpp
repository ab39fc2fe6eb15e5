#include "codec/checksum.h"

#include <strings.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "codec/byte_span.h"
#include "core/error.h"
#include "core/native.h"
#include "core/shared_library.h"
#include "core/symbol.h"

namespace vanto {

// ---- CRC-24 ---------------------------------------------------------------

namespace {

constexpr uint32_t CRC24_POLY = 0x864CFB;
constexpr uint32_t MASK24 = 0xFFFFFF;

struct Crc24Table {
    uint32_t entry[256];
    Crc24Table() {
        for (uint32_t c = 0; c < 256; c++) {
            uint32_t reg = c << 16;
            for (int step = 0; step < 8; step++)
                reg = (reg & 0x800000) ? ((reg << 1) ^ CRC24_POLY) & MASK24 : (reg << 1) & MASK24;
            entry[c] = reg;
        }
    }
};

}  // namespace

uint32_t checksum_crc24(const uint8_t* bytes, std::size_t n) {
    if (n == 0) return 0;
    static const Crc24Table table;  // built on first use, kept for the process
    uint32_t reg = static_cast<uint32_t>(n + bytes[0]) & MASK24;
    for (std::size_t i = 0; i < n; i++)
        reg = ((reg << 8) & MASK24) ^ table.entry[(bytes[i] ^ (reg >> 16)) & 0xFF];
    return reg & MASK24;
}

// ---- Internet checksum ------------------------------------------------------

uint32_t checksum_internet(const uint8_t* bytes, std::size_t n) {
    // A 64-bit sum cannot overflow for any series, so folding once at the
    // end gives the same result as adding with end-around carry throughout.
    uint64_t sum = 0;
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) sum += uint32_t{bytes[i]} << 8 | bytes[i + 1];
    if (i < n) sum += uint32_t{bytes[i]} << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return ~static_cast<uint32_t>(sum) & 0xFFFF;
}

// ---- Folded hash -------------------------------------------------------------

namespace {

// Upper case of every byte in Windows-1252, so the hash ignores letter case.
struct FoldTable {
    uint8_t to_upper[256];
    FoldTable() {
        for (int b = 0; b < 256; b++) to_upper[b] = static_cast<uint8_t>(b);
        for (int b = 'a'; b <= 'z'; b++) to_upper[b] = static_cast<uint8_t>(b - 32);
        to_upper[0x9A] = 0x8A;
        to_upper[0x9C] = 0x8C;
        to_upper[0x9E] = 0x8E;
        for (int b = 0xE0; b <= 0xFE; b++)
            if (b != 0xF7) to_upper[b] = static_cast<uint8_t>(b - 32);
        to_upper[0xFF] = 0x9F;
    }
};

void lookup2_mix(uint32_t& a, uint32_t& b, uint32_t& c) {
    a -= b; a -= c; a ^= c >> 13;
    b -= c; b -= a; b ^= a << 8;
    c -= a; c -= b; c ^= b >> 13;
    a -= b; a -= c; a ^= c >> 12;
    b -= c; b -= a; b ^= a << 16;
    c -= a; c -= b; c ^= b >> 5;
    a -= b; a -= c; a ^= c >> 3;
    b -= c; b -= a; b ^= a << 10;
    c -= a; c -= b; c ^= b >> 15;
}

}  // namespace

uint32_t checksum_folded_hash(const uint8_t* bytes, std::size_t n) {
    static const FoldTable fold;
    auto folded = [&](std::size_t i) { return uint32_t{fold.to_upper[bytes[i]]}; };
    auto word_at = [&](std::size_t i) {
        return folded(i) | folded(i + 1) << 8 | folded(i + 2) << 16 | folded(i + 3) << 24;
    };
    uint32_t a = 0x9E3779B9, b = 0x9E3779B9, c = 0x9E3779B9;
    std::size_t i = 0;
    for (; i + 12 <= n; i += 12) {
        a += word_at(i);
        b += word_at(i + 4);
        c += word_at(i + 8);
        lookup2_mix(a, b, c);
    }
    c += static_cast<uint32_t>(n);
    // The 0 to 11 bytes left go in last byte first; byte k of that reversed
    // order lands where lookup2's final step puts its byte k (c's low byte
    // stays free for the length).
    std::size_t rest = n - i;
    for (std::size_t k = 0; k < rest; k++) {
        uint32_t byte = folded(n - 1 - k);
        if (k < 4) a += byte << (8 * k);
        else if (k < 8) b += byte << (8 * (k - 4));
        else c += byte << (8 * (k - 7));
    }
    lookup2_mix(a, b, c);
    return c;
}

// ---- The checksum native -----------------------------------------------------

namespace {

// Argument slots of `checksum data /tcp /secure /hash size /method word /key key-value`.
enum ChecksumSlot { DATA, TCP, SECURE, HASH, SIZE, METHOD, METHOD_WORD, KEY, KEY_VALUE, SLOT_COUNT };

bool is_checksum_text(int type) { return is_any_string(type) || type == T_BINARY; }

// True for the method word md5, false for sha1; raises for anything else.
bool method_is_md5(const Value& word) {
    if (word.type != T_WORD && word.type != T_LIT_WORD) raise_expect_arg("checksum", "word", "word!");
    const char* name = symbol_text(word.word.sym);
    if (strcasecmp(name, "md5") == 0) return true;
    if (strcasecmp(name, "sha1") == 0) return false;
    raise_error("invalid-arg", name);
}

// libcrypto is opened the first time a digest is asked for.  Linked
// outright, every start-up loaded and relocated it -- a fifth of the time an
// empty script takes -- for the few scripts that use md5 or sha1.
constexpr const char* CRYPTO_LIBRARY = "libcrypto.so.3";

struct Crypto {
    decltype(&EVP_Digest) digest;
    decltype(&HMAC) hmac;
    decltype(&EVP_md5) md5;
    decltype(&EVP_sha1) sha1;
};

const Crypto& crypto() {
    static const Crypto loaded = [] {
        Crypto c{};
        void* library = open_shared_library(CRYPTO_LIBRARY);
        find_symbol(library, "EVP_Digest", c.digest);
        find_symbol(library, "HMAC", c.hmac);
        find_symbol(library, "EVP_md5", c.md5);
        find_symbol(library, "EVP_sha1", c.sha1);
        return c;
    }();
    if (!loaded.digest || !loaded.hmac || !loaded.md5 || !loaded.sha1) raise_error("cannot-open", CRYPTO_LIBRARY);
    return loaded;
}

const EVP_MD* method_md(const Crypto& c, bool md5) { return md5 ? c.md5() : c.sha1(); }

Value digest_of(ByteSpan data, bool md5) {
    const Crypto& c = crypto();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    static const unsigned char nothing = 0;  // libcrypto wants a pointer even for no bytes
    if (!c.digest(data.size ? data.data : &nothing, data.size, out, &n, method_md(c, md5), nullptr))
        raise_error("invalid-arg", md5 ? "md5" : "sha1");
    return make_binary(out, n);
}

// HMAC with a 64-byte block; libcrypto replaces a longer key by its digest.
Value hmac_of(ByteSpan data, ByteSpan key, bool md5) {
    const Crypto& c = crypto();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    static const unsigned char nothing = 0;
    if (!c.hmac(method_md(c, md5), key.size ? key.data : &nothing, static_cast<int>(key.size),
                data.size ? data.data : &nothing, data.size, out, &n))
        raise_error("invalid-arg", md5 ? "md5" : "sha1");
    return make_binary(out, n);
}

void native_checksum(Value* result, Value* args, int count) {
    Value slot[SLOT_COUNT];
    for (int i = 0; i < SLOT_COUNT; i++) slot[i] = i < count ? args[i] : make_none();
    auto used = [&](ChecksumSlot s) { return is_truthy(slot[s]); };

    if (!is_checksum_text(slot[DATA].type)) raise_expect_arg("checksum", "data", "any-string!");
    if (used(HASH) && slot[SIZE].type != T_INTEGER) raise_expect_arg("checksum", "size", "integer!");
    bool md5 = used(METHOD) && method_is_md5(slot[METHOD_WORD]);
    if (used(KEY) && !is_checksum_text(slot[KEY_VALUE].type))
        raise_expect_arg("checksum", "key-value", "any-string!");

    ByteSpan data = bytes_at_position(slot[DATA]);
    if (used(KEY)) {
        *result = hmac_of(data, bytes_at_position(slot[KEY_VALUE]), md5 && !used(SECURE));
    } else if (used(SECURE) || used(METHOD)) {
        *result = digest_of(data, md5);
    } else if (used(TCP)) {
        *result = make_integer(checksum_internet(data.data, data.size));
    } else if (used(HASH)) {
        // A size of 2^32 or more exceeds every hash, which then stays as it is.
        int64_t size = slot[SIZE].integer;
        uint32_t hash = checksum_folded_hash(data.data, data.size);
        *result = make_integer(size > 1 ? static_cast<int64_t>(hash % static_cast<uint64_t>(size)) : 0);
    } else {
        *result = make_integer(checksum_crc24(data.data, data.size));
    }
}

const NativeBinding CHECKSUM_NATIVES[] = {
    {"checksum", native_checksum},
};

}  // namespace

void register_checksum_natives() { register_natives(CHECKSUM_NATIVES); }

}  // namespace vanto
