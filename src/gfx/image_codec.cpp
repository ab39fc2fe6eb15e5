// Picture files to images and images to PNG files.
//
// Decoding is stb_image's, from memory, always to 4 bytes per pixel; its
// opacity byte becomes our transparency byte.  Every limit is checked from
// the file's header before any pixel is decoded, so a hostile picture costs
// at most the memory and time of an image within the size limits.
//
// Encoding is our own small PNG writer: 8-bit RGBA, filter type 0 on every
// row, one IDAT chunk compressed with zlib at level 6.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/series.h"
#include "gfx/image.h"
#include "gfx/stb_config.h"
#include <stb/stb_image.h>

namespace vanto {

namespace {

const uint8_t PNG_SIGNATURE[8] = {137, 80, 78, 71, 13, 10, 26, 10};

bool starts_with(const uint8_t* bytes, std::size_t len, const void* prefix, std::size_t n) {
    return len >= n && std::memcmp(bytes, prefix, n) == 0;
}

// What a JPEG's segments ask of the decoder, read before it runs.  The
// decoder builds each Huffman table into room for 256 codes without checking
// the count the file declares, so a table declaring more would overrun it;
// such files are refused here.  Progressive JPEGs are decoded one scan at a
// time over the whole image, so a small file with thousands of scans over a
// large image would take minutes: the scans are counted to bound the work.
// The number of scans (0 for anything but a JPEG), or -1 for a file the
// decoder must not see; even reading its header would build the tables.
int64_t jpeg_scans(const uint8_t* bytes, std::size_t len) {
    // The decoder takes any run of FF bytes before the start marker.
    std::size_t i = 0;
    while (i < len && bytes[i] == 0xFF) i++;
    if (i == 0 || i >= len || bytes[i] != 0xD8) return 0;
    i++;
    int64_t scans = 0;
    while (i + 1 < len) {
        if (bytes[i] != 0xFF) {
            i++;  // entropy-coded data of the last scan, or padding
            continue;
        }
        const uint8_t marker = bytes[i + 1];
        // Fill bytes, stuffed zeros, restart markers and markers without a
        // length carry no segment.
        if (marker == 0xFF || marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            i += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (marker == 0xD9) break;
        if (i + 4 > len) break;
        const std::size_t length = std::size_t{bytes[i + 2]} << 8 | bytes[i + 3];
        const std::size_t end = std::min(len, i + 2 + length);
        if (marker == 0xC4) {
            // The decoder reads a table's counts even past the segment's
            // end (and zeros past the file's), so every table that starts
            // inside the segment is checked the same way.
            for (std::size_t p = i + 4; p < end;) {
                std::size_t codes = 0;
                for (std::size_t k = p + 1; k <= p + 16 && k < len; k++) codes += bytes[k];
                if (codes > 256) return -1;
                p += 17 + codes;
            }
        } else if (marker == 0xDA) {
            scans++;
        }
        i = std::max(end, i + 2);
    }
    return scans;
}

// Scans times pixels a progressive JPEG may cost: a few seconds at most.
constexpr int64_t JPEG_PIXEL_SCANS = int64_t{1} << 31;

// Our transparency byte from the decoder's opacity byte; a fully
// transparent pixel carries no colour.
inline uint32_t from_decoded(uint32_t p) {
    const uint32_t opacity = p >> 24;
    if (opacity == 0) return pack_pixel(0, 0, 0, 255);
    return (p & 0x00FFFFFFu) | (255 - opacity) << 24;
}

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v)};
    out.insert(out.end(), b, b + 4);
}

// Length, type, data and the CRC-32 of type and data.
void put_chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, std::size_t n) {
    put_be32(out, static_cast<uint32_t>(n));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (n) out.insert(out.end(), data, data + n);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32_z(crc, out.data() + start, n + 4);
    put_be32(out, static_cast<uint32_t>(crc));
}

// One deflate call with finish into a buffer of the compressor's bound.
bool deflate_level6(const std::vector<uint8_t>& raw, std::vector<uint8_t>& out) {
    z_stream z{};
    if (deflateInit(&z, 6) != Z_OK) return false;
    out.resize(deflateBound(&z, static_cast<uLong>(raw.size())));
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END;
}

bool build_png(const ImageRecord* img, std::vector<uint8_t>& png) {
    if (!img || !img->pixels || img->width <= 0 || img->height <= 0) return false;
    const std::size_t w = static_cast<std::size_t>(img->width), h = static_cast<std::size_t>(img->height);
    const std::size_t stride = 4 * w + 1;
    std::vector<uint8_t> raw(h * stride);
    for (std::size_t y = 0; y < h; y++) {
        uint8_t* row = raw.data() + y * stride;
        row[0] = 0;  // filter type None
        const uint32_t* src = img->pixels + y * w;
        for (std::size_t x = 0; x < w; x++) {
            // PNG stores opacity: flipping every bit of our transparency byte
            // gives 255 minus it.
            const uint32_t p = src[x] ^ 0xFF000000u;
            std::memcpy(row + 1 + 4 * x, &p, 4);
        }
    }
    std::vector<uint8_t> idat;
    if (!deflate_level6(raw, idat)) return false;
    png.assign(PNG_SIGNATURE, PNG_SIGNATURE + 8);
    std::vector<uint8_t> ihdr;
    put_be32(ihdr, static_cast<uint32_t>(w));
    put_be32(ihdr, static_cast<uint32_t>(h));
    const uint8_t rest[5] = {8, 6, 0, 0, 0};  // depth 8, RGBA, deflate, filter 0, no interlace
    ihdr.insert(ihdr.end(), rest, rest + 5);
    put_chunk(png, "IHDR", ihdr.data(), ihdr.size());
    put_chunk(png, "IDAT", idat.data(), idat.size());
    put_chunk(png, "IEND", nullptr, 0);
    return true;
}

// "BM" alone would claim any text that starts with those letters, so a
// bitmap must also name one of the known info header sizes, little-endian,
// at byte 14.
bool looks_like_bmp(const uint8_t* bytes, std::size_t len) {
    if (!starts_with(bytes, len, "BM", 2) || len < 18) return false;
    const uint32_t info = bytes[14] | bytes[15] << 8 | bytes[16] << 16 | uint32_t{bytes[17]} << 24;
    for (uint32_t known : {12u, 40u, 52u, 56u, 64u, 108u, 124u})
        if (info == known) return true;
    return false;
}

// A PNG without its empty IDAT chunks, or nothing when it has none.  An
// IDAT of no bytes is legal and adds nothing to the picture, but the
// decoder copies its zero bytes from a null buffer, which the compiler may
// take as a promise that the buffer is never null.
bool drop_empty_idat(const uint8_t* bytes, std::size_t len, std::vector<uint8_t>& out) {
    if (!starts_with(bytes, len, PNG_SIGNATURE, 8)) return false;
    std::size_t at = 8;
    bool dropped = false;
    out.assign(bytes, bytes + 8);
    while (len - at >= 12) {
        const uint32_t n = uint32_t{bytes[at]} << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
        if (n > len - at - 12) break;  // a damaged chunk: the rest goes as it is
        const bool empty_idat = n == 0 && std::memcmp(bytes + at + 4, "IDAT", 4) == 0;
        if (!empty_idat) out.insert(out.end(), bytes + at, bytes + at + 12 + n);
        dropped |= empty_idat;
        at += 12 + std::size_t{n};
    }
    out.insert(out.end(), bytes + at, bytes + len);
    return dropped;
}

}  // namespace

bool looks_like_image(const uint8_t* bytes, std::size_t len) {
    if (!bytes) return false;
    return starts_with(bytes, len, PNG_SIGNATURE, 8) || starts_with(bytes, len, "\xFF\xD8\xFF", 3) ||
           starts_with(bytes, len, "GIF87a", 6) || starts_with(bytes, len, "GIF89a", 6) ||
           looks_like_bmp(bytes, len);
}

Value decode_image_bytes(const uint8_t* bytes, std::size_t len) {
    if (!bytes || len == 0 || len > static_cast<std::size_t>(INT32_MAX)) return make_none();
    std::vector<uint8_t> cleaned;
    if (drop_empty_idat(bytes, len, cleaned)) {
        bytes = cleaned.data();
        len = cleaned.size();
    }
    const int n = static_cast<int>(len);
    const int64_t scans = jpeg_scans(bytes, len);
    if (scans < 0) return make_none();
    int w = 0, h = 0, comp = 0;
    // Reading the header needs only the decoder's own state records.
    constexpr std::size_t HEADER_BUDGET = std::size_t{1} << 20;
    set_picture_decode_budget(HEADER_BUDGET);
    const int known = stbi_info_from_memory(bytes, n, &w, &h, &comp);
    set_picture_decode_budget(0);
    if (!known) return make_none();
    if (!image_size_ok(w, h) || scans * w * h > JPEG_PIXEL_SCANS) return make_none();
    // Room for the largest honest buffer the decoder needs (16-bit samples
    // of four channels plus a filter byte per row, or the file itself
    // gathered), and no more.
    const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    set_picture_decode_budget(pixels * 8 + static_cast<std::size_t>(h) + 2 * len + HEADER_BUDGET);
    int dw = 0, dh = 0;
    stbi_uc* data = stbi_load_from_memory(bytes, n, &dw, &dh, &comp, 4);
    set_picture_decode_budget(0);
    if (!data) return make_none();
    Value out = make_none();
    if (dw == w && dh == h && image_size_ok(dw, dh)) {
        try {
            ImageRecord* img = image_record_new_unset(dw, dh);
            const std::size_t count = static_cast<std::size_t>(dw) * static_cast<std::size_t>(dh);
            for (std::size_t i = 0; i < count; i++) {
                uint32_t p;
                std::memcpy(&p, data + 4 * i, 4);
                img->pixels[i] = from_decoded(p);
            }
            out = image_value(img);
        } catch (...) {
            // Out of memory: the picture cannot be held, which reads as none.
            out = make_none();
        }
    }
    stbi_image_free(data);
    return out;
}

bool encode_png(const ImageRecord* img, Series* out) {
    std::vector<uint8_t> png;
    if (!out || !build_png(img, png)) return false;
    series_append_bytes(out, png.data(), png.size());
    return true;
}

bool write_png_file(const char* path, const ImageRecord* img) {
    std::vector<uint8_t> png;
    if (!path || !build_png(img, png)) return false;
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && written;
}

}  // namespace vanto
