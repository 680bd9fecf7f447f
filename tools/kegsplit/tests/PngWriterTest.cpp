/*
 * Writes small images through each PngWriter profile and reads them back with the libspng decoder.
 * The profiles are a palette without transparency, a palette with one transparent index, and RGBA.
 * The read-back checks headers, chunk sets, palettes, indices and alpha, and pngcheck validates
 * each file too. WriteProfile routes a case to its profile, using the same path for writing and
 * for messages. The failure test passes a different shown name to prove that messages use it, and
 * expects one message from TestMessages, a false return and no file.
 */
#include <gtest/gtest.h>

#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include "FullVolume.h"
#include "PngDecode.h"
#include "PngWriter.h"
#include "TestUtil.h"

namespace fs = std::filesystem;
using kegtest::Bytes;
using kegtest::DecodePng;
using kegtest::DistinctPalette;
using kegtest::PngChunks;

namespace
{
// These formats are printed on failure, each with the shown name in place of %s. The failure test
// matches the first, fourth and fifth.
const PngWriter::Messages TestMessages{
    "T: could not fopen '%s'\n",
    "T: '%s': no write struct\n",
    "T: '%s': no info struct\n",
    "T: '%s': libpng error\n",
    "T: '%s': could not finish\n",
};

// width x height bytes counting up from `start`.
Bytes Ramp(uint32_t count, uint8_t start = 0)
{
    Bytes bytes(count);
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(start + i);
    return bytes;
}

// Bytes from a small linear congruential generator: data zlib cannot shrink.
Bytes Noise(uint32_t count)
{
    Bytes bytes(count);
    uint32_t state = 12345;
    for (uint8_t& b : bytes)
    {
        // A 32-bit linear congruential step. The top byte is taken because the low bits of such a
        // generator repeat quickly.
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    return bytes;
}

// The chunk list with runs of IDAT folded into one, as the profile fixes their set
// but not how libpng splits the image data.
std::vector<std::string> ChunkSet(const fs::path& path)
{
    std::vector<std::string> set;
    for (const std::string& chunk : PngChunks(path))
        if (set.empty() || chunk != "IDAT" || set.back() != "IDAT")
            set.push_back(chunk);
    return set;
}

enum class Profile { Plain, Keyed, Rgba };

bool WriteProfile(Profile profile, const char* path, uint32_t width, uint32_t height, const Bytes& pixels,
                  const Bytes& palette, uint8_t transparent = 255)
{
    // The same string serves as the path written and as the name shown in messages.
    const PngWriter::Target target{path, path, TestMessages};
    switch (profile)
    {
    case Profile::Plain:
        return PngWriter::WritePlainPalette(target, width, height, pixels.data(), palette.data());
    case Profile::Keyed:
        return PngWriter::WriteKeyedPalette(target, width, height, pixels.data(), palette.data(), transparent);
    case Profile::Rgba:
        // The RGBA profile is given neither the palette nor transparent.
        return PngWriter::WriteRgba(target, width, height, pixels.data());
    }
    // Reached only for a value outside the three enumerators.
    return false;
}
}

TEST(PngWriter, EachProfileWritesItsHeaderAndChunkSet)
{
    kegtest::ScratchDir dir;
    const Bytes palette = DistinctPalette();
    struct Case
    {
        Profile profile;
        uint8_t colourType;
        std::vector<std::string> chunks;
        size_t bytesPerPixel;
    };
    const Case cases[] = {
        {Profile::Plain, 3, {"IHDR", "PLTE", "IDAT", "IEND"}, 1},
        {Profile::Keyed, 3, {"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}, 1},
        {Profile::Rgba, 6, {"IHDR", "IDAT", "IEND"}, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.profile));
        // 5 by 3 is 15 pixels, so Ramp gives 15 index bytes or 60 RGBA bytes.
        ASSERT_TRUE(WriteProfile(c.profile, "p.png", 5, 3, Ramp(uint32_t(15 * c.bytesPerPixel)), palette));
        EXPECT_EQ(ChunkSet("p.png"), c.chunks);
        const auto png = DecodePng("p.png");
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_EQ(png.width, 5u);
        EXPECT_EQ(png.height, 3u);
        EXPECT_EQ(png.bitDepth, 8);
        EXPECT_EQ(png.colourType, c.colourType);
        EXPECT_EQ(png.interlace, 0);
        // pngcheck runs as an outside program, and anything it prints is shown with the failure.
        const auto check = kegtest::RunProgram("pngcheck -q p.png");
        EXPECT_EQ(check.exitCode, 0) << check.output;
    }
}

TEST(PngWriter, PaletteProfilesKeepIndicesAndPaletteUnchanged)
{
    kegtest::ScratchDir dir;
    const Bytes palette = DistinctPalette();
    const Bytes indices = Ramp(7 * 4, 240);   // runs through 255 and wraps to 0
    for (Profile profile : {Profile::Plain, Profile::Keyed})
    {
        SCOPED_TRACE(int(profile));
        ASSERT_TRUE(WriteProfile(profile, "p.png", 7, 4, indices, palette));
        const auto png = DecodePng("p.png");
        ASSERT_TRUE(png.ok) << png.error;
        ASSERT_EQ(png.palette.size(), 256u);
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ(png.palette[i], (std::array<uint8_t, 3>{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]}));
        EXPECT_EQ(png.indices, indices);
        // Row 0 is the top row: the first index of the buffer is pixel (0, 0).
        EXPECT_EQ(png.pixel(0, 0)[0], 240);
        // Pixel (6, 3) is buffer index 3 * 7 + 6 = 27, which holds 240 + 27 wrapped to 11. In
        // DistinctPalette red equals the index, so channel 0 names it.
        EXPECT_EQ(png.pixel(6, 3)[0], uint8_t(240 + 27));
    }
}

TEST(PngWriter, PlainPaletteDecodesEveryIndexOpaque)
{
    kegtest::ScratchDir dir;
    // A 16 by 16 ramp puts each index exactly once, at (i % 16, i / 16).
    ASSERT_TRUE(WriteProfile(Profile::Plain, "p.png", 16, 16, Ramp(256), DistinctPalette()));
    const auto png = DecodePng("p.png");
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_TRUE(png.transparency.empty());
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(png.pixel(i % 16, i / 16)[3], 255) << "index " << i;
}

TEST(PngWriter, KeyedPaletteMakesExactlyTheTransparentIndexClear)
{
    kegtest::ScratchDir dir;
    // Index 255, index 0 and one index in the middle are each tried as the clear one.
    for (int transparent : {255, 0, 44})
    {
        SCOPED_TRACE(transparent);
        ASSERT_TRUE(WriteProfile(Profile::Keyed, "p.png", 16, 16, Ramp(256), DistinctPalette(), uint8_t(transparent)));
        const auto png = DecodePng("p.png");
        ASSERT_TRUE(png.ok) << png.error;
        // A full 256-entry tRNS table is required, whatever the transparent index is.
        ASSERT_EQ(png.transparency.size(), 256u);
        for (int i = 0; i < 256; ++i)
        {
            const uint8_t alpha = i == transparent ? 0 : 255;
            EXPECT_EQ(png.transparency[i], alpha) << "index " << i;
            EXPECT_EQ(png.pixel(i % 16, i / 16)[3], alpha) << "index " << i;
        }
    }
}

TEST(PngWriter, RgbaKeepsEveryByteIncludingClearPixels)
{
    kegtest::ScratchDir dir;
    // The bytes start at 1 so that, apart from the cleared pixel, no byte is zero.
    Bytes rgba = Ramp(3 * 2 * 4, 1);
    for (int i = 0; i < 4; ++i)
        rgba[4 + i] = 0;   // pixel (1, 0) never drawn
    ASSERT_TRUE(WriteProfile(Profile::Rgba, "p.png", 3, 2, rgba, {}));
    const auto png = DecodePng("p.png");
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.rgba, rgba);
    EXPECT_EQ(png.pixel(1, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

TEST(PngWriter, FailuresReportTheShownPathAndLeaveNoFile)
{
    kegtest::FullVolume volume;
    ASSERT_TRUE(volume.ready());
    const Bytes palette = DistinctPalette();
    struct Case
    {
        const char* name;
        const char* path;
        bool full;   // else the folder is missing
        uint32_t side;
        const char* message;
    };
    // On a full volume a large image overflows the stream buffer inside libpng's
    // writes; a small one only fails when the buffer is flushed at the end.
    const Case cases[] = {
        {"missing directory", "no/such/dir/p.png", false, 4, "T: could not fopen 'shown'\n"},
        {"write fails in libpng", "big.png", true, 200, "T: 'shown': libpng error\n"},
        {"flush at the end fails", "small.png", true, 4, "T: 'shown': could not finish\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (Profile profile : {Profile::Plain, Profile::Keyed, Profile::Rgba})
        {
            SCOPED_TRACE(int(profile));
            // Noise keeps zlib from shrinking the data. At side 200 a palette image is 40000 bytes
            // and an RGBA one 160000.
            const Bytes pixels = Noise(c.side * c.side * (profile == Profile::Rgba ? 4 : 1));
            // The real path and the shown name differ, so the expected messages prove which one is
            // printed.
            const PngWriter::Target target{c.path, "shown", TestMessages};
            testing::internal::CaptureStdout();
            bool written;
            {
                // Only the write runs while the volume is filled; stdout capture started before
                // this block.
                const auto filled = c.full ? volume.fill() : nullptr;
                if (profile == Profile::Plain)
                    written = PngWriter::WritePlainPalette(target, c.side, c.side, pixels.data(), palette.data());
                else if (profile == Profile::Keyed)
                    written = PngWriter::WriteKeyedPalette(target, c.side, c.side, pixels.data(), palette.data(), 0);
                else
                    written = PngWriter::WriteRgba(target, c.side, c.side, pixels.data());
            }
            EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
            EXPECT_FALSE(written);
            // Whichever stage fails, no file is left at the real path.
            EXPECT_FALSE(fs::exists(c.path));
        }
    }
}
