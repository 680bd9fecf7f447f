// Mip maps and DXT1/DXT5 compression, checked by decoding the blocks (the encoder's bytes
// change between its versions; what they decode to is what counts).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "image/ImageTestKit.h"
#include "reduda/image/image.h"

using namespace imagekit;

namespace
{
// Decodes one level of a compressed image back to RGBA, finding it by LevelOffset and its size by
// LevelDimension; any format other than DXT1 is decoded as DXT5, so only those two should be
// passed.
Rgba DecodeLevel(const zelImage& image, uint32_t dwLevel)
{
    const uint8_t* p = image.m_pixels.Bytes() + image.LevelOffset(dwLevel);
    const uint32_t w = zelImage::LevelDimension(image.m_dwWidth, dwLevel);
    const uint32_t h = zelImage::LevelDimension(image.m_dwHeight, dwLevel);
    return image.m_eFormat == PIXFMT_DXT1 ? DecodeBc1(p, w, h) : DecodeBc3(p, w, h);
}

// The picture of one level of a solid image: the same colour at the level's size.
Rgba LevelOfSolid(const Rgba& solid, const zelImage& image, uint32_t dwLevel)
{
    // Each byte takes its channel from i % 4, so every pixel of the level repeats the solid
    // picture's first pixel; the level's size comes from the image, not the picture.
    Rgba level(zelImage::LevelDimension(image.m_dwWidth, dwLevel), zelImage::LevelDimension(image.m_dwHeight, dwLevel));
    for (size_t i = 0; i < level.m_bytes.size(); ++i)
        level.m_bytes[i] = solid.m_bytes[i % 4];
    return level;
}

// The source columns (or rows) that feed destination column x of a level: found by
// marking one source column at a time and seeing which destination columns light up.
std::set<uint32_t> TapsOf(uint32_t size, uint32_t level, uint32_t x, bool rows)
{
    // For each source index one line is painted 200 in channel 0 and the rest left 0; the other
    // side is 32 so that levels 1 and 2 exist for sizes 16 and 25, and an index is a tap when the
    // chosen destination pixel comes out nonzero.
    std::set<uint32_t> taps;
    for (uint32_t marked = 0; marked < size; ++marked) {
        Rgba picture(rows ? 4 * 8 : size, rows ? size : 4 * 8);
        for (uint32_t y = 0; y < picture.m_dwHeight; ++y)
            for (uint32_t c = 0; c < picture.m_dwWidth; ++c)
                picture.At(c, y)[0] = ((rows ? y : c) == marked) ? 200 : 0;
        zelImage image;
        FillImage(image, picture);
        image.GenerateMipmaps();
        if (image.m_dwMipCount <= level)
            return {};
        const Rgba result = LevelOf(image, level);
        // In row mode the picture is transposed, so destination index x is read from row x of
        // column 0.
        if ((rows ? result.At(0, x) : result.At(x, 0))[0] != 0)
            taps.insert(marked);
    }
    return taps;
}
}

// The cases show the rule: a level gets a child while its smaller side is at least 8 pixels, each
// side halved with truncation. 25 x 25 gives 25, 12, then 6, which stops it; 64 x 16 stops after
// 16 x 4; 256 x 2 and 7 x 100 never start.
TEST(ZelImageMipmaps, CountsLevelsWhileBothSidesHoldFourBlocks)
{
    struct Case {
        uint32_t w, h;
        zelPixelFormat format;
        uint32_t levels;
    };
    const Case cases[] = {
        {64, 16, PIXFMT_RGBA8, 3}, // 64 x 16, 32 x 8, 16 x 4
        {256, 2, PIXFMT_RGBA8, 1}, // none
        {7, 100, PIXFMT_RGBA8, 1}, // narrower than 8 pixels: none
        {8, 8, PIXFMT_RGBA8, 2},
        {16, 16, PIXFMT_RGB8, 3},
        {32768, 8, PIXFMT_R8, 2},
        {25, 25, PIXFMT_RG8, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        zelImage image;
        image.m_dwWidth = c.w;
        image.m_dwHeight = c.h;
        image.m_eFormat = c.format;
        ASSERT_TRUE(image.AllocatePixels());
        image.GenerateMipmaps();
        EXPECT_EQ(image.m_dwMipCount, c.levels);
        // After the mips are added the buffer must be exactly the size DataSize reports for all
        // levels.
        EXPECT_EQ(image.m_pixels.m_qwSize, image.DataSize());
    }
}

// Level 0 must come through unchanged and each level-1 pixel must be the truncated mean of its 2 x
// 2 source box: channel values 1, 2, 3 and 5 sum to 11, and 11 >> 2 gives 2.
TEST(ZelImageMipmaps, LevelZeroStaysAndLevelOneOfEvenSidesIsTheTwoByTwoBox)
{
    // 32768 wide: the column steps pass 2^31 at the right edge of level 1.
    for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{64, 16}, {32768, 8}, {8, 8}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const Rgba source = MakeNoise(w, h, 99);
        zelImage image;
        FillImage(image, source);
        image.GenerateMipmaps();
        ASSERT_GE(image.m_dwMipCount, 2u);
        EXPECT_EQ(LevelOf(image, 0), source);
        const Rgba level1 = LevelOf(image, 1);
        for (uint32_t y = 0; y < h / 2; ++y) {
            for (uint32_t x = 0; x < w / 2; ++x) {
                for (int ch = 0; ch < 4; ++ch) {
                    const int sum = source.At(2 * x, 2 * y)[ch] + source.At(2 * x + 1, 2 * y)[ch] +
                                    source.At(2 * x, 2 * y + 1)[ch] + source.At(2 * x + 1, 2 * y + 1)[ch];
                    ASSERT_EQ(level1.At(x, y)[ch], sum >> 2) << x << "," << y << " channel " << ch;
                }
            }
        }
    }
}

// A level-2 pixel of a 16-wide line takes columns 1 and 3 of level 0, two of the four it covers,
// rather than averaging level 1. With 25 the last index of level 1 takes 23 and 24, so the odd
// last column still feeds a pixel.
TEST(ZelImageMipmaps, DeeperLevelsTapLevelZeroAtAQuarterAndThreeQuarters)
{
    struct Case {
        uint32_t size, level, index;
        std::set<uint32_t> taps;
    };
    const Case cases[] = {
        {16, 2, 0, {1, 3}},   // from level 0, not from level 1
        {16, 2, 3, {13, 15}},
        {16, 1, 7, {14, 15}},
        {25, 1, 0, {0, 1}},
        {25, 1, 11, {23, 24}},
        {25, 2, 5, {21, 23}},
    };
    for (const Case& c : cases) {
        // Columns and rows are checked alike, so both directions must use the same taps.
        for (bool rows : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.size << " level " << c.level << (rows ? " row " : " column ")
                                            << c.index);
            EXPECT_EQ(TapsOf(c.size, c.level, c.index, rows), c.taps);
        }
    }
}

// GenerateMipmaps adds no levels to a DXT5 image, leaving one level.
TEST(ZelImageMipmaps, CompressedImagesAreLeftAlone)
{
    zelImage image;
    image.m_dwWidth = 64;
    image.m_dwHeight = 64;
    image.m_eFormat = PIXFMT_DXT5;
    ASSERT_TRUE(image.AllocatePixels());
    image.GenerateMipmaps();
    EXPECT_EQ(image.m_dwMipCount, 1u);
}

// Channel 0 holds each pixel's x and channel 1 its y, so the 64-byte block shows which source
// pixel filled each texel. Where only n columns or rows remain, texel i takes the (i % n)-th of
// them: 3 left give 4, 5, 6, 4, 2 left give 4, 5, 4, 5, and 1 left repeats it.
TEST(ZelImageCompress, ExtractBlockRepeatsEdgeColumnsAndRowsByFixedPatterns)
{
    struct Case {
        uint32_t w, h, x, y;
        uint32_t columns[4], rows[4];
    };
    const Case cases[] = {
        {8, 8, 4, 4, {4, 5, 6, 7}, {4, 5, 6, 7}},
        {6, 6, 4, 4, {4, 5, 4, 5}, {4, 5, 4, 5}},
        {7, 5, 4, 4, {4, 5, 6, 4}, {4, 4, 4, 4}},
        {1, 3, 0, 0, {0, 0, 0, 0}, {0, 1, 2, 0}},
        {5, 4, 4, 0, {4, 4, 4, 4}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.x << "," << c.y);
        Rgba picture(c.w, c.h);
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x)
                picture.At(x, y)[0] = static_cast<uint8_t>(x), picture.At(x, y)[1] = static_cast<uint8_t>(y);
        uint8_t block[64];
        zelImage::ExtractBlock(picture.m_bytes.data(), c.x, c.y, c.w, c.h, block);
        for (int r = 0; r < 4; ++r) {
            for (int col = 0; col < 4; ++col) {
                EXPECT_EQ(block[(r * 4 + col) * 4], c.columns[col]) << r << "," << col;
                EXPECT_EQ(block[(r * 4 + col) * 4 + 1], c.rows[r]) << r << "," << col;
            }
        }
    }
}

// Compressing 6 x 6 to DXT5 gives 2 x 2 blocks of 16 bytes, 64 in all; the partial blocks must
// repeat columns and rows 4 and 5 in turn, and black, white, 0 and 255 are values DXT5 holds
// exactly.
TEST(ZelImageCompress, SixBySixToDxt5IsFourBlocksWhoseEdgesRepeatColumnsAndRowsFourFive)
{
    // Column 4 black, column 5 white; row 4 transparent, row 5 opaque: exact in DXT5.
    Rgba picture(6, 6);
    for (uint32_t y = 0; y < 6; ++y) {
        for (uint32_t x = 0; x < 6; ++x) {
            const uint8_t v = (x % 2 == 1) ? 255 : 0;
            uint8_t* p = picture.At(x, y);
            p[0] = p[1] = p[2] = v;
            p[3] = (y % 2 == 1) ? 255 : 0;
        }
    }
    zelImage image;
    FillImage(image, picture);
    ASSERT_TRUE(image.Compress(PIXFMT_DXT5));
    EXPECT_EQ(image.m_eFormat, PIXFMT_DXT5);
    ASSERT_EQ(image.m_pixels.m_qwSize, 64u);
    // The bottom-right block, decoded whole: columns 4, 5, 4, 5 and rows 4, 5, 4, 5.
    uint8_t texels[64];
    // The bottom-right block starts at byte 48; its first 8 bytes are the alpha block and the
    // colour block follows at 48 + 8.
    DecodeBc1Block(image.m_pixels.Bytes() + 48 + 8, true, texels);
    uint8_t alpha[16];
    DecodeBc3AlphaBlock(image.m_pixels.Bytes() + 48, alpha);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Colour follows odd columns and alpha odd rows, matching columns and rows 4, 5, 4, 5
            // of the source.
            EXPECT_EQ(texels[(r * 4 + c) * 4], (c % 2 == 1) ? 255 : 0) << r << "," << c;
            EXPECT_EQ(alpha[r * 4 + c], (r % 2 == 1) ? 255 : 0) << r << "," << c;
        }
    }
}

// Every texel of level 0 must decode back unchanged, including at sizes like 13 x 7 and 30 x 18
// whose edge blocks are partial.
TEST(ZelImageCompress, Rgb565TilesAndBinaryAlphaDecodeExactly)
{
    struct Case {
        const char* what;
        Rgba picture;
        zelPixelFormat target;
        bool mips;
    };
    const Case cases[] = {
        {"tiles DXT1", MakeRgb565Tiles(64, 32), PIXFMT_DXT1, false},
        {"tiles DXT5", MakeRgb565Tiles(64, 32), PIXFMT_DXT5, false},
        {"tiles odd size DXT1", MakeRgb565Tiles(13, 7), PIXFMT_DXT1, false},
        {"sprite DXT5", MakeBinaryAlphaSprite(48, 40), PIXFMT_DXT5, false},
        {"sprite odd size DXT5", MakeBinaryAlphaSprite(30, 18), PIXFMT_DXT5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zelImage image;
        FillImage(image, c.picture);
        ASSERT_TRUE(image.Compress(c.target));
        ASSERT_EQ(image.m_pixels.m_qwSize, image.DataSize());
        EXPECT_EQ(DecodeLevel(image, 0), c.picture);
    }
}

// Smooth gradients lose some precision but must keep 38 dB or more; alpha counts in the PSNR only
// for DXT5, which stores it.
TEST(ZelImageCompress, SmoothTexturesKeepAtLeast38Db)
{
    struct Case {
        const char* what;
        Rgba picture;
        zelPixelFormat target;
    };
    const Case cases[] = {
        {"gradient DXT1", MakeGradient(128, 64), PIXFMT_DXT1},
        {"gradient DXT5", MakeGradient(128, 64, true), PIXFMT_DXT5},
        {"gradient with partial blocks DXT5", MakeGradient(130, 67, true), PIXFMT_DXT5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zelImage image;
        FillImage(image, c.picture);
        ASSERT_TRUE(image.Compress(c.target));
        ASSERT_EQ(image.m_pixels.m_qwSize, image.DataSize());
        EXPECT_GE(Psnr(c.picture, DecodeLevel(image, 0), c.target == PIXFMT_DXT5), 38.0);
    }
}

// Averaging identical pixels gives the same pixel and the colour is exact in RGB565, so after
// GenerateMipmaps and Compress each of the three levels must decode to the solid colour; a level
// compressed at the wrong offset or size would show here.
TEST(ZelImageCompress, EveryMipLevelIsCompressedInItsPlace)
{
    // A solid RGB565-exact colour stays that colour at every level and in every block.
    Rgba solid(40, 24);
    for (size_t i = 0; i < solid.m_bytes.size(); i += 4) {
        solid.m_bytes[i] = 0x84; // 16 in five bits
        solid.m_bytes[i + 1] = 0x41; // 16 in six bits
        solid.m_bytes[i + 2] = 0xFF;
        solid.m_bytes[i + 3] = 0x80;
    }
    for (zelPixelFormat target : {PIXFMT_DXT1, PIXFMT_DXT5}) {
        SCOPED_TRACE(g_zelPixelFormats[target].m_pszName);
        zelImage image;
        FillImage(image, solid);
        image.GenerateMipmaps();
        ASSERT_EQ(image.m_dwMipCount, 3u); // 40 x 24, 20 x 12, 10 x 6
        ASSERT_TRUE(image.Compress(target));
        ASSERT_EQ(image.m_pixels.m_qwSize, image.DataSize());
        for (uint32_t i = 0; i < image.m_dwMipCount; ++i) {
            Rgba expected = LevelOfSolid(solid, image, i);
            // DXT1 keeps no alpha, so the expected alpha of 128 becomes 255; DXT5 keeps 128
            // exactly.
            if (target == PIXFMT_DXT1)
                for (size_t k = 3; k < expected.m_bytes.size(); k += 4)
                    expected.m_bytes[k] = 255;
            EXPECT_EQ(DecodeLevel(image, i), expected) << "level " << i;
        }
    }
}

// Each refusal must return false with its warning and leave format and pixel pointer as they were;
// an image already compressed returns true with nothing printed and no change.
TEST(ZelImageCompress, RefusalsWarnAndLeaveTheImageUnchanged)
{
    struct Case {
        const char* what;
        zelPixelFormat format;
        // The target is a signed integer so that values which are not compression formats, such as
        // 2 and -1, can be cast and passed.
        int32_t target;
        bool withPixels;
        bool result;
        std::string output;
    };
    const std::string advanced =
        Warned("zelImage::Compress: Compression format is not supported on this build (DXT1/DXT5 only)\n") +
        Warned("You can enable support for this on Windows by defining ZEL_IMAGE_USE_ADVANCED_COMPRESSION\n");
    const Case cases[] = {
        {"RGB8 source", PIXFMT_RGB8, PIXFMT_DXT1, true, false,
         Warned("zelImage::Compress: Image needs to be in RGBA8 format\n")},
        {"target 2", PIXFMT_RGBA8, 2, true, false,
         Warned("zelImage::Compress: Format 2 is not a valid compression format\n")},
        {"target -1", PIXFMT_RGBA8, -1, true, false,
         Warned("zelImage::Compress: Format -1 is not a valid compression format\n")},
        {"DXT3", PIXFMT_RGBA8, PIXFMT_DXT3, true, false, advanced},
        {"BC4", PIXFMT_RGBA8, PIXFMT_BC4, true, false, advanced},
        {"BC5", PIXFMT_RGBA8, PIXFMT_BC5, true, false, advanced},
        {"BC6H", PIXFMT_RGBA8, PIXFMT_BC6H, true, false, advanced},
        {"BC7", PIXFMT_RGBA8, PIXFMT_BC7, true, false, advanced},
        {"already compressed", PIXFMT_DXT1, PIXFMT_DXT5, true, true, ""},
        {"no pixels", PIXFMT_RGBA8, PIXFMT_DXT1, false, false,
         Warned("zelImage::Compress: Image has no pixel data\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zelImage image;
        image.m_dwWidth = 8;
        image.m_dwHeight = 8;
        image.m_eFormat = c.format;
        if (c.withPixels) {
            ASSERT_TRUE(image.AllocatePixels());
        }
        // Comparing the pointer afterwards shows that no buffer was swapped in, not only that the
        // format stayed.
        const void* before = image.m_pixels.m_pData;
        CapturedOutput output;
        EXPECT_EQ(image.Compress(static_cast<zelPixelFormat>(c.target)), c.result);
        EXPECT_EQ(output.Take(), c.output);
        EXPECT_EQ(image.m_eFormat, c.format);
        EXPECT_EQ(image.m_pixels.m_pData, before);
    }
}

TEST(ZelImageCompress, AFailedAllocationLeavesTheImageUnchanged)
{
    zelImage image;
    FillImage(image, MakeNoise(16, 16, 5));
    const std::vector<uint8_t> before(image.m_pixels.Bytes(), image.m_pixels.Bytes() + image.m_pixels.m_qwSize);
    AllocatorProbe probe;
    // With the probe set this way both allocations below fail, as the two warnings show: 128 bytes
    // is 4 x 4 DXT1 blocks of 8 bytes for 16 x 16, and 1344 is RGBA8 levels of 1024, 256 and 64
    // bytes.
    probe.m_qwRefuseFrom = 1;
    CapturedOutput output;
    EXPECT_FALSE(image.Compress(PIXFMT_DXT1));
    image.GenerateMipmaps();
    EXPECT_EQ(output.Take(), Warned("zelImage::AllocatePixels: Out of memory for 128 bytes ()\n") +
                                 Warned("zelImage::AllocatePixels: Out of memory for 1344 bytes ()\n"));
    EXPECT_EQ(image.m_eFormat, PIXFMT_RGBA8);
    EXPECT_EQ(image.m_dwMipCount, 1u);
    // The pixels must be byte for byte those copied before, so neither failure touched the buffer.
    EXPECT_EQ(std::vector<uint8_t>(image.m_pixels.Bytes(), image.m_pixels.Bytes() + image.m_pixels.m_qwSize), before);
}

// AllocatePixels succeeds with no size set, and compressing gives a single 8-byte DXT1 block whose
// one decoded pixel is black with full alpha.
TEST(ZelImageCompress, AZeroByZeroImageIsOneBlockOfItsOnePixel)
{
    zelImage image;
    ASSERT_TRUE(image.AllocatePixels());
    ASSERT_TRUE(image.Compress(PIXFMT_DXT1));
    ASSERT_EQ(image.m_pixels.m_qwSize, 8u);
    const Rgba decoded = DecodeBc1(image.m_pixels.Bytes(), 1, 1);
    EXPECT_EQ(decoded.m_bytes, (std::vector<uint8_t>{0, 0, 0, 255}));
}
