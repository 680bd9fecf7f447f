/*
 * Tests the font converter, which turns a font resource into one RGBA PNG with the glyphs side by
 * side in a single row, each framed by an empty column on either side. Most tests run ConvertFont
 * through the Fonts fixture with stdout captured. Others load MarrowFont directly to inspect its
 * pixel buffer, its colour count and its nearest-colour lookup. kegtest::BuildFont builds each
 * font from a FontSpec of height, first code, glyphs and colour table. The fixture's TearDown puts
 * the global ContentLittleEndian switch back to false after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ImageResources.h"
#include "MarrowFont.h"
#include "PngDecode.h"
#include "RunSettings.h"
#include "TestUtil.h"

namespace fs = std::filesystem;
using kegtest::Bytes;
using kegtest::FontSpec;
using kegtest::GlyphSpec;

namespace
{
using Rgba = std::array<uint8_t, 4>;
constexpr Rgba Clear{0, 0, 0, 0};

// Palette entries are 3 bytes each, so index 10's RGB triple sits at bytes 30 to 32.
std::array<uint8_t, 3> Colour(const Bytes& palette, uint8_t index)
{
    return {palette[3 * index], palette[3 * index + 1], palette[3 * index + 2]};
}

// A glyph of one colour number throughout.
GlyphSpec Solid(uint8_t width, uint16_t height, uint8_t colour)
{
    return {width, Bytes(size_t(width) * height, colour)};
}

class Fonts : public testing::Test
{
protected:
    void SetUp() override { fs::create_directory("out"); }
    // The byte-order switch is global, so a test that sets it must not leave it set for later
    // tests.
    void TearDown() override { ContentLittleEndian = false; }

    // The output name is always "out/f", which is why tests look for out/f.png. Stdout is captured
    // around the call so that load and write messages can be compared exactly; `output`, when
    // given, receives that text.
    bool Convert(const Bytes& resource, std::string* output = nullptr)
    {
        const ConvertRequest request{1, qstring("out/f"), resource.data(), uint32_t(resource.size()), m_palette.data(),
                                     nullptr};
        testing::internal::CaptureStdout();
        const bool result = ConvertFont(request);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (output != nullptr)
            *output = printed;
        return result;
    }

    kegtest::ScratchDir m_dir;
    // The tests expect an exact RGB match to map back to its own index (entry 10 draws palette
    // 10), so they need a palette whose colours differ at the indices used.
    const Bytes m_palette = kegtest::DistinctPalette();
};
}

TEST_F(Fonts, GlyphsStandSideBySideFramedByEmptyColumnsWhateverTheByteOrderSwitch)
{
    // Colour 1 is exactly palette index 10, colour 2 exactly index 20.
    const FontSpec font{8, 0, {Solid(3, 8, 1), Solid(4, 8, 2)},
                        {Colour(m_palette, 5), Colour(m_palette, 10), Colour(m_palette, 20)}};
    // The same bytes are converted under both settings of the switch and must give the same image,
    // so reading a font does not depend on it.
    for (bool little : {false, true})
    {
        SCOPED_TRACE(little ? "-little" : "no -little");
        ContentLittleEndian = little;
        ASSERT_TRUE(Convert(kegtest::BuildFont(font)));
        EXPECT_TRUE(fs::exists("out/f.png"));
        // Fonts get no offsets file, unlike shapes.
        EXPECT_FALSE(fs::exists("out/f.png.json"));
        const auto png = kegtest::DecodePng("out/f.png");
        ASSERT_TRUE(png.ok) << png.error;
        // PNG colour type 6 is RGBA.
        EXPECT_EQ(png.colourType, 6);
        // Each glyph takes its width plus two empty columns: (1 + 3 + 1) + (1 + 4 + 1) = 11.
        ASSERT_EQ(png.width, 11u);
        ASSERT_EQ(png.height, 8u);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 11; ++x)
            {
                // So glyph 0 covers x 1 to 3 and glyph 1 covers x 6 to 9, and columns 0, 4, 5 and
                // 10 stay fully transparent.
                const Rgba expected = x >= 1 && x <= 3   ? kegtest::Opaque(m_palette, 10)
                                      : x >= 6 && x <= 9 ? kegtest::Opaque(m_palette, 20)
                                                         : Clear;
                EXPECT_EQ(png.pixel(x, y), expected) << x << "," << y;
            }
    }
}

TEST_F(Fonts, OddWidthReadsWholeBytesAndSkipsTheLastLowHalf)
{
    // Rows of a width-3 glyph: colours (1,2,3), (3,2,1); the low half of each row's
    // second byte is set to 15 and must not show.
    FontSpec font{2, 0, {{3, {1, 2, 3, 3, 2, 1}}}, {}};
    // Entry k is palette index 100 + k, so colour number n should draw palette 100 + n.
    for (int k = 0; k < 16; ++k)
        font.colours.push_back(Colour(m_palette, uint8_t(100 + k)));
    Bytes data = kegtest::BuildFont(font);
    // Glyph data is the last 4 bytes: two rows of two bytes each, because three four-bit colour
    // numbers are rounded up to whole bytes per row.
    const size_t glyphData = data.size() - 4;
    // The high half of each row's second byte holds the third pixel, so only the unused low half
    // is set here.
    data[glyphData + 1] |= 0x0F;
    data[glyphData + 3] |= 0x0F;

    MarrowFont loaded;
    loaded.LoadFont(data.data(), data.size(), m_palette.data());
    ASSERT_TRUE(loaded.valid());
    // 3 glyph columns plus the two framing columns.
    ASSERT_EQ(loaded.imageWidth(), 5u);
    const auto at = [&](uint32_t x, uint32_t y) {
        // Pixels are 4 bytes of RGBA in rows 5 pixels wide.
        const uint8_t* p = loaded.pixels() + (y * 5 + x) * 4;
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    const uint8_t expected[2][3] = {{101, 102, 103}, {103, 102, 101}};
    for (uint32_t y = 0; y < 2; ++y)
    {
        EXPECT_EQ(at(0, y), Clear);
        for (uint32_t j = 0; j < 3; ++j)
            EXPECT_EQ(at(1 + j, y), kegtest::Opaque(m_palette, expected[y][j])) << j << "," << y;
        EXPECT_EQ(at(4, y), Clear);
    }
}

TEST_F(Fonts, ColourNumbersMapThroughTheFontsColourTable)
{
    // 18 entries: only the first 16 count. Entry k is palette index 30 + k, except
    // entry 2, palette index 0's colour, and entry 3, index 255's: neither index may
    // be chosen, so they map to their nearest of 1 to 254.
    FontSpec font{1, 0, {}, {}};
    for (int k = 0; k < 18; ++k)
        font.colours.push_back(Colour(m_palette, uint8_t(30 + k)));
    font.colours[2] = Colour(m_palette, 0);
    font.colours[3] = Colour(m_palette, 255);
    // A single row of height 1 that holds every colour number 0 to 15 once.
    GlyphSpec row{16, {}};
    for (uint8_t n = 0; n < 16; ++n)
        row.colours.push_back(n);
    font.glyphs = {row};

    MarrowFont loaded;
    const Bytes data = kegtest::BuildFont(font);
    loaded.LoadFont(data.data(), data.size(), m_palette.data());
    ASSERT_TRUE(loaded.valid());
    // Only the first 16 of the 18 entries are counted.
    EXPECT_EQ(loaded.colourCount(), 16u);
    const uint8_t nearestTo0 = MarrowFont::FindNearestColor(m_palette.data(), 0, 255, 0);
    const uint8_t nearestTo255 = MarrowFont::FindNearestColor(m_palette.data(), 255, 0, 249);
    EXPECT_EQ(nearestTo0, 1);
    EXPECT_EQ(nearestTo255, 254);
    for (uint32_t n = 0; n < 16; ++n)
    {
        SCOPED_TRACE(n);
        // The offset 1 + n skips the leading empty column of the one-row image.
        const uint8_t* p = loaded.pixels() + (1 + n) * 4;
        const Rgba pixel{p[0], p[1], p[2], p[3]};
        if (n == 0)
            EXPECT_EQ(pixel, Clear);   // colour number 0 is never drawn
        else if (n == 2)
            EXPECT_EQ(pixel, kegtest::Opaque(m_palette, nearestTo0));
        else if (n == 3)
            EXPECT_EQ(pixel, kegtest::Opaque(m_palette, nearestTo255));
        else
            EXPECT_EQ(pixel, kegtest::Opaque(m_palette, uint8_t(30 + n)));
    }
}

TEST_F(Fonts, ColourNumbersBeyondTheTableDrawPaletteIndexZero)
{
    // Colour 1 maps to entry 1 (palette 41). Colours 2 and 9 have no entry, so both draw palette
    // 0's colour, opaque.
    const FontSpec font{1, 0, {{3, {1, 2, 9}}}, {Colour(m_palette, 40), Colour(m_palette, 41)}};
    const Bytes data = kegtest::BuildFont(font);
    MarrowFont loaded;
    loaded.LoadFont(data.data(), data.size(), m_palette.data());
    ASSERT_TRUE(loaded.valid());
    const auto at = [&](uint32_t x) {
        const uint8_t* p = loaded.pixels() + x * 4;
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(1), kegtest::Opaque(m_palette, 41));
    EXPECT_EQ(at(2), kegtest::Opaque(m_palette, 0));
    EXPECT_EQ(at(3), kegtest::Opaque(m_palette, 0));
}

TEST_F(Fonts, NearestColourSkipsIndicesZeroAnd255AndPrefersTheLowestOnATie)
{
    // Every entry starts white. Indices 3 and 7 become (10, 10, 10) and index 200 becomes (50,
    // 255, 255).
    Bytes palette(768, 255);
    for (int i : {3, 7})
        palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = 10;
    palette[3 * 200] = 50;   // (50, 255, 255)
    struct Case
    {
        const char* name;
        uint8_t r, g, b;
        uint8_t index;
    };
    const Case cases[] = {
        {"exact match, first of two", 10, 10, 10, 3},
        {"tie at distance 1", 10, 10, 11, 3},
        {"exact match elsewhere", 50, 255, 255, 200},
        {"white, also index 1's colour", 255, 255, 255, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MarrowFont::FindNearestColor(palette.data(), c.r, c.g, c.b), c.index);
    }
}

TEST_F(Fonts, MalformedFontsReportAndWriteNothing)
{
    const Bytes good = kegtest::BuildFont({4, 0, {Solid(2, 4, 1), Solid(3, 4, 1)}, {{1, 2, 3}}});
    // good: header 0-5, widths 6-7, glyph offsets 8-11, colour table offset 12-13
    // (value 6), colour table 14-17, glyph data from 18.
    const auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + at);
        return b;
    };
    kegtest::ByteWriter huge(true);   // 20 glyphs 255 wide, 65535 rows: over 1 GiB of pixels
    huge.u16(65535).u16(20).u16(0);
    for (int i = 0; i < 20; ++i)
        huge.u8(255);
    huge.zeros(40).u16(42).u8(0);

    struct Case
    {
        const char* name;
        Bytes data;
        std::string message;
    };
    const Case cases[] = {
        {"header cut short", Bytes(good.begin(), good.begin() + 5), "insufficient data for font header\n"},
        {"tables longer than the data", with(2, {0xFF, 0xFF}), "bad offset 65541\n"},
        {"no colour table offset", Bytes(good.begin(), good.begin() + 13), "insufficient data for flag\n"},
        {"colour table outside", with(12, {0x00, 0x01}), "invalid flag 256\n"},
        {"first code at the table length", with(4, {2, 0}), "invalid font - empty graphics (0 x 4)\n"},
        {"no rows", with(0, {0, 0}), "invalid font - empty graphics (9 x 0)\n"},
        {"image too large", huge.take(), "failed on allocation of 1347399600 bytes\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string output;
        EXPECT_FALSE(Convert(c.data, &output));
        // Every failed load is followed by WriteToPNG reporting the font invalid, and no PNG is
        // left behind.
        EXPECT_EQ(output, "MarrowFont::LoadFont: " + c.message + "MarrowFont::WriteToPNG: 'out/f': font is invalid\n");
        EXPECT_FALSE(fs::exists("out/f.png"));
    }
}

TEST_F(Fonts, GlyphRunningPastTheEndIsLeftBlankAndNamed)
{
    // Four table entries from character 1: glyphs 0 to 2 are drawn.
    Bytes data = kegtest::BuildFont({2, 1, {Solid(1, 2, 1), Solid(2, 2, 1), Solid(2, 2, 1), Solid(1, 2, 1)}, {}});
    // The widths fill bytes 6 to 9 and the two-byte glyph offsets start at byte 10, so glyph 2's
    // offset is bytes 14 and 15. Setting byte 15, its high byte, pushes that offset far past the
    // data.
    data[6 + 4 + 2 * 2 + 1] = 0xF0;   // glyph 2 now starts far past the end
    std::string output;
    // Conversion still succeeds; only the glyph that cannot be read is skipped, with a message.
    ASSERT_TRUE(Convert(data, &output));
    EXPECT_EQ(output, "MarrowFont::LoadFont: glyph 2 (character 3) runs past the end of the data; not drawn\n");
    const auto png = kegtest::DecodePng("out/f.png");
    ASSERT_TRUE(png.ok) << png.error;
    // (1 + 1 + 1) + (1 + 2 + 1) + (1 + 2 + 1) = 11, so the blank glyph 2 still takes x 7 to 10.
    ASSERT_EQ(png.width, 11u);   // the blank glyph keeps its place
    EXPECT_EQ(png.pixel(1, 0)[3], 255);
    EXPECT_EQ(png.pixel(4, 1)[3], 255);
    // x 6 is glyph 1's trailing empty column and x 7 to 10 is glyph 2's blank slot.
    for (uint32_t x = 6; x < 11; ++x)
        EXPECT_EQ(png.pixel(x, 0), Clear) << x;
}

TEST_F(Fonts, TruncatedFontsDrawOnlyWhereTheFullFontDraws)
{
    // Colour numbers run (i + g) % 4. Number 3 has no entry and draws palette 0 opaque, so only
    // number 0 leaves a pixel clear.
    FontSpec font{5, 0, {}, {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}}};
    for (uint8_t g = 0; g < 4; ++g)
    {
        GlyphSpec glyph{uint8_t(g + 2), {}};
        for (size_t i = 0; i < size_t(g + 2) * 5; ++i)
            glyph.colours.push_back(uint8_t((i + g) % 4));
        font.glyphs.push_back(glyph);
    }
    const Bytes full = kegtest::BuildFont(font);
    MarrowFont whole;
    whole.LoadFont(full.data(), full.size(), m_palette.data());
    ASSERT_TRUE(whole.valid());

    // Every shorter prefix is tried. A load that fails is skipped. A load that succeeds must keep
    // the full size and may draw less than the full font, but never where the full font is clear.
    for (size_t length = 0; length < full.size(); ++length)
    {
        // An exact-size copy, so a read past the end trips the address sanitizer.
        auto prefix = std::make_unique<uint8_t[]>(length);
        std::copy_n(full.data(), length, prefix.get());
        MarrowFont cut;
        testing::internal::CaptureStdout();
        cut.LoadFont(prefix.get(), length, m_palette.data());
        // The load messages are thrown away; only the resulting image is checked.
        testing::internal::GetCapturedStdout();
        if (!cut.valid())
            continue;
        ASSERT_EQ(cut.imageWidth(), whole.imageWidth()) << "length " << length;
        ASSERT_EQ(cut.imageHeight(), whole.imageHeight()) << "length " << length;
        for (size_t p = 0; p < size_t(cut.imageWidth()) * cut.imageHeight(); ++p)
        {
            if (cut.pixels()[4 * p + 3] != 0)
            {
                ASSERT_NE(whole.pixels()[4 * p + 3], 0) << "length " << length << " pixel " << p;
            }
        }
    }
}
