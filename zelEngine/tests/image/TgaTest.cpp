// The TGA reader on hand-made files (orientation, 16-bit colours, colour maps that start
// above 0, run-length packets, refusals), the writer's bytes, and the sweep of damaged
// files. The Pillow and ImageMagick comparisons are in TgaOracleTest.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/ImageTestKit.h"
#include "image/TgaBuilder.h"
#include "reduda/image/imageFormats/imagePolicyTGA.h"

using namespace imagekit;
using namespace tgakit;

namespace
{
// Each value becomes one byte, so values are meant to lie in 0..255.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}
}

TEST(ZelImagePolicyTGA, DescriptorBitsPlaceRowsAndColumns)
{
    // Stored in file order: row 0 = A B, row 1 = C D (24-bit blue, green, red).
    const std::string data = Bytes({1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0});
    // Pixels are compared in red, green, blue, alpha order. The stored bytes are blue, green, red,
    // so stored (1, 0, 0) reads as {0, 0, 1, 255}.
    const Pixel a = {0, 0, 1, 255}, b = {0, 0, 2, 255}, c = {0, 0, 3, 255}, d = {0, 0, 4, 255};
    struct Case
    {
        uint8_t m_byDescriptor;
        std::vector<Pixel> m_expected;
    };
    // Bit 0x20 puts the first stored row at the top, and bit 0x10 puts the first stored pixel of a
    // row at the right. With 0x00, file row 0 is the bottom row, so the top row shown is C D. With
    // 0x30, each row is reversed and kept in file order: B A D C.
    const Case cases[] = {
        {0x00, {c, d, a, b}},
        {0x20, {a, b, c, d}},
        {0x10, {d, c, b, a}},
        {0x30, {b, a, d, c}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(int{tc.m_byDescriptor});
        TgaSpec spec;
        spec.m_byImageType = 2;
        spec.m_wWidth = 2;
        spec.m_wHeight = 2;
        spec.m_byDepth = 24;
        spec.m_byDescriptor = tc.m_byDescriptor;
        spec.m_data = data;
        zelImage image;
        ASSERT_TRUE(ReadInto(g_imagePolicyTGA, image, BuildTga(spec)));
        // A 24-bit source comes back as RGBA8 with alpha 255 and a single mip level.
        EXPECT_EQ(image.m_eFormat, PIXFMT_RGBA8);
        EXPECT_EQ(image.m_dwMipCount, 1u);
        EXPECT_EQ(PixelsOf(image), tc.m_expected);
    }
}

TEST(ZelImagePolicyTGA, SixteenBitColoursTakeAlphaFromBit15)
{
    TgaSpec spec;
    spec.m_byImageType = 2;
    spec.m_wWidth = 4;
    spec.m_wHeight = 1;
    spec.m_byDepth = 16;
    spec.m_byDescriptor = 0x20;
    // 0x7FFF, 0xFFFF, red 31 alone, green 1 with bit 15 (descriptor's alpha bits ignored).
    spec.m_data = Bytes({0xFF, 0x7F, 0xFF, 0xFF, 0x00, 0x7C, 0x20, 0x80});
    zelImage image;
    ASSERT_TRUE(ReadInto(g_imagePolicyTGA, image, BuildTga(spec)));
    // A 5-bit channel scales as v * 255 / 31, so 31 gives 255 and 1 gives 8. Thus 0x7FFF is white
    // with alpha 0, and 0x8020 is {0, 8, 0, 255}.
    const std::vector<Pixel> expected = {{255, 255, 255, 0}, {255, 255, 255, 255}, {255, 0, 0, 0}, {0, 8, 0, 255}};
    EXPECT_EQ(PixelsOf(image), expected);
}

TEST(ZelImagePolicyTGA, ColourMapsStartingAboveZeroAndOfEveryEntrySize)
{
    // Map entry e is (e, 2e, 3e) in 24 and 32 bits; in 15 and 16 bits red e, green 1, blue 2.
    const auto mapOf = [](uint8_t entrySize, uint16_t length) {
        std::string map;
        for (uint16_t e = 0; e < length; ++e) {
            if (entrySize <= 16) {
                // Red e goes in bits 14–10, green 1 in bits 9–5 and blue 2 in bits 4–0, with bit
                // 15 set for odd e. Read back, that is red e * 255 / 31, green 8 and blue 16.
                const uint16_t v = static_cast<uint16_t>((e << 10) | (1 << 5) | 2 | (e % 2 ? 0x8000 : 0));
                map += Bytes({v & 0xFF, v >> 8});
            } else {
                // Stored blue, green, red, so entry e reads as red e, green 2e, blue 3e. With e
                // below 16, 3e is at most 45 and fits a byte.
                map += Bytes({3 * e, 2 * e, e});
                if (entrySize == 32)
                    map += static_cast<char>(100 + e);
            }
        }
        return map;
    };
    const auto expect = [](uint8_t entrySize, uint32_t e) -> Pixel {
        // In 15-bit entries, bit 15 is not used as alpha: each entry is opaque. In 16-bit entries,
        // alpha follows bit 15.
        if (entrySize == 15)
            return {static_cast<uint8_t>(e * 255 / 31), 8, 16, 255};
        if (entrySize == 16)
            return {static_cast<uint8_t>(e * 255 / 31), 8, 16, static_cast<uint8_t>(e % 2 ? 255 : 0)};
        return {static_cast<uint8_t>(e), static_cast<uint8_t>(2 * e), static_cast<uint8_t>(3 * e),
                static_cast<uint8_t>(entrySize == 32 ? 100 + e : 255)};
    };
    for (uint8_t entrySize : {15, 16, 24, 32}) {
        for (uint8_t imageType : {1, 9}) {
            SCOPED_TRACE(testing::Message() << "entry size " << int{entrySize} << " type " << int{imageType});
            TgaSpec spec;
            spec.m_byColourMapType = 1;
            spec.m_byImageType = imageType;
            // With first entry 16 and length 16, the valid pixel indices are 16..31, and index i
            // selects map entry i − 16.
            spec.m_wFirstEntry = 16;
            spec.m_wMapLength = 16;
            spec.m_byEntrySize = entrySize;
            spec.m_map = mapOf(entrySize, 16);
            spec.m_wWidth = 3;
            spec.m_wHeight = 1;
            spec.m_byDepth = 8;
            spec.m_byDescriptor = 0x20;
            // Index 20 takes entry 4, 16 entry 0, 31 entry 15.
            spec.m_data = imageType == 1 ? Bytes({20, 16, 31}) : Bytes({0x02, 20, 16, 31});
            zelImage image;
            ASSERT_TRUE(ReadInto(g_imagePolicyTGA, image, BuildTga(spec)));
            EXPECT_EQ(PixelsOf(image), (std::vector<Pixel>{expect(entrySize, 4), expect(entrySize, 0),
                                                           expect(entrySize, 15)}));
            // Entries of the palette that no pixel used stay 0.
            ASSERT_EQ(image.m_palette.m_qwSize, 16u);
            const uint8_t* pPalette = static_cast<const uint8_t*>(image.m_palette.m_pData);
            EXPECT_EQ(Pixel(pPalette + 16, pPalette + 20), expect(entrySize, 4));
            EXPECT_EQ(Pixel(pPalette + 4, pPalette + 8), (Pixel{0, 0, 0, 0}));

            // Index 3 is far below the first entry, 15 is just below it, and 32 is one past the
            // last index, 31. Each must refuse the whole file.
            for (uint8_t bad : {3, 15, 32}) {
                SCOPED_TRACE(int{bad});
                TgaSpec out = spec;
                out.m_data = imageType == 1 ? Bytes({20, bad, 16}) : Bytes({0x02, 20, bad, 16});
                zelImage refused;
                EXPECT_FALSE(ReadInto(g_imagePolicyTGA, refused, BuildTga(out)));
            }
        }
    }
}

TEST(ZelImagePolicyTGA, RunLengthPacketsRepeatOrCopyAndCrossRows)
{
    TgaSpec spec;
    spec.m_byImageType = 10;
    spec.m_byDepth = 24;
    spec.m_byDescriptor = 0x20;
    spec.m_wWidth = 3;
    spec.m_wHeight = 2;
    // 0x83: four copies of (1, 2, 3) across the row end; then a raw packet of two pixels.
    spec.m_data = Bytes({0x83, 3, 2, 1, 0x01, 6, 5, 4, 9, 8, 7});
    zelImage image;
    ASSERT_TRUE(ReadInto(g_imagePolicyTGA, image, BuildTga(spec)));
    const Pixel p = {1, 2, 3, 255};
    EXPECT_EQ(PixelsOf(image), (std::vector<Pixel>{p, p, p, p, {4, 5, 6, 255}, {7, 8, 9, 255}}));

    // Greyscale run-length, and bytes after the last pixel are ignored.
    spec.m_byImageType = 11;
    spec.m_byDepth = 8;
    // 0x85 is a run of 6 pixels of grey 77, filling the 3 × 2 image. The raw packet 0x00 and byte
    // 0xEE after it are never decoded.
    spec.m_data = Bytes({0x85, 77, 0x00, 0xEE});
    zelImage grey;
    ASSERT_TRUE(ReadInto(g_imagePolicyTGA, grey, BuildTga(spec)));
    EXPECT_EQ(PixelsOf(grey), std::vector<Pixel>(6, Pixel{77, 77, 77, 255}));
}

TEST(ZelImagePolicyTGA, RefusalsAreSilentFalse)
{
    TgaSpec good;
    good.m_byImageType = 2;
    good.m_wWidth = 2;
    good.m_wHeight = 1;
    good.m_byDepth = 24;
    // Six bytes are exactly two 24-bit pixels, so the good file is complete and each case differs
    // from it by one change.
    good.m_data = std::string(6, '\x40');
    const auto with = [&](auto change) {
        TgaSpec spec = good;
        change(spec);
        return BuildTga(spec);
    };
    struct Case
    {
        const char* m_pszWhat;
        std::string m_file;
    };
    // Causes include a header one byte short of 18, unsupported image types, colour-map types and
    // depths, and indexed data with no map. Others are pixels five bytes short of six, and sizes
    // or packets that claim more than the file holds.
    const Case cases[] = {
        {"17 bytes", BuildTga(good).substr(0, 17)},
        {"image type 8", with([](TgaSpec& s) { s.m_byImageType = 8; })},
        {"image type 4", with([](TgaSpec& s) { s.m_byImageType = 4; })},
        {"colour-map type 2", with([](TgaSpec& s) { s.m_byColourMapType = 2; })},
        {"depth 15", with([](TgaSpec& s) { s.m_byDepth = 15; })},
        {"greyscale depth 16", with([](TgaSpec& s) { s.m_byImageType = 3; s.m_byDepth = 16; s.m_data = std::string(4, '\0'); })},
        {"truecolour depth 8", with([](TgaSpec& s) { s.m_byDepth = 8; s.m_data = std::string(2, '\0'); })},
        {"entry size 8", with([](TgaSpec& s) { s.m_byColourMapType = 1; s.m_byEntrySize = 8; s.m_wMapLength = 1; s.m_map = "x"; })},
        {"colour-mapped without a map", with([](TgaSpec& s) { s.m_byImageType = 1; s.m_byDepth = 8; s.m_data = std::string(2, '\0'); })},
        {"pixels cut", BuildTga(good).substr(0, 18 + 5)},
        {"ID beyond the file", with([](TgaSpec& s) { s.m_byIdLength = 255; s.m_data.clear(); })},
        {"map beyond the file", with([](TgaSpec& s) { s.m_byColourMapType = 1; s.m_byEntrySize = 24; s.m_wMapLength = 0xFFFF; })},
        {"huge sides in 18 bytes", with([](TgaSpec& s) { s.m_wWidth = s.m_wHeight = 0xFFFF; s.m_data.clear(); })},
        {"run-length huge sides", with([](TgaSpec& s) { s.m_byImageType = 10; s.m_wWidth = s.m_wHeight = 0xFFFF; s.m_data = Bytes({0xFF, 1, 2, 3}); })},
        {"run-length input ends in a packet", with([](TgaSpec& s) { s.m_byImageType = 10; s.m_data = Bytes({0x01, 1, 2, 3, 4}); })},
        {"run-length packet beyond the pixels", with([](TgaSpec& s) { s.m_byImageType = 10; s.m_data = Bytes({0x82, 1, 2, 3, 0, 0, 0}); })},
        {"run-length input ends early", with([](TgaSpec& s) { s.m_byImageType = 10; s.m_data = Bytes({0x80, 1, 2, 3}); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        // The probe records the largest allocation, and the bound checked below is 256 times the
        // file's length. Sides of 65535 read from the header must therefore be refused before
        // pixel memory of that size is requested.
        AllocatorProbe probe;
        // A refusal must print nothing, unlike the writer's refusals, which warn.
        CapturedOutput output;
        zelImage image;
        EXPECT_FALSE(ReadInto(g_imagePolicyTGA, image, c.m_file));
        EXPECT_EQ(output.Take(), "");
        EXPECT_LE(probe.m_qwLargest, c.m_file.size() * 256);
    }
    zelImage image;
    // The unchanged file still reads, so each refusal comes from its own change.
    ASSERT_TRUE(ReadInto(g_imagePolicyTGA, image, BuildTga(good)));
}

TEST(ZelImagePolicyTGA, ImageTypeZeroIsAnEmptyImage)
{
    TgaSpec spec;
    spec.m_byImageType = 0;
    spec.m_wWidth = 5;
    spec.m_wHeight = 5;
    spec.m_byDepth = 32;
    zelImage image;
    // A type-0 file reads as a 0 × 0 image, whatever the header's sides and depth say.
    ASSERT_TRUE(ReadInto(g_imagePolicyTGA, image, BuildTga(spec)));
    EXPECT_EQ(image.Width(), 0u);
    EXPECT_EQ(image.Height(), 0u);
    EXPECT_TRUE(image.HasPixelData());
}

TEST(ZelImagePolicyTGA, SignatureIsTheHeaderTest)
{
    TgaSpec spec;
    spec.m_wWidth = 1;
    spec.m_wHeight = 1;
    spec.m_byDepth = 24;
    for (int type = 0; type < 256; ++type) {
        for (uint8_t mapType : {0, 1, 2}) {
            spec.m_byImageType = static_cast<uint8_t>(type);
            spec.m_byColourMapType = mapType;
            const std::string file = BuildTga(spec);
            // The signature only checks header fields. Map types 0 and 1 with types 0–3 or 9–11
            // pass, so type 1 without a map passes here yet is refused on reading.
            const bool bExpected = mapType <= 1 && (type <= 3 || (type >= 9 && type <= 11));
            EXPECT_EQ(g_imagePolicyTGA.CheckSignature(reinterpret_cast<const uint8_t*>(file.data()), file.size()),
                      bExpected)
                << type << " " << int{mapType};
        }
    }
    const std::string file = BuildTga(spec);
    // A length of 17 is refused even though the buffer holds a complete header.
    EXPECT_FALSE(g_imagePolicyTGA.CheckSignature(reinterpret_cast<const uint8_t*>(file.data()), 17));
}

TEST(ZelImagePolicyTGA, WriterStoresBottomRowFirstInBgrOrder)
{
    struct Case
    {
        const char* m_pszWhat;
        zelPixelFormat m_eFormat;
        std::string m_pixels;   // top row first
        uint32_t m_dwWidth;
        uint32_t m_dwHeight;
        std::string m_expected; // after the header
        uint8_t m_byDepth;
    };
    const Case cases[] = {
        {"RGBA 1 x 1", PIXFMT_RGBA8, Bytes({10, 20, 30, 40}), 1, 1, Bytes({30, 20, 10, 40}), 32},
        {"RGBA 1 x 2", PIXFMT_RGBA8, Bytes({1, 2, 3, 4, 5, 6, 7, 8}), 1, 2, Bytes({7, 6, 5, 8, 3, 2, 1, 4}), 32},
        {"RGB 2 x 2", PIXFMT_RGB8, Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), 2, 2,
         Bytes({9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}), 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        zelImage image;
        image.m_dwWidth = c.m_dwWidth;
        image.m_dwHeight = c.m_dwHeight;
        image.m_eFormat = c.m_eFormat;
        ASSERT_TRUE(image.AllocatePixels());
        std::copy(c.m_pixels.begin(), c.m_pixels.end(), image.m_pixels.Bytes());
        std::string output;
        const std::string bytes = WriteToBytes(g_imagePolicyTGA, image, &output);
        EXPECT_EQ(output, "");
        // The expected header is image type 2 with no ID or colour map, sides in their low bytes
        // only (every case is under 256), and descriptor 8 with neither origin bit set.
        const std::string header = Bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<int>(c.m_dwWidth), 0,
                                          static_cast<int>(c.m_dwHeight), 0, c.m_byDepth, 8});
        EXPECT_EQ(bytes, header + c.m_expected);

        // And it reads back as it was.
        zelImage back;
        ASSERT_TRUE(ReadInto(g_imagePolicyTGA, back, bytes));
        // The read-back is compared in top-row-first order against the input, with alpha 255
        // expected for RGB8.
        for (uint32_t i = 0; i < c.m_dwWidth * c.m_dwHeight; ++i) {
            const uint32_t dwBytes = c.m_eFormat == PIXFMT_RGBA8 ? 4 : 3;
            const uint8_t* pIn = reinterpret_cast<const uint8_t*>(c.m_pixels.data()) + i * dwBytes;
            const Pixel expected = {pIn[0], pIn[1], pIn[2], static_cast<uint8_t>(dwBytes == 4 ? pIn[3] : 255)};
            EXPECT_EQ(PixelsOf(back)[i], expected);
        }
    }
}

TEST(ZelImagePolicyTGA, WriterRefusesWhatATgaCannotHold)
{
    struct Case
    {
        const char* m_pszWhat;
        zelPixelFormat m_eFormat;
        uint32_t m_dwWidth;
        uint32_t m_dwHeight;
        bool m_bAllocate;
        std::string m_warning;
    };
    const Case cases[] = {
        {"R8", PIXFMT_R8, 2, 2, true, "zelImagePolicyTGA::Write: Only RGB and RGBA pixel formats are supported\n"},
        {"DXT1", PIXFMT_DXT1, 4, 4, true, "zelImagePolicyTGA::Write: Only RGB and RGBA pixel formats are supported\n"},
        {"65536 wide", PIXFMT_RGBA8, 65536, 1, false, "zelImagePolicyTGA::Write: Image size 65536 x 1 does not fit a TGA file\n"},
        {"no pixels", PIXFMT_RGBA8, 2, 2, false, "zelImagePolicyTGA::Write: Image has no pixel data\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        zelImage image;
        image.m_dwWidth = c.m_dwWidth;
        image.m_dwHeight = c.m_dwHeight;
        image.m_eFormat = c.m_eFormat;
        if (c.m_bAllocate) {
            ASSERT_TRUE(image.AllocatePixels());
        }
        std::string output;
        // An empty result stands for a refusal, and the exact warning text is checked.
        EXPECT_EQ(WriteToBytes(g_imagePolicyTGA, image, &output), "");
        EXPECT_EQ(output, Warned(c.m_warning));
    }
}

TEST(ZelImagePolicyTGA, SweepOfDamagedFilesGivesFalseOrAConsistentImage)
{
    const auto spec = [](uint8_t type, uint8_t depth, std::string data) {
        TgaSpec s;
        s.m_byImageType = type;
        s.m_byDepth = depth;
        s.m_wWidth = 3;
        s.m_wHeight = 2;
        s.m_data = std::move(data);
        return s;
    };
    // Run 0x81 repeats index 5 twice, and raw 0x03 copies the four indices 6, 7, 5, 6: six pixels
    // for 3 × 2. The map holds 3 entries of 2 bytes, covering indices 5..7.
    TgaSpec mapped = spec(9, 8, Bytes({0x81, 5, 0x03, 6, 7, 5, 6}));
    mapped.m_byColourMapType = 1;
    mapped.m_wFirstEntry = 5;
    mapped.m_wMapLength = 3;
    mapped.m_byEntrySize = 16;
    mapped.m_map = Bytes({1, 2, 3, 4, 5, 6});
    mapped.m_byIdLength = 2;
    const std::pair<const char*, TgaSpec> files[] = {
        {"truecolour 32", spec(2, 32, std::string(24, '\x11'))},
        {"greyscale run-length", spec(11, 8, Bytes({0x82, 9, 0x02, 1, 2, 3}))},
        {"mapped run-length with ID", mapped},
        {"truecolour 16 run-length", spec(10, 16, Bytes({0x85, 0x34, 0x12}))},
    };
    // Run-length codes expand 128 pixels of 4 bytes from 2 bytes: 256 x the file; an
    // image with a side of 0 gets the one row or column the image class gives it.
    const AllocationBound bound = [](const std::string& input, const zelImage& image, bool bResult) {
        // The 15 allows for rounding up to 16 bytes. For example, a 30-byte file allows 7695
        // bytes.
        const uint64_t qwBound = input.size() * 256 + 15;
        if (bResult && (image.m_dwWidth == 0 || image.m_dwHeight == 0))
            return std::max(qwBound, (image.DataSize() + 15) & ~uint64_t{15});
        return qwBound;
    };
    for (const auto& [what, s] : files) {
        SCOPED_TRACE(what);
        const std::string file = BuildTga(s);
        // The sweep's returned count must exceed the file's length.
        EXPECT_GT(SweepReader(g_imagePolicyTGA, file, 18, bound), file.size());
    }
}
