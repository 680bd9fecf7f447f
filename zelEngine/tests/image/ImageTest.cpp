// The image class: sizes, allocation and its caps, crop, flip, opacity, buffers on
// clear and move, and loading through the policy map.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FileTree.h"
#include "RecordedAsserts.h"
#include "image/ImageTestKit.h"
#include "reduda/image/image.h"
#include "reduda/image/imageFormats/imagePolicyBMP.h"
#include "reduda/image/imageFormats/imagePolicyDDS.h"
#include "reduda/image/imageFormats/imagePolicyJPG.h"
#include "reduda/image/imageFormats/imagePolicyPNG.h"

using namespace imagekit;

namespace
{
// Sets only the description. No buffer is allocated, so m_pixels stays empty until AllocatePixels,
// a fill or a crop gives it one.
zelImage MakeImage(uint32_t w, uint32_t h, zelPixelFormat format, uint32_t mips)
{
    zelImage image;
    image.m_dwWidth = w;
    image.m_dwHeight = h;
    image.m_eFormat = format;
    image.m_dwMipCount = mips;
    return image;
}

// Every byte of the buffer numbered, so that moved or missing bytes show.
void NumberBytes(zelImage& image)
{
    // The byte is (i * 7 + 1) mod 256: 1, 8, 15, and so on. 7 is odd, so any 256 consecutive bytes
    // are all different, and a shift of fewer than 256 bytes always changes the content.
    for (uint64_t i = 0; i < image.m_pixels.m_qwSize; ++i)
        image.m_pixels.Bytes()[i] = static_cast<uint8_t>(i * 7 + 1);
}

// An image with no buffer gives an empty vector, so empty and pixelless images compare without
// reading through null.
std::vector<uint8_t> BufferBytes(const zelImage& image)
{
    const uint8_t* p = image.m_pixels.Bytes();
    return p ? std::vector<uint8_t>(p, p + image.m_pixels.m_qwSize) : std::vector<uint8_t>{};
}
}

TEST(ZelImage, NewImageIsEmptyRgba8WithOneLevel)
{
    zelImage image;
    EXPECT_EQ(image.m_pixels.m_pData, nullptr);
    EXPECT_EQ(image.Width(), 0u);
    EXPECT_EQ(image.Height(), 0u);
    EXPECT_EQ(image.m_eFormat, PIXFMT_RGBA8);
    EXPECT_EQ(image.m_dwMipCount, 1u);
    EXPECT_FALSE(image.m_bUseOverridePalette);
    EXPECT_STREQ(image.m_szFileName, "");
}

// Each level is counted in blocks, with its sides rounded up. A 6 x 6 DXT5 image is 2 x 2 blocks
// of 16 bytes, giving 64. DXT1 uses 8-byte blocks, giving 32. For 16 x 4 DXT1 over 5 levels, 4 x 1
// blocks give 32, then 8 x 2 gives 2 x 1 blocks for 16, then 4 x 1, 2 x 1 and 1 x 1 give one block
// each. A mip count of 0 gives 0, and the last format value is expected to give 0 as well.
TEST(ZelImage, DataSizeSumsEveryLevelInBlocks)
{
    struct Case {
        uint32_t w, h;
        zelPixelFormat format;
        uint32_t mips;
        uint64_t expected;
    };
    const Case cases[] = {
        {0, 0, PIXFMT_RGBA8, 1, 4},  // level sizes never go below one pixel
        {5, 5, PIXFMT_RGBA8, 0, 0},
        {64, 16, PIXFMT_RGBA8, 3, 64 * 16 * 4 + 32 * 8 * 4 + 16 * 4 * 4},
        {5, 3, PIXFMT_RGB8, 1, 45},
        {3, 1, PIXFMT_D32F8, 1, 15},
        {6, 6, PIXFMT_DXT5, 1, 64},
        {6, 6, PIXFMT_DXT1, 1, 32},
        {1, 1, PIXFMT_BC7, 1, 16},
        {16, 4, PIXFMT_DXT1, 5, 4 * 8 + 2 * 8 + 8 + 8 + 8},
        {16, 16, PIXFMT_RGBA8, 5, 1024 + 256 + 64 + 16 + 4},
        // 64-bit: a 32768 x 32768 RGBA8 level is 4 GiB.
        {32768, 32768, PIXFMT_RGBA8, 1, uint64_t{1} << 32},
        // Levels past the 32nd are single pixels too.
        {1, 1, PIXFMT_R8, 40, 40},
        {1, 1, PIXFMT_R8, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {4, 4, static_cast<zelPixelFormat>(37), 1, 0},
    };
    // The trace names the case in gtest output, since the table itself carries no labels.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " format " << c.format << " mips " << c.mips);
        EXPECT_EQ(MakeImage(c.w, c.h, c.format, c.mips).DataSize(), c.expected);
    }
}

// A 3 x 1 RGB8 image is 9 bytes, and the probe sees a single request of 16 bytes.
TEST(ZelImage, AllocatePixelsZeroFillsAndKeepsABufferOfTheRightSize)
{
    AllocatorProbe probe;
    zelImage image = MakeImage(3, 1, PIXFMT_RGB8, 1);
    ASSERT_TRUE(image.AllocatePixels());
    ASSERT_EQ(image.m_pixels.m_qwSize, 9u);
    EXPECT_EQ(BufferBytes(image), std::vector<uint8_t>(9, 0));
    // Requests are enlarged to a multiple of 16 bytes.
    ASSERT_EQ(probe.m_requests, std::vector<uint64_t>{16});

    // A second call for the same size keeps the same block and does not zero it again. The
    // numbered bytes must survive.
    NumberBytes(image);
    const std::vector<uint8_t> numbered = BufferBytes(image);
    void* before = image.m_pixels.m_pData;
    ASSERT_TRUE(image.AllocatePixels());
    EXPECT_EQ(image.m_pixels.m_pData, before);
    EXPECT_EQ(BufferBytes(image), numbered);

    // A mip count of 0 makes DataSize 0. AllocatePixels then frees the block and still succeeds,
    // leaving nothing held.
    image.m_dwWidth = 0;
    image.m_dwMipCount = 0;
    ASSERT_TRUE(image.AllocatePixels());
    EXPECT_EQ(image.m_pixels.m_pData, nullptr);
    EXPECT_EQ(image.m_pixels.m_qwSize, 0u);
    EXPECT_EQ(probe.m_iHeld, 0);
}

// The caps are 32768 on either side and 1 GiB in total. 16384 x 16385 x 4 bytes passes 1 GiB by
// one row, and a second level on 16384 x 16384 passes it too. The last case passes the caps: 100 x
// 100 x 4 is 40000 bytes, and the probe refuses it, giving the out-of-memory warning.
TEST(ZelImage, AllocatePixelsRefusesTooLargeOrUnobtainableBuffersAndKeepsTheOldOne)
{
    struct Case {
        uint32_t w, h, mips;
        uint64_t refuseFrom;
        std::string message;
    };
    const Case cases[] = {
        {32769, 1, 1, UINT64_MAX, "zelImage::AllocatePixels: 32769 x 1 with 1 levels is too large (pic.bmp)\n"},
        {1, 32769, 1, UINT64_MAX, "zelImage::AllocatePixels: 1 x 32769 with 1 levels is too large (pic.bmp)\n"},
        {16384, 16385, 1, UINT64_MAX, "zelImage::AllocatePixels: 16384 x 16385 with 1 levels is too large (pic.bmp)\n"},
        {16384, 16384, 2, UINT64_MAX, "zelImage::AllocatePixels: 16384 x 16384 with 2 levels is too large (pic.bmp)\n"},
        {100, 100, 1, 1000, "zelImage::AllocatePixels: Out of memory for 40000 bytes (pic.bmp)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        AllocatorProbe probe;
        // UINT64_MAX lets the probe grant everything, so the first four refusals can only come
        // from the size caps.
        probe.m_qwRefuseFrom = c.refuseFrom;
        zelImage image = MakeImage(2, 2, PIXFMT_RGBA8, 1);
        image.SetFileName("pic.bmp");
        ASSERT_TRUE(image.AllocatePixels());
        NumberBytes(image);
        const std::vector<uint8_t> before = BufferBytes(image);
        image.m_dwWidth = c.w;
        image.m_dwHeight = c.h;
        image.m_dwMipCount = c.mips;
        CapturedOutput output;
        EXPECT_FALSE(image.AllocatePixels());
        EXPECT_EQ(output.Take(), Warned(c.message));
        // The old block is kept byte for byte, yet HasPixelData reports false for the new
        // description.
        EXPECT_EQ(BufferBytes(image), before);
        EXPECT_FALSE(image.HasPixelData());
        // A refusal by the caps comes before any request, so no over-cap block is ever asked for.
        EXPECT_LE(probe.m_qwLargest, zelImage::kMaxBufferBytes);
    }
}

// Both sizes sit exactly at a cap: 16384 x 16384 x 4 is 2^30 bytes, and 32768 x 8 has the largest
// allowed side. Because the probe refuses everything, only the warning shows whether a request was
// made. The largest request then proves that the full 1 GiB got through.
TEST(ZelImage, ExactlyTheCapsAreAllowed)
{
    // 16384 x 16384 RGBA8 is exactly 1 GiB; a side of 32768 is allowed.
    AllocatorProbe probe;
    probe.m_qwRefuseFrom = 1; // nothing is really allocated: the refusal shows the request passed the caps
    for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{16384, 16384}, {32768, 8}}) {
        zelImage image = MakeImage(w, h, PIXFMT_RGBA8, 1);
        CapturedOutput output;
        EXPECT_FALSE(image.AllocatePixels());
        EXPECT_NE(output.Take().find("Out of memory"), std::string::npos);
    }
    EXPECT_EQ(probe.m_qwLargest, uint64_t{1} << 30);
}

// New pixel (x, y) comes from source ((x0 + x) mod srcW, (y0 + y) mod srcH), but only where x <
// srcW and y < srcH. Other pixels are zero. In the case (6,4,0,0,8,4), x = 6 and x = 7 reach the
// limit of 6 and stay zero.
TEST(ZelImage, CropCopiesWithWrapAroundAndLeavesOffsetsPastTheSourceZero)
{
    struct Case {
        uint32_t srcW, srcH;
        int32_t x0, y0, x1, y1;
    };
    const Case cases[] = {
        {4, 4, 2, 2, 6, 6},  // wraps: new (0,0) is source (2,2), new (2,2) is source (0,0)
        {6, 4, 0, 0, 8, 4},  // columns 6 and 7 are past the source: zero
        {6, 4, 1, 1, 3, 3},
        {5, 7, 4, 6, 5, 7},
        {4, 4, 0, 0, 4, 9},  // rows 4 to 8 zero
        {4, 4, 3, 3, 3, 3},  // x1 = x0: a 0 x 0 image
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcW << "x" << c.srcH << " (" << c.x0 << "," << c.y0 << "," << c.x1 << ","
                                        << c.y1 << ")");
        const Rgba source = MakeNoise(c.srcW, c.srcH, 7);
        zelImage image;
        FillImage(image, source);
        image.SetFileName("crop.png");
        image.Crop(c.x0, c.y0, c.x1, c.y1);
        // The rectangle is half-open, so its size is x1 - x0 by y1 - y0.
        const uint32_t w = static_cast<uint32_t>(c.x1 - c.x0);
        const uint32_t h = static_cast<uint32_t>(c.y1 - c.y0);
        ASSERT_EQ(image.Width(), w);
        ASSERT_EQ(image.Height(), h);
        EXPECT_EQ(image.m_dwMipCount, 1u);
        EXPECT_STREQ(image.m_szFileName, "crop.png");
        ASSERT_EQ(image.m_pixels.m_qwSize, image.DataSize());
        const Rgba result = LevelOf(image, 0);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                std::vector<uint8_t> expected(4, 0);
                // The test uses the new image's x and y, not the source position, to decide
                // between copy and zero.
                if (x < c.srcW && y < c.srcH) {
                    const uint8_t* p = source.At((c.x0 + x) % c.srcW, (c.y0 + y) % c.srcH);
                    expected.assign(p, p + 4);
                }
                ASSERT_EQ(std::vector<uint8_t>(result.At(x, y), result.At(x, y) + 4), expected) << x << "," << y;
            }
        }
    }
}

// This states the wrap of the first crop case directly. Source (2,2) lands at (0,0), and source
// (0,0) wraps to (2,2).
TEST(ZelImage, CropWrapMatchesTheTwoNamedPixels)
{
    const Rgba source = MakeNoise(4, 4, 3);
    zelImage image;
    FillImage(image, source);
    image.Crop(2, 2, 6, 6);
    const Rgba result = LevelOf(image, 0);
    EXPECT_EQ(0, std::memcmp(result.At(0, 0), source.At(2, 2), 4));
    EXPECT_EQ(0, std::memcmp(result.At(2, 2), source.At(0, 0), 4));
}

// Each refusal leaves the size, the levels and the bytes unchanged. A compressed image is refused
// with no message. The too-large case fails inside AllocatePixels, which shows that the new buffer
// is sought before the old one is touched.
TEST(ZelImage, CropRefusesWhatItCannotDoAndLeavesTheImageAlone)
{
    struct Case {
        const char* what;
        zelPixelFormat format;
        uint32_t mips;
        int32_t x0, y0, x1, y1;
        std::string message;
    };
    const Case cases[] = {
        {"negative x0", PIXFMT_RGBA8, 1, -1, 0, 2, 2, "zelImage::Crop: Invalid rectangle (-1,0,2,2)\n"},
        {"negative y0", PIXFMT_RGBA8, 1, 0, -3, 2, 2, "zelImage::Crop: Invalid rectangle (0,-3,2,2)\n"},
        {"x1 < x0", PIXFMT_RGBA8, 1, 3, 0, 2, 2, "zelImage::Crop: Invalid rectangle (3,0,2,2)\n"},
        {"y1 < y0", PIXFMT_RGBA8, 1, 0, 3, 2, 2, "zelImage::Crop: Invalid rectangle (0,3,2,2)\n"},
        {"mip maps", PIXFMT_RGBA8, 2, 0, 0, 2, 2, "zelImage::Crop: Unable to crop this image - it contains mip maps\n"},
        {"compressed", PIXFMT_DXT5, 1, 0, 0, 2, 2, ""},
        {"too large", PIXFMT_RGBA8, 1, 0, 0, 40000, 2,
         "zelImage::AllocatePixels: 40000 x 2 with 1 levels is too large (c.png)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zelImage image = MakeImage(8, 8, c.format, c.mips);
        image.SetFileName("c.png");
        ASSERT_TRUE(image.AllocatePixels());
        NumberBytes(image);
        const std::vector<uint8_t> before = BufferBytes(image);
        CapturedOutput output;
        image.Crop(c.x0, c.y0, c.x1, c.y1);
        // Warned adds the framing around a warning. An empty message means nothing at all may be
        // printed.
        EXPECT_EQ(output.Take(), c.message.empty() ? "" : Warned(c.message));
        EXPECT_EQ(image.Width(), 8u);
        EXPECT_EQ(image.Height(), 8u);
        EXPECT_EQ(image.m_dwMipCount, c.mips);
        EXPECT_EQ(BufferBytes(image), before);
    }
}

// R16F is 2 bytes a pixel, so each 4 x 2 row is 8 bytes. Cropping columns 1 to 2 takes bytes 2 to
// 5 of row 0 and bytes 10 to 13 of row 1. The assertion is recorded, and the copy still goes on
// with the format's own pixel size.
TEST(ZelImage, CropOfAWiderFormatAssertsAndGoesOnWithItsPixelSize)
{
    RecordedAsserts asserts;
    zelImage image = MakeImage(4, 2, PIXFMT_R16F, 1);
    ASSERT_TRUE(image.AllocatePixels());
    NumberBytes(image);
    const std::vector<uint8_t> before = BufferBytes(image);
    image.Crop(1, 0, 3, 2);
    EXPECT_EQ(asserts.Conditions(),
              std::vector<std::string>{"0 && \"zelImage does not support non 8-bit texture formats\""});
    ASSERT_EQ(image.m_pixels.m_qwSize, 8u);
    EXPECT_EQ(BufferBytes(image), (std::vector<uint8_t>{before[2], before[3], before[4], before[5], before[10],
                                                         before[11], before[12], before[13]}));
}

// With no source buffer, the 2 x 2 RGBA8 result is 16 zero bytes rather than a refusal.
TEST(ZelImage, CropOfAnImageWithoutPixelsGivesZeroPixels)
{
    zelImage image = MakeImage(8, 8, PIXFMT_RGBA8, 1);
    image.Crop(1, 1, 3, 3);
    ASSERT_EQ(image.m_pixels.m_qwSize, 16u);
    EXPECT_EQ(BufferBytes(image), std::vector<uint8_t>(16, 0));
}

// A crop of the full extent makes no allocation and keeps the same block. It still frees both
// palettes and the further buffer and clears the override flag, as any crop does.
TEST(ZelImage, CropOfTheWholeImageKeepsItsBufferAndDropsWhatEveryCropDrops)
{
    zelImage image;
    FillImage(image, MakeNoise(8, 4, 5));
    image.SetFileName("whole.png");
    // What a crop's new image does not have: palettes, the further buffer, the flag.
    for (zelImageBuffer* pBuffer : {&image.m_palette, &image.m_overridePalette, &image.m_further}) {
        // Any non-empty size will do here. The check is only that each buffer ends up freed and
        // zeroed.
        pBuffer->m_pData = zelImageBuffer::AllocateBytes(16);
        pBuffer->m_qwSize = 4;
    }
    image.m_bUseOverridePalette = true;
    const void* pPixels = image.m_pixels.m_pData;
    const std::vector<uint8_t> before = BufferBytes(image);

    AllocatorProbe probe;
    image.Crop(0, 0, 8, 4);
    EXPECT_EQ(probe.m_qwRequests, 0u);
    EXPECT_EQ(image.m_pixels.m_pData, pPixels);
    EXPECT_EQ(BufferBytes(image), before);
    EXPECT_EQ(image.Width(), 8u);
    EXPECT_EQ(image.Height(), 4u);
    EXPECT_EQ(image.m_dwMipCount, 1u);
    EXPECT_STREQ(image.m_szFileName, "whole.png");
    for (const zelImageBuffer* pBuffer : {&image.m_palette, &image.m_overridePalette, &image.m_further}) {
        EXPECT_EQ(pBuffer->m_pData, nullptr);
        EXPECT_EQ(pBuffer->m_qwSize, 0u);
    }
    EXPECT_FALSE(image.m_bUseOverridePalette);
}

// The probe fills each new block with 0x00, 0xA5 or 0xFF. Only if every byte is written do all
// three fills give the same stages.
TEST(ZelImage, CropMipMapsAndCompressionWriteEveryByteOfTheirBuffers)
{
    // (1, 1, 9, 9) of 6 x 5 wraps one column and leaves columns 6 and 7 and rows 5 to 7 zero;
    // the 8 x 8 result gets two levels, then DXT5 blocks.
    const Rgba source = MakeNoise(6, 5, 11);
    std::vector<std::vector<uint8_t>> clean;
    // 0x00 must come first, because the results of that pass become the reference that the other
    // fills are compared against.
    for (int fill : {0x00, 0xA5, 0xFF}) {
        SCOPED_TRACE(fill);
        AllocatorProbe probe;
        probe.m_iFill = fill;
        zelImage image;
        FillImage(image, source);
        std::vector<std::vector<uint8_t>> stages;
        image.Crop(1, 1, 9, 9);
        stages.push_back(BufferBytes(image));
        image.GenerateMipmaps();
        ASSERT_EQ(image.m_dwMipCount, 2u);
        stages.push_back(BufferBytes(image));
        ASSERT_TRUE(image.Compress(PIXFMT_DXT5));
        stages.push_back(BufferBytes(image));
        if (fill == 0x00)
            clean = stages;
        EXPECT_EQ(stages, clean);
    }
}

TEST(ZelImage, FlipVerticalReversesTheRowsOfEveryLevel)
{
    for (zelPixelFormat format : {PIXFMT_RGBA8, PIXFMT_RGB8}) {
        SCOPED_TRACE(g_zelPixelFormats[format].m_pszName);
        // Level 1 of 3 x 5 is 1 x 2, found by halving the sides with a floor of 1. It starts after
        // level 0's 15 pixels.
        zelImage image = MakeImage(3, 5, format, 2); // levels 3 x 5 and 1 x 2
        ASSERT_TRUE(image.AllocatePixels());
        NumberBytes(image);
        const std::vector<uint8_t> before = BufferBytes(image);
        image.FlipVertical();
        const std::vector<uint8_t> after = BufferBytes(image);
        // Blocks of an uncompressed format are single pixels, so b is the pixel size: 4 for RGBA8
        // and 3 for RGB8.
        const uint64_t b = g_zelPixelFormats[format].m_dwBytesPerBlock;
        const uint64_t row0 = 3 * b;
        for (uint64_t y = 0; y < 5; ++y)
            EXPECT_EQ(0, std::memcmp(&after[y * row0], &before[(4 - y) * row0], row0)) << "level 0 row " << y;
        const uint64_t level1 = 15 * b;
        // Level 1's two one-pixel rows swap, which shows that each level is flipped on its own and
        // not as one block.
        EXPECT_EQ(0, std::memcmp(&after[level1], &before[level1 + b], b));
        EXPECT_EQ(0, std::memcmp(&after[level1 + b], &before[level1], b));
    }
}

// A DXT1 image's bytes stay exactly as they were.
TEST(ZelImage, FlipVerticalAndSetOpaqueLeaveCompressedAndPixellessImagesAlone)
{
    zelImage compressed = MakeImage(8, 8, PIXFMT_DXT1, 1);
    ASSERT_TRUE(compressed.AllocatePixels());
    NumberBytes(compressed);
    const std::vector<uint8_t> before = BufferBytes(compressed);
    compressed.FlipVertical();
    compressed.SetOpaque();
    EXPECT_EQ(BufferBytes(compressed), before);

    // No buffer at all: nothing is read or written.
    zelImage empty = MakeImage(64, 64, PIXFMT_RGBA8, 3);
    // With no pixel buffer, GenerateMipmaps also does nothing, so the mip count of 3 remains.
    empty.FlipVertical();
    empty.SetOpaque();
    empty.GenerateMipmaps();
    EXPECT_EQ(empty.m_pixels.m_pData, nullptr);
    EXPECT_EQ(empty.m_dwMipCount, 3u);
}

// Over all three levels of 4 x 4 (16 + 4 + 1 pixels), every fourth byte becomes 255 for the three
// RGBA8 variants only. RGB8 and the float formats, including 4-channel RGBA16F and RGBA32F, are
// left unchanged.
TEST(ZelImage, SetOpaqueSetsTheFourthByteOfFourByteFormatsOnly)
{
    struct Case {
        zelPixelFormat format;
        bool changes;
    };
    const Case cases[] = {
        {PIXFMT_RGBA8, true},   {PIXFMT_RGBA8_SNORM, true}, {PIXFMT_RGBA8_SRGB, true},
        {PIXFMT_RGB8, false},   {PIXFMT_RGBA16F, false},    {PIXFMT_RGBA32F, false},
        {PIXFMT_RG16F, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(g_zelPixelFormats[c.format].m_pszName);
        zelImage image = MakeImage(4, 4, c.format, 3);
        ASSERT_TRUE(image.AllocatePixels());
        NumberBytes(image);
        std::vector<uint8_t> expected = BufferBytes(image);
        if (c.changes)
            for (size_t i = 3; i < expected.size(); i += 4)
                expected[i] = 255;
        image.SetOpaque();
        EXPECT_EQ(BufferBytes(image), expected);
    }
}

// Four blocks are held: pixels, the palette, the override palette and the further buffer. Clear
// frees all four but leaves the size, the format and the mip count unchanged.
TEST(ZelImage, ClearFreesEveryBufferAndKeepsTheDescription)
{
    AllocatorProbe probe;
    zelImage image = MakeImage(4, 4, PIXFMT_RGB8, 2);
    ASSERT_TRUE(image.AllocatePixels());
    ASSERT_TRUE(zelResizePalette(image.m_palette, 16));
    ASSERT_TRUE(zelResizePalette(image.m_overridePalette, 256));
    image.m_further.m_pData = zelImageBuffer::AllocateBytes(10);
    image.m_further.m_qwSize = 10;
    EXPECT_EQ(probe.m_iHeld, 4);
    image.Clear();
    EXPECT_EQ(probe.m_iHeld, 0);
    for (const zelImageBuffer* buffer : {&image.m_pixels, &image.m_palette, &image.m_overridePalette, &image.m_further}) {
        EXPECT_EQ(buffer->m_pData, nullptr);
        EXPECT_EQ(buffer->m_qwSize, 0u);
    }
    EXPECT_EQ(image.Width(), 4u);
    EXPECT_EQ(image.m_eFormat, PIXFMT_RGB8);
    EXPECT_EQ(image.m_dwMipCount, 2u);
}

// Move assignment frees the target's own pixels and override palette, then takes the source's
// blocks as they are.
TEST(ZelImage, MoveTakesTheBuffersAndCopiesTheDescription)
{
    AllocatorProbe probe;
    zelImage source = MakeImage(4, 2, PIXFMT_RG8, 1);
    source.SetFileName("source.tga");
    source.m_bUseOverridePalette = true;
    ASSERT_TRUE(source.AllocatePixels());
    ASSERT_TRUE(zelResizePalette(source.m_palette, 4));
    NumberBytes(source);
    const std::vector<uint8_t> bytes = BufferBytes(source);
    void* pPalette = source.m_palette.m_pData;

    zelImage target = MakeImage(9, 9, PIXFMT_RGBA8, 1);
    ASSERT_TRUE(target.AllocatePixels());
    ASSERT_TRUE(zelResizePalette(target.m_overridePalette, 8));
    target = std::move(source);
    // The two blocks still held are the source's pixels and palette, now owned by the target.
    EXPECT_EQ(probe.m_iHeld, 2); // the target's own two buffers are gone
    EXPECT_EQ(BufferBytes(target), bytes);
    EXPECT_EQ(target.m_palette.m_pData, pPalette);
    EXPECT_EQ(target.m_overridePalette.m_pData, nullptr);
    EXPECT_EQ(target.Width(), 4u);
    EXPECT_EQ(target.Height(), 2u);
    EXPECT_EQ(target.m_eFormat, PIXFMT_RG8);
    EXPECT_STREQ(target.m_szFileName, "source.tga");
    EXPECT_TRUE(target.m_bUseOverridePalette);
    EXPECT_EQ(source.m_pixels.m_pData, nullptr);
    EXPECT_EQ(source.m_palette.m_qwSize, 0u);

    // Self-move assignment through a reference must leave the image whole.
    zelImage& alias = target;
    target = std::move(alias);
    EXPECT_EQ(BufferBytes(target), bytes);

    // The move constructor empties its source, as move assignment does.
    zelImage constructed(std::move(target));
    EXPECT_EQ(BufferBytes(constructed), bytes);
    EXPECT_EQ(target.m_pixels.m_pData, nullptr);
}

// Three entries of 4 bytes make 12 bytes, which the probe sees as one request of 16.
TEST(ZelImage, ResizePaletteZeroesEveryEntryAndFreesForZero)
{
    AllocatorProbe probe;
    zelImageBuffer palette;
    ASSERT_TRUE(zelResizePalette(palette, 3));
    EXPECT_EQ(probe.m_requests, std::vector<uint64_t>{16});
    static_cast<uint32_t*>(palette.m_pData)[2] = 0xDEADBEEF;
    // Resizing to the same count keeps the block but zeroes it again. The 0xDEADBEEF entry is
    // cleared, and no request is made.
    ASSERT_TRUE(zelResizePalette(palette, 3));
    EXPECT_EQ(static_cast<uint32_t*>(palette.m_pData)[2], 0u);
    EXPECT_EQ(probe.m_requests.size(), 1u); // same count: the block is kept
    ASSERT_TRUE(zelResizePalette(palette, 0));
    EXPECT_EQ(palette.m_pData, nullptr);
    EXPECT_EQ(probe.m_iHeld, 0);
    // The palette is empty by now. Refusing the 16-byte request shows that a failed resize returns
    // false and leaves the size at 0.
    probe.m_qwRefuseFrom = 16;
    EXPECT_FALSE(zelResizePalette(palette, 3));
    EXPECT_EQ(palette.m_qwSize, 0u);
}

// The override palette is used only when the flag is on and its size is at least the own palette's
// size. 15 against 16 falls back to the own palette, while 0 against 0 picks the override.
TEST(ZelImage, OverridePaletteIsUsedOnlyWhenSwitchedOnAndLargeEnough)
{
    struct Case {
        bool on;
        uint64_t own, override;
        bool usesOverride;
    };
    const Case cases[] = {
        {true, 16, 16, true}, {true, 16, 256, true}, {true, 16, 15, false}, {false, 16, 256, false},
        {true, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.on << " " << c.own << " " << c.override);
        zelImage image;
        image.m_bUseOverridePalette = c.on;
        ASSERT_TRUE(zelResizePalette(image.m_palette, c.own));
        ASSERT_TRUE(zelResizePalette(image.m_overridePalette, c.override));
        const zelImageLoadParams params = image.MakeLoadParams();
        EXPECT_EQ(&params.ColourTable(), c.usesOverride ? &image.m_overridePalette : &image.m_palette);
    }
}

// Lookup is exact on the key. Upper case, a leading dot, a near name, an unregistered type and the
// empty string all find nothing.
TEST(ZelImagePolicyMap, HoldsEachPolicyUnderItsLowerCaseExtensionOnly)
{
    zelImagePolicyMap& map = zelImage::GetPolicyMap();
    EXPECT_EQ(map.HashSize(), 53u);
    const std::pair<const char*, zelImagePolicy*> rows[] = {
        {"bmp", &g_imagePolicyBMP}, {"dds", &g_imagePolicyDDS}, {"jpg", &g_imagePolicyJPG}, {"png", &g_imagePolicyPNG}};
    for (const auto& [key, policy] : rows) {
        zelImagePolicy* const* ppFound = map.Find(key);
        ASSERT_NE(ppFound, nullptr) << "the start-up unit registers no policy under " << key;
        EXPECT_EQ(*ppFound, policy) << key;
    }
    for (const char* key : {"BMP", "PNG", ".bmp", "jpeg", "tif", ""})
        EXPECT_EQ(map.Find(key), nullptr) << key;
}

// A missing file, an empty file and a corrupt file keep the old pixels. An unknown extension frees
// them, and "noext" shows that BMP content alone does not choose a reader. The file name is
// recorded in every case.
TEST(ZelImageLoad, ReportsEachWayALoadFails)
{
    FileTree tree;
    tree.Write("empty.bmp", "");
    tree.Write("bad.bmp", "XM\x10\x00\x00\x00");
    tree.Write("a.jpeg", "\xFF\xD8\xFF");
    tree.Write("noext", "BM\0\0");
    struct Case {
        std::string file;
        std::string message;
        bool freesPixels;
    };
    const Case cases[] = {
        {"missing.bmp", "zelImage::LoadFromPlatformFile: Unable to load file {}\n", false},
        {"empty.bmp", "zelImage::LoadFromPlatformFile({}) - File corrupted or invalid\n", false},
        {"bad.bmp", "zelImage::LoadFromPlatformFile({}) - File corrupted or invalid\n", false},
        {"a.jpeg", "zelImage::LoadFromPlatformFile({}) - Unknown file format\n", true},
        {"noext", "zelImage::LoadFromPlatformFile({}) - Unknown file format\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = tree.Path(c.file);
        zelImage image = MakeImage(2, 2, PIXFMT_RGBA8, 1);
        ASSERT_TRUE(image.AllocatePixels());
        NumberBytes(image);
        const std::vector<uint8_t> before = BufferBytes(image);
        CapturedOutput output;
        EXPECT_FALSE(image.LoadFromPlatformFile(path.c_str()));
        std::string expected = c.message;
        // The path is put into the expected warning in place of the "{}" marker.
        expected.replace(expected.find("{}"), 2, path);
        EXPECT_EQ(output.Take(), Warned(expected));
        EXPECT_STREQ(image.m_szFileName, path.c_str());
        if (c.freesPixels) {
            EXPECT_EQ(image.m_pixels.m_pData, nullptr);
            EXPECT_EQ(image.m_pixels.m_qwSize, 0u);
        } else {
            EXPECT_EQ(BufferBytes(image), before);
        }
    }
}

TEST(ZelImageLoad, FindsThePolicyByTheLowerCasedExtension)
{
    FileTree tree;
    BmpSpec spec;
    spec.m_iWidth = 2;
    spec.m_iHeight = 1;
    spec.m_rows = BmpRowsFromRgba(MakeNoise(2, 1, 1, true), 24);
    const std::string bmp = BuildBmp(spec);
    // Only the last extension counts, lower-cased. "dir.png/inner.bmp" loads as BMP despite the
    // directory's name.
    for (const char* name : {"UPPER.BMP", "Mixed.Bmp", "dir.png/inner.bmp"}) {
        SCOPED_TRACE(name);
        tree.Write(name, bmp);
        zelImage image;
        ASSERT_TRUE(image.LoadFromPlatformFile(tree.Path(name).c_str()));
        EXPECT_EQ(image.Width(), 2u);
        EXPECT_EQ(image.Height(), 1u);
    }
}

// The path passes 600 characters and still loads. m_szFileName keeps only its first 511 bytes.
TEST(ZelImageLoad, ALongPathLoadsWholeAndTheNameKeeps511Bytes)
{
    FileTree tree;
    std::string relative;
    while (relative.size() < 600)
        relative += "directory_of_some_length/";
    relative += "long.bmp";
    BmpSpec spec;
    spec.m_iWidth = 1;
    spec.m_iHeight = 1;
    spec.m_rows = BmpRowsFromRgba(MakeNoise(1, 1, 1, true), 24);
    tree.Write(relative, BuildBmp(spec));
    const std::string path = tree.Path(relative);
    zelImage image;
    ASSERT_TRUE(image.LoadFromPlatformFile(path.c_str()));
    EXPECT_EQ(std::string(image.m_szFileName), path.substr(0, 511));
}
