// The one translation unit that compiles the picture decoder itself, with
// the configuration and allocation budget of stb_config.h, and the inflate
// its PNG reader calls.  Included as a system header so the library's own
// style does not trip our warnings.
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "gfx/stb_config.h"

namespace vanto {

namespace {

std::size_t g_budget = 0;

// Decoding a large picture takes a few buffers of megabytes each.  Fresh
// ones from the system cost a page fault per page, which for a picture
// decoded several times costs more than the decoding itself, so the large
// blocks of one decode are kept for the next: at most KEPT of them, and
// none above KEPT_MAX bytes (72 MiB kept at most, enough for the buffers
// of a 2000 by 2000 picture).  Each block starts with its capacity.
constexpr std::size_t HEADER = 16;
constexpr std::size_t KEPT_MIN = std::size_t{1} << 20;
constexpr std::size_t KEPT_MAX = std::size_t{24} << 20;
constexpr int KEPT = 3;
void* g_kept[KEPT] = {};

std::size_t capacity_of(void* block) { return *static_cast<std::size_t*>(block); }

void* user_part(void* block) { return static_cast<char*>(block) + HEADER; }

void* block_of(void* p) { return static_cast<char*>(p) - HEADER; }

void* take_block(std::size_t bytes) {
    // A kept block at least as large but not more than twice as large.
    int best = -1;
    for (int i = 0; i < KEPT; i++)
        if (g_kept[i] && capacity_of(g_kept[i]) >= bytes && capacity_of(g_kept[i]) / 2 <= bytes &&
            (best < 0 || capacity_of(g_kept[i]) < capacity_of(g_kept[best])))
            best = i;
    if (best >= 0) {
        void* block = g_kept[best];
        g_kept[best] = nullptr;
        return block;
    }
    void* block = std::malloc(bytes + HEADER);
    if (block) *static_cast<std::size_t*>(block) = bytes;
    return block;
}

void give_back(void* block) {
    const std::size_t capacity = capacity_of(block);
    if (capacity < KEPT_MIN || capacity > KEPT_MAX) {
        std::free(block);
        return;
    }
    // An empty slot, else the slot of the smallest kept block when this one
    // is larger: the big buffers are the ones worth keeping.
    int slot = 0;
    for (int i = 0; i < KEPT; i++) {
        if (!g_kept[i]) {
            slot = i;
            break;
        }
        if (capacity_of(g_kept[i]) < capacity_of(g_kept[slot])) slot = i;
    }
    if (g_kept[slot] && capacity_of(g_kept[slot]) >= capacity) {
        std::free(block);
        return;
    }
    std::free(g_kept[slot]);
    g_kept[slot] = block;
}

}  // namespace

void set_picture_decode_budget(std::size_t bytes) { g_budget = bytes; }

void* picture_malloc(std::size_t bytes) {
    if (bytes > g_budget) return nullptr;
    void* block = take_block(bytes);
    return block ? user_part(block) : nullptr;
}

void* picture_realloc(void* p, std::size_t bytes) {
    if (bytes > g_budget) return nullptr;
    if (!p) return picture_malloc(bytes);
    void* block = block_of(p);
    const std::size_t capacity = capacity_of(block);
    if (bytes <= capacity) return p;
    void* fresh = take_block(bytes);
    if (!fresh) return nullptr;
    std::memcpy(user_part(fresh), p, capacity);
    give_back(block);
    return user_part(fresh);
}

void picture_free(void* p) {
    if (p) give_back(block_of(p));
}

}  // namespace vanto

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

// The PNG reader's inflate: the zlib stream of the IDAT chunks (or a bare
// deflate stream when parse_header is 0) into a buffer from the decoder's
// allocator, starting at the size the image needs and growing only within
// the decode budget.  Like the decoder's own inflate it ignores the Adler-32
// trailer; unlike it, a stream cut short is a failure, not zeros.
STBIDEF char* stbi_zlib_decode_malloc_guesssize_headerflag(const char* buffer, int len, int initial_size,
                                                           int* outlen, int parse_header) {
    if (!buffer || len < 0 || initial_size < 1) return nullptr;
    const auto* in = reinterpret_cast<const Bytef*>(buffer);
    uInt avail = static_cast<uInt>(len);
    if (parse_header) {
        // Deflate with at most a 32 KiB window, a valid check, no preset
        // dictionary: the only streams PNG allows.
        if (len < 2 || (in[0] & 15) != 8 || (in[0] >> 4) > 7 || (in[0] << 8 | in[1]) % 31 != 0 || (in[1] & 32))
            return nullptr;
        in += 2;
        avail -= 2;
    }
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return nullptr;
    std::size_t size = static_cast<std::size_t>(initial_size);
    auto* out = static_cast<char*>(vanto::picture_malloc(size));
    int status = out ? Z_OK : Z_MEM_ERROR;
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = avail;
    std::size_t done = 0;
    while (status == Z_OK) {
        if (done == size) {
            if (size > static_cast<std::size_t>(INT32_MAX) / 2) {
                status = Z_MEM_ERROR;
                break;
            }
            auto* grown = static_cast<char*>(vanto::picture_realloc(out, size * 2));
            if (!grown) {
                status = Z_MEM_ERROR;
                break;
            }
            out = grown;
            size *= 2;
        }
        z.next_out = reinterpret_cast<Bytef*>(out + done);
        z.avail_out = static_cast<uInt>(size - done);
        status = inflate(&z, Z_NO_FLUSH);
        done = size - z.avail_out;
        if (status == Z_BUF_ERROR && z.avail_out != 0) break;  // input ran out mid-stream
        if (status == Z_BUF_ERROR) status = Z_OK;               // only out of room: grow
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END) {
        vanto::picture_free(out);
        return nullptr;
    }
    if (outlen) *outlen = static_cast<int>(done);
    return out;
}
