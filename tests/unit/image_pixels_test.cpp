// Pixel operations on image records: set pixel and the draw clip, composite
// with transparency and scaling, the bitmap font's text, and PNG encoding
// read back by our own decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/series.h"
#include "gfx/image.h"

using namespace vanto;

namespace {

ImageRecord* filled(int w, int h, uint32_t pixel) {
    ImageRecord* img = image_record_new(w, h);
    for (int i = 0; i < w * h; i++) img->pixels[i] = pixel;
    return img;
}

// The image as rows of '#' (pixel equal to `ink`) and '.' (anything else).
std::string art(const ImageRecord* img, uint32_t ink) {
    std::string out;
    for (int y = 0; y < img->height; y++) {
        for (int x = 0; x < img->width; x++) out += img->pixels[y * img->width + x] == ink ? '#' : '.';
        out += '\n';
    }
    return out;
}

TEST(ImagePixels, PixelByteOrderIsRedGreenBlueTransparency) {
    const uint32_t p = pack_pixel(1, 2, 3, 4);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&p);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(pixel_alpha(p), 4);
}

TEST(ImagePixels, SizeLimits) {
    EXPECT_TRUE(image_size_ok(1, 1));
    EXPECT_TRUE(image_size_ok(IMAGE_MAX_SIDE, IMAGE_MAX_PIXELS / IMAGE_MAX_SIDE));
    for (auto [w, h] : std::vector<std::pair<int64_t, int64_t>>{
             {0, 1}, {1, 0}, {-1, 5}, {IMAGE_MAX_SIDE + 1, 1}, {8000, 8000}, {int64_t{1} << 40, int64_t{1} << 40}})
        EXPECT_FALSE(image_size_ok(w, h)) << w << "x" << h;
    EXPECT_EQ(image_from_pixels(0, 5, nullptr).type, T_NONE);
}

TEST(ImagePixels, SetPixelIsOpaqueAndCutToImageAndClip) {
    ImageRecord* img = filled(4, 3, pack_pixel(0, 0, 0, 255));
    image_set_pixel(img, 1, 1, 9, 8, 7);
    EXPECT_EQ(img->pixels[5], pack_pixel(9, 8, 7, 0));
    for (auto [x, y] : std::vector<std::pair<int64_t, int64_t>>{{-1, 0}, {4, 0}, {0, 3}, {0, -1}, {INT64_MIN, 0}})
        image_set_pixel(img, x, y, 1, 1, 1);  // outside: nothing written, nothing overrun
    PixelClip& clip = pixel_clip();
    clip = {true, 2, 0, 3, 1};
    image_set_pixel(img, 1, 0, 5, 5, 5);  // left of the clip
    image_set_pixel(img, 3, 1, 5, 5, 5);  // inside, bounds inclusive
    image_set_pixel(img, 2, 2, 5, 5, 5);  // below it
    clip = PixelClip{};
    EXPECT_EQ(art(img, pack_pixel(5, 5, 5, 0)), "....\n...#\n....\n");
}

TEST(ImagePixels, CompositeBlendsByTransparency) {
    struct Case {
        uint32_t src, dst, expected;
    };
    const Case cases[] = {
        {pack_pixel(200, 100, 50, 0), pack_pixel(0, 0, 0, 255), pack_pixel(200, 100, 50, 0)},   // opaque: copied
        {pack_pixel(200, 100, 50, 255), pack_pixel(1, 2, 3, 4), pack_pixel(1, 2, 3, 4)},       // invisible: kept
        // o = 1 - 51/255 = 0.8: 0.8*200 + 0.2*100 = 180, alpha 0.8*51 + 0.2*0 = 40.8 -> 41
        {pack_pixel(200, 0, 255, 51), pack_pixel(100, 50, 0, 0), pack_pixel(180, 10, 204, 41)},
        // half: 127.5 rounds away from zero to 128 where it falls on .5
        {pack_pixel(255, 0, 0, 128), pack_pixel(0, 255, 0, 0), pack_pixel(127, 128, 0, 64)},
    };
    for (const Case& c : cases) {
        ImageRecord* src = filled(1, 1, c.src);
        ImageRecord* dst = filled(1, 1, c.dst);
        image_composite(dst, src, 0, 0, 0, 0);
        EXPECT_EQ(dst->pixels[0], c.expected) << std::hex << c.src << " on " << c.dst;
    }
}

TEST(ImagePixels, CompositeScalesNearestAndCutsToDestination) {
    // A 2x1 source (A, B) stretched to 4x2 at (-1, 1) on a 4x4 destination:
    // columns -1..2 take A A B B, rows 1 and 2.
    const uint32_t A = pack_pixel(10, 0, 0), B = pack_pixel(20, 0, 0), bg = pack_pixel(0, 0, 0, 255);
    ImageRecord* src = image_record_new(2, 1);
    src->pixels[0] = A;
    src->pixels[1] = B;
    ImageRecord* dst = filled(4, 4, bg);
    image_composite(dst, src, -1, 1, 4, 2);
    EXPECT_EQ(art(dst, A), "....\n#...\n#...\n....\n");
    EXPECT_EQ(art(dst, B), "....\n.##.\n.##.\n....\n");
    // Far outside, huge sizes: nothing drawn, nothing overrun, no long loop.
    ImageRecord* again = filled(4, 4, bg);
    image_composite(again, src, INT64_MAX / 2, -5, int64_t{1} << 50, int64_t{1} << 50);
    image_composite(again, src, -(int64_t{1} << 50), -(int64_t{1} << 50), int64_t{1} << 50, 3);
    EXPECT_EQ(art(again, bg), "####\n####\n####\n####\n");
}

TEST(BitmapFont, GivenGlyphsAndFullRange) {
    const std::vector<std::pair<char, std::vector<uint8_t>>> given = {
        {'A', {0x30, 0x70, 0x70, 0x50, 0x58, 0xF8, 0xC8, 0x00}},
        {'0', {0x70, 0x58, 0xC8, 0xE8, 0xC8, 0x58, 0x70, 0x00}},
        {'!', {0x20, 0x20, 0x20, 0x20, 0x20, 0x00, 0x20, 0x00}},
    };
    for (const auto& [ch, rows] : given) {
        const uint8_t* g = bitmap_glyph(ch);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(g, g + 8), rows) << ch;
    }
    EXPECT_EQ(bitmap_glyph(31), nullptr);
    EXPECT_EQ(bitmap_glyph(128), nullptr);
    // Every printable glyph but the space has ink, and only in the five left
    // columns.
    for (int code = 33; code <= 126; code++) {
        const uint8_t* g = bitmap_glyph(code);
        int ink = 0;
        for (int r = 0; r < 8; r++) {
            EXPECT_EQ(g[r] & 0x07, 0) << "code " << code << " row " << r;
            ink |= g[r];
        }
        EXPECT_NE(ink, 0) << "code " << code;
    }
}

TEST(BitmapFont, WriteTextFixture) {
    // "Hi!" then a line feed and "0" at scale 1 from (1, 1), over a 20x19
    // image: checked by eye once, kept as the fixture.
    ImageRecord* img = filled(20, 19, pack_pixel(0, 0, 0, 255));
    const std::string text = "Hi!\n0";
    image_write_text(img, 1, 1, text.data(), text.size(), 1, 255, 255, 0);
    EXPECT_EQ(art(img, pack_pixel(255, 255, 0, 0)),
              "....................\n"
              ".#...#...#.....#....\n"
              ".#...#.........#....\n"
              ".#...#..##.....#....\n"
              ".#####...#.....#....\n"
              ".#...#...#.....#....\n"
              ".#...#...#..........\n"
              ".#...#..###....#....\n"
              "....................\n"
              "....................\n"
              "..###...............\n"
              "..#.##..............\n"
              ".##..#..............\n"
              ".###.#..............\n"
              ".##..#..............\n"
              "..#.##..............\n"
              "..###...............\n"
              "....................\n"
              "....................\n");
}

TEST(BitmapFont, ScaleAdvanceAndClamp) {
    struct Case {
        const char* text;
        int scale;
        int64_t expected_right;  // one past the rightmost inked column
        int64_t expected_bottom;
    };
    const Case cases[] = {
        {"!", 2, 6, 14},          // the "!" column 2 at scale 2: x 4..5, rows 0..13
        {"!", 0, 3, 7},           // scale below 1 counts as 1
        {"!", 50, 24, 56},        // scale above 8 counts as 8
        {"\x01\x7f!", 1, 15, 7},  // unprintable codes and DEL draw nothing but advance
    };
    for (const Case& c : cases) {
        ImageRecord* img = filled(64, 64, 0);
        image_write_text(img, 0, 0, c.text, std::string(c.text).size(), c.scale, 1, 1, 1);
        int64_t right = 0, bottom = 0, left = 64;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++)
                if (img->pixels[y * 64 + x] == pack_pixel(1, 1, 1)) {
                    right = std::max<int64_t>(right, x + 1);
                    bottom = std::max<int64_t>(bottom, y + 1);
                    left = std::min<int64_t>(left, x);
                }
        EXPECT_EQ(right, c.expected_right) << c.text << " scale " << c.scale;
        EXPECT_EQ(bottom, c.expected_bottom) << c.text << " scale " << c.scale;
    }
    // Text placed far away, or a long line just below the image, touches
    // nothing.
    ImageRecord* img = filled(8, 8, 0);
    std::string longline(100000, 'W');
    image_write_text(img, INT64_MIN, INT64_MAX, "AB", 2, 8, 1, 1, 1);
    image_write_text(img, -3, 8, longline.data(), longline.size(), 8, 1, 1, 1);
    EXPECT_EQ(img->pixels[0], 0u);
}

TEST(PngCodec, EncodeThenDecodeKeepsPixels) {
    ImageRecord* img = image_record_new(3, 2);
    const uint32_t pixels[6] = {pack_pixel(255, 0, 0, 0),   pack_pixel(0, 255, 0, 100), pack_pixel(0, 0, 255, 254),
                                pack_pixel(1, 2, 3, 255),   pack_pixel(7, 7, 7, 1),     pack_pixel(250, 128, 3, 0)};
    std::copy(pixels, pixels + 6, img->pixels);
    Series* png = series_make(SER_BYTES, 16);
    ASSERT_TRUE(encode_png(img, png));
    const uint8_t* bytes = series_bytes(png);
    ASSERT_TRUE(looks_like_image(bytes, static_cast<std::size_t>(png->tail)));
    Value back = decode_image_bytes(bytes, static_cast<std::size_t>(png->tail));
    ASSERT_EQ(back.type, T_IMAGE);
    ASSERT_EQ(back.image->width, 3);
    ASSERT_EQ(back.image->height, 2);
    // A fully transparent pixel comes back without its colour.
    const uint32_t expected[6] = {pixels[0], pixels[1], pixels[2], pack_pixel(0, 0, 0, 255), pixels[4], pixels[5]};
    for (int i = 0; i < 6; i++) EXPECT_EQ(back.image->pixels[i], expected[i]) << "pixel " << i;

    // Every prefix that stops before the end chunk is damaged: none, never a
    // crash.  (The decoder needs no CRC, so only the last 12 bytes may go.)
    for (int32_t n = 0; n < png->tail - 12; n++)
        EXPECT_EQ(decode_image_bytes(bytes, static_cast<std::size_t>(n)).type, T_NONE) << n;
    EXPECT_FALSE(encode_png(nullptr, png));
}

TEST(PngCodec, LargePicturesDecodedAgainAndAgain) {
    // Pictures of megabytes go through the decoder's kept buffers: decoding
    // different sizes in turn must give each its own pixels back.
    for (int round = 0; round < 2; round++) {
        for (int side : {1024, 700, 1100}) {
            ImageRecord* img = image_record_new(side, side);
            for (int i = 0; i < side * side; i++)
                img->pixels[i] = pack_pixel(static_cast<uint8_t>(i), static_cast<uint8_t>(i / side),
                                            static_cast<uint8_t>(side), static_cast<uint8_t>(i % 7));
            Series* png = series_make(SER_BYTES, 16);
            ASSERT_TRUE(encode_png(img, png));
            Value back = decode_image_bytes(series_bytes(png), static_cast<std::size_t>(png->tail));
            ASSERT_EQ(back.type, T_IMAGE) << side;
            ASSERT_EQ(back.image->width, side);
            EXPECT_EQ(std::memcmp(back.image->pixels, img->pixels, std::size_t(side) * side * 4), 0) << side;
        }
    }
}

}  // namespace
