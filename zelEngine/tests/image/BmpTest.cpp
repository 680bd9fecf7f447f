// The BMP reader on files made by the test kit's builder: every depth, row order, header
// size and pixel offset, its refusals with their messages, and the sweep of damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/ImageTestKit.h"
#include "reduda/image/imageFormats/imagePolicyBMP.h"

using namespace imagekit;

namespace
{
// A palette of n entries as the file stores them (blue, green, red, 0), distinct colours.
std::vector<uint32_t> MakePalette(size_t n)
{
    std::vector<uint32_t> palette;
    // Odd multipliers keep each channel distinct for up to 256 entries. For example, i = 0 gives
    // red 11, green 3, blue 200, stored as 0x000B03C8, which is blue, green, red, 0 in
    // little-endian file order.
    for (size_t i = 0; i < n; ++i)
        palette.push_back(static_cast<uint32_t>(((i * 37 + 11) & 0xFF) << 16 | ((i * 91 + 3) & 0xFF) << 8 |
                                                ((i * 53 + 200) & 0xFF)));
    return palette;
}

// What an index picture looks like through a palette of file entries.
Rgba Expand(const std::vector<uint8_t>& indices, uint32_t w, uint32_t h, const std::vector<uint32_t>& palette)
{
    // Each index must be below the palette's size, since nothing checks it. Entry 0x000B03C8
    // becomes the pixel 11, 3, 200, 255.
    Rgba picture(w, h);
    for (uint32_t i = 0; i < w * h; ++i) {
        const uint32_t entry = palette[indices[i]];
        uint8_t* p = &picture.m_bytes[size_t{i} * 4];
        p[0] = static_cast<uint8_t>(entry >> 16);
        p[1] = static_cast<uint8_t>(entry >> 8);
        p[2] = static_cast<uint8_t>(entry);
        p[3] = 255;
    }
    return picture;
}

std::vector<uint8_t> MakeIndices(uint32_t w, uint32_t h, uint32_t colours)
{
    std::vector<uint8_t> indices(size_t{w} * h);
    // For example, i = 4 gives (28 + 1) % 16 = 13. With 256 colours and 35 pixels the largest
    // value is 249, so the picture does not reach every index.
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<uint8_t>((i * 7 + i / 3) % colours);
    return indices;
}

BmpSpec IndexedSpec(uint16_t bits, int32_t w, int32_t h, uint32_t colours, uint32_t coloursUsed,
                    const std::vector<uint8_t>& indices)
{
    BmpSpec spec;
    spec.m_wBits = bits;
    spec.m_iWidth = w;
    spec.m_iHeight = h;
    spec.m_palette = MakePalette(colours);
    spec.m_dwColoursUsed = coloursUsed;
    // A negative height marks top-down rows, but the rows are built for its absolute value.
    spec.m_rows = BmpRowsFromIndices(indices, static_cast<uint32_t>(w), static_cast<uint32_t>(h < 0 ? -h : h), bits);
    return spec;
}

// The picture a 16-bit file gives: five bits a channel, shifted up by three.
Rgba Through555(Rgba picture)
{
    // Keeps each colour's top five bits (0xAB becomes 0xA8), as the reader shifts five bits up by
    // three. Alpha is always 255.
    for (size_t i = 0; i < picture.m_bytes.size(); ++i)
        picture.m_bytes[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(picture.m_bytes[i] & 0xF8);
    return picture;
}

// Allocation bound of the sweep: 8 x the file (a 4-bit file's expansion to RGBA), or,
// for a file read as an image with a side of 0, the one column or row DataSize gives.
uint64_t BmpBound(const std::string& input, const zelImage& image, bool bResult)
{
    // The limit is eight bytes per file byte, plus a slack of 15.
    const uint64_t qwBound = input.size() * 8 + 15;
    if (bResult && (image.m_dwWidth == 0 || image.m_dwHeight == 0))
        return std::max(qwBound, (image.DataSize() + 15) & ~uint64_t{15});
    return qwBound;
}
}

TEST(ZelImagePolicyBMP, CheckSignatureWantsBmAndThreeBytes)
{
    struct Case {
        std::string bytes;
        bool expected;
    };
    // Three bytes starting "BM" pass. "BM" alone is too short, and "MB" or an empty input is
    // refused.
    const Case cases[] = {
        {std::string("BM\0", 3), true}, {"BM", false}, {"BMP", true}, {"MB\0", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(g_imagePolicyBMP.CheckSignature(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
                  c.expected);
    }
}

TEST(ZelImagePolicyBMP, ReadsEveryDepthAndRowOrderToTopDownRgba8)
{
    const Rgba noise = MakeNoise(7, 5, 42);
    const std::vector<uint8_t> idx16 = MakeIndices(7, 5, 16);
    const std::vector<uint8_t> idx256 = MakeIndices(7, 5, 256);
    const std::vector<uint8_t> idx2 = MakeIndices(7, 5, 2);

    struct Case {
        const char* what;
        BmpSpec spec;
        Rgba expected;
    };
    std::vector<Case> cases;
    {
        BmpSpec spec;
        spec.m_iWidth = 7;
        spec.m_iHeight = 5;
        spec.m_wBits = 24;
        spec.m_rows = BmpRowsFromRgba(noise, 24);
        cases.push_back({"24-bit", spec, Opaque(noise)});
        spec.m_iHeight = -5;
        cases.push_back({"24-bit top-down", spec, Opaque(noise)});
        spec.m_iHeight = 5;
        spec.m_dwInfoSize = 124;
        // The 14-byte file header plus the 124-byte info header end at 138.
        spec.m_iPixelOffset = 138;
        cases.push_back({"24-bit, 124-byte header, pixels at 138", spec, Opaque(noise)});
        spec.m_dwInfoSize = 40;
        spec.m_iPixelOffset = 200;
        cases.push_back({"24-bit, pixels at a later offset", spec, Opaque(noise)});
        spec.m_iPixelOffset = 0;
        // With an offset of 0, the picture must still match.
        cases.push_back({"24-bit, offset field before the header's end", spec, Opaque(noise)});
        spec.m_iPixelOffset = -1;
        spec.m_dwInfoSize = 12;
        cases.push_back({"header-size field below 40", spec, Opaque(noise)});
    }
    {
        BmpSpec spec;
        spec.m_iWidth = 7;
        spec.m_iHeight = 5;
        spec.m_wBits = 32;
        spec.m_rows = BmpRowsFromRgba(noise, 32);
        cases.push_back({"32-bit keeps the fourth byte as alpha", spec, noise});
        Rgba transparent = noise;
        for (size_t i = 3; i < transparent.m_bytes.size(); i += 4)
            transparent.m_bytes[i] = 0;
        spec.m_rows = BmpRowsFromRgba(transparent, 32);
        cases.push_back({"32-bit with zero fourth bytes loads transparent", spec, transparent});
    }
    {
        BmpSpec spec;
        spec.m_iWidth = 7;
        spec.m_iHeight = -5;
        spec.m_wBits = 16;
        spec.m_rows = BmpRowsFromRgba(noise, 16);
        cases.push_back({"16-bit top-down", spec, Through555(noise)});
        Rgba extremes(2, 1);
        spec.m_iWidth = 2;
        spec.m_iHeight = 1;
        // 0x7FFF stored little-endian sets all three five-bit fields to 31, which gives 31 << 3 =
        // 248. 0x8000 sets only the top bit, which is no channel, so it gives black. Both are
        // opaque.
        spec.m_rows = {{0xFF, 0x7F, 0x00, 0x80}};
        const uint8_t expected[] = {248, 248, 248, 255, 0, 0, 0, 255};
        std::memcpy(extremes.m_bytes.data(), expected, 8);
        cases.push_back({"16-bit 0x7FFF and 0x8000", spec, extremes});
    }
    cases.push_back({"8-bit, colours used 0: 256 entries", IndexedSpec(8, 7, 5, 256, 0, idx256),
                     Expand(idx256, 7, 5, MakePalette(256))});
    // 14 + 40 + two 4-byte entries put the pixels at 62.
    cases.push_back({"8-bit, colours used 2: pixels at 62", IndexedSpec(8, 7, 5, 2, 2, idx2),
                     Expand(idx2, 7, 5, MakePalette(2))});
    cases.push_back({"8-bit top-down", IndexedSpec(8, 7, -5, 2, 2, idx2), Expand(idx2, 7, 5, MakePalette(2))});
    // An odd width ends each row on half a byte, which must still be read as a pixel.
    for (int32_t w : {1, 2, 3, 5, 7}) {
        const std::vector<uint8_t> idx = MakeIndices(static_cast<uint32_t>(w), 3, 16);
        cases.push_back({"4-bit, colours used 0: 16 entries, every column read (odd widths too)",
                         IndexedSpec(4, w, 3, 16, 0, idx), Expand(idx, static_cast<uint32_t>(w), 3, MakePalette(16))});
    }
    cases.push_back({"4-bit top-down", IndexedSpec(4, 7, -5, 16, 16, idx16), Expand(idx16, 7, 5, MakePalette(16))});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = BuildBmp(c.spec);
        zelImage image;
        image.m_dwMipCount = 4; // a reader without levels sets one
        CapturedOutput output;
        ASSERT_TRUE(ReadInto(g_imagePolicyBMP, image, file));
        EXPECT_EQ(output.Take(), "");
        EXPECT_EQ(image.m_eFormat, PIXFMT_RGBA8);
        EXPECT_EQ(image.m_dwMipCount, 1u);
        // The pixel buffer must be exactly one level of DataSize.
        ASSERT_EQ(image.m_pixels.m_qwSize, image.DataSize());
        EXPECT_EQ(LevelOf(image, 0), c.expected);
        // The image keeps the file's palette entries byte for byte, 4 bytes each.
        if (!c.spec.m_palette.empty()) {
            ASSERT_EQ(image.m_palette.m_qwSize, c.spec.m_palette.size());
            EXPECT_EQ(0, std::memcmp(image.m_palette.m_pData, c.spec.m_palette.data(), c.spec.m_palette.size() * 4));
        }
    }
}

TEST(ZelImagePolicyBMP, TakesColoursFromTheOverridePaletteWhenItIsOnAndLargeEnough)
{
    const std::vector<uint8_t> idx = MakeIndices(4, 2, 4);
    const std::string file = BuildBmp(IndexedSpec(8, 4, 2, 4, 4, idx));
    const std::vector<uint32_t> override = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF, 0x00101010};
    struct Case {
        bool on;
        size_t overrideEntries;
        bool usesOverride;
    };
    // The file has 4 colours. An override of 5 or 4 entries is used, while 3 entries, or the
    // switch off, leaves the file's palette.
    const Case cases[] = {{true, 5, true}, {true, 4, true}, {true, 3, false}, {false, 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.on << " " << c.overrideEntries);
        zelImage image;
        image.m_bUseOverridePalette = c.on;
        ASSERT_TRUE(zelResizePalette(image.m_overridePalette, c.overrideEntries));
        std::memcpy(image.m_overridePalette.m_pData, override.data(), c.overrideEntries * 4);
        ASSERT_TRUE(ReadInto(g_imagePolicyBMP, image, file));
        // Only the entries actually copied into the override count.
        const std::vector<uint32_t> used(override.begin(), override.begin() + static_cast<long>(c.overrideEntries));
        EXPECT_EQ(LevelOf(image, 0), Expand(idx, 4, 2, c.usesOverride ? used : MakePalette(4)));
    }
}

TEST(ZelImagePolicyBMP, RefusesBadFilesWithTheirMessages)
{
    const std::vector<uint8_t> idx = MakeIndices(4, 2, 4);
    BmpSpec rgb;
    rgb.m_iWidth = 4;
    rgb.m_iHeight = 2;
    rgb.m_rows = BmpRowsFromRgba(MakeNoise(4, 2, 1), 24);
    const std::string good = BuildBmp(rgb);

    struct Case {
        const char* what;
        std::string file;
        std::string message;
    };
    std::vector<Case> cases;
    cases.push_back({"identification", "BX" + good.substr(2), "bitmap (t.bmp) has unknown header ID ('BM' only supported\n"});
    // 53 bytes is one short of the 54 bytes of the two headers.
    cases.push_back({"shorter than the headers", good.substr(0, 53), "bitmap (t.bmp) is truncated\n"});
    cases.push_back({"pixel rows cut short", good.substr(0, good.size() - 5), "bitmap (t.bmp) is truncated\n"});
    {
        BmpSpec spec = rgb;
        spec.m_dwCompression = 1;
        cases.push_back({"compression", BuildBmp(spec), "compression not supported for bitmap (t.bmp)\n"});
        spec = rgb;
        spec.m_wBits = 1;
        // Four 1-bit pixels fit one byte per row, so only the depth is refused.
        spec.m_rows = {{0x50}, {0xA0}};
        cases.push_back({"1-bit", BuildBmp(spec), "bitmap (t.bmp) has unknown pixel format (1)\n"});
        spec.m_wBits = 2;
        cases.push_back({"2-bit", BuildBmp(spec), "bitmap (t.bmp) has unknown pixel format (2)\n"});
    }
    {
        // 17 colours used, where 4 bits address at most 16.
        BmpSpec spec = IndexedSpec(4, 4, 2, 16, 17, MakeIndices(4, 2, 16));
        cases.push_back({"more colours than 4 bits hold", BuildBmp(spec), "bitmap (t.bmp) has a bad palette size (17)\n"});
        spec = IndexedSpec(8, 4, 2, 256, 257, idx);
        cases.push_back({"more colours than 8 bits hold", BuildBmp(spec), "bitmap (t.bmp) has a bad palette size (257)\n"});
        spec = IndexedSpec(8, 4, 2, 4, 4, idx);
        spec.m_palette.resize(2); // the file ends inside the palette
        spec.m_rows.clear();
        cases.push_back({"palette cut short", BuildBmp(spec), "bitmap (t.bmp) is truncated\n"});
        // MakeIndices(4, 2, 4) yields indices up to 3, but only 2 entries exist.
        spec = IndexedSpec(8, 4, 2, 2, 2, idx); // indices 0 to 3 with two colours
        cases.push_back({"index beyond the palette", BuildBmp(spec),
                         "bitmap (t.bmp) has palette index 3 beyond its 2 colours\n"});
        std::string far = BuildBmp(IndexedSpec(8, 4, 2, 4, 4, idx));
        // The field at offset 14 is the info-header size, and the palette follows the info header.
        PatchU32(far, 14, 0x7FFFFFF0); // the header-size field puts the palette far past the end
        cases.push_back({"palette past the end", far, "bitmap (t.bmp) is truncated\n"});
    }
    {
        BmpSpec spec = rgb;
        // With no rows, the extreme width is refused as a short file.
        spec.m_iWidth = INT32_MIN;
        spec.m_rows.clear();
        cases.push_back({"width INT32_MIN", BuildBmp(spec), "bitmap (t.bmp) is truncated\n"});
        spec = rgb;
        spec.m_iHeight = INT32_MIN;
        cases.push_back({"height INT32_MIN", BuildBmp(spec), "bitmap (t.bmp) is truncated\n"});
        spec = rgb;
        spec.m_iWidth = 40000;
        spec.m_iHeight = 1;
        // 120000 bytes is 40000 × 3, a complete 24-bit row, so the refusal comes from the pixel
        // allocation.
        spec.m_rows = {std::vector<uint8_t>(120000, 0)};
        cases.push_back({"wider than 32768", BuildBmp(spec),
                         "zelImage::AllocatePixels: 40000 x 1 with 1 levels is too large (t.bmp)\n"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AllocatorProbe probe;
        zelImage image;
        CapturedOutput output;
        EXPECT_FALSE(ReadInto(g_imagePolicyBMP, image, c.file, "t.bmp"));
        EXPECT_EQ(output.Take(), Warned(c.message));
        // Even a refused file allocates at most eight times its size plus 15.
        EXPECT_LE(probe.m_qwLargest, c.file.size() * 8 + 15);
    }
}

TEST(ZelImagePolicyBMP, ANoPixelFileLoadsEmptyWhateverItsDepth)
{
    // Depth 1 is refused for a real picture (see the 1-bit case), but a zero side loads without a
    // word.
    for (const auto& [w, h] : {std::pair<int32_t, int32_t>{0, 3}, {3, 0}, {0, 0}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        BmpSpec spec;
        spec.m_wBits = 1;
        spec.m_iWidth = w;
        spec.m_iHeight = h;
        zelImage image;
        CapturedOutput output;
        EXPECT_TRUE(ReadInto(g_imagePolicyBMP, image, BuildBmp(spec)));
        EXPECT_EQ(output.Take(), "");
        EXPECT_EQ(image.Width(), static_cast<uint32_t>(w));
        EXPECT_EQ(image.Height(), static_cast<uint32_t>(h));
        EXPECT_EQ(image.m_pixels.m_qwSize, image.DataSize());
    }
}

TEST(ZelImagePolicyBMP, WriteWritesNothing)
{
    zelImage image;
    FillImage(image, MakeNoise(2, 2, 1));
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    zelImageLoadParams params = image.MakeLoadParams();
    g_imagePolicyBMP.Write(params, file);
    // Write leaves the file empty, so the position stays at 0.
    EXPECT_EQ(std::ftell(file), 0);
    std::fclose(file);
}

TEST(ZelImagePolicyBMP, AllocatesNoMoreThanEightTimesTheFile)
{
    // A 4-bit file is the largest expansion: two pixels of four bytes per file byte.
    const uint32_t w = 64;
    const uint32_t h = 64;
    const std::string file = BuildBmp(IndexedSpec(4, static_cast<int32_t>(w), static_cast<int32_t>(h), 16, 16,
                                                  MakeIndices(w, h, 16)));
    AllocatorProbe probe;
    zelImage image;
    ASSERT_TRUE(ReadInto(g_imagePolicyBMP, image, file));
    // 64 × 64 × 4 = 16384 bytes. The file is 14 + 40 + 64 palette bytes + 64 rows of 32 bytes =
    // 2166, and 8 × 2166 = 17328.
    EXPECT_EQ(probe.m_qwLargest, uint64_t{w} * h * 4);
    EXPECT_LE(probe.m_qwLargest, file.size() * 8);
}

TEST(ZelImagePolicyBMP, SweepOfDamagedFilesGivesFalseOrAConsistentImage)
{
    const Rgba noise = MakeNoise(5, 3, 8);
    std::vector<std::pair<const char*, std::string>> files;
    {
        BmpSpec spec;
        spec.m_iWidth = 5;
        spec.m_iHeight = 3;
        for (uint16_t bits : {16, 24, 32}) {
            spec.m_wBits = bits;
            spec.m_rows = BmpRowsFromRgba(noise, bits);
            files.emplace_back("rgb", BuildBmp(spec));
        }
        spec.m_wBits = 24;
        spec.m_rows = BmpRowsFromRgba(noise, 24);
        spec.m_iHeight = -3;
        spec.m_dwInfoSize = 124;
        spec.m_iPixelOffset = 138;
        files.emplace_back("124-byte header, top-down", BuildBmp(spec));
    }
    files.emplace_back("4-bit", BuildBmp(IndexedSpec(4, 5, 3, 16, 0, MakeIndices(5, 3, 16))));
    files.emplace_back("8-bit", BuildBmp(IndexedSpec(8, 5, 3, 6, 6, MakeIndices(5, 3, 6))));
    for (const auto& [what, file] : files) {
        SCOPED_TRACE(what);
        // 54 is the length of the two headers together. BmpBound limits the allocations for each
        // damaged file.
        EXPECT_GT(SweepReader(g_imagePolicyBMP, file, 54, BmpBound), file.size());
    }
}
