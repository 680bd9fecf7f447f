#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DVTexture.h"
#include "RunSettings.h"
#include "TextureLump.h"

namespace
{
using kegtest::Bytes;
using kegtest::ByteWriter;

// Decoding reads the content byte order; every test leaves it at its default.
class DVTexturesDecode : public testing::Test
{
protected:
    void TearDown() override { ContentLittleEndian = false; }

    // Decodes `lump` from a buffer of exactly its size, so that any read past the
    // end is caught by the address sanitizer; returns what was printed.
    std::string Convert(const Bytes& lump)
    {
        std::unique_ptr<uint8_t[]> exact(new uint8_t[lump.size()]);
        if (!lump.empty())
            std::memcpy(exact.get(), lump.data(), lump.size());
        testing::internal::CaptureStdout();
        set.ConvertFromData(exact.get(), uint32_t(lump.size()));
        return testing::internal::GetCapturedStdout();
    }

    DVTextures set;
};

Bytes Rows(const DVTexture& t)
{
    if (t.rows == nullptr)
        return {};
    return Bytes(t.rows.get(), t.rows.get() + size_t(t.width) * t.height);
}

Bytes RawCopy(const DVTexture& t)
{
    if (t.rawCopy == nullptr)
        return {};
    return Bytes(t.rawCopy.get(), t.rawCopy.get() + size_t(t.width) * t.height);
}

// One texture whose stored (column-ordered) bytes are given as they lie in the lump.
Bytes OneStoredTexture(uint32_t width, uint32_t height, const Bytes& stored, bool little)
{
    ByteWriter lump(little);
    lump.u32(1).u32(0).u32(width).u32(height).u32(20).bytes(stored);
    return lump.take();
}

TEST_F(DVTexturesDecode, TransposesColumnsIntoRowsAndKeepsSquareTexturesAsStored)
{
    struct Case
    {
        const char* name;
        uint32_t width, height;
        Bytes stored;
        Bytes rows;
        Bytes rawCopy;  // empty: no flat
    };
    const Case cases[] = {
        {"4x2", 4, 2, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 2, 4, 6, 1, 3, 5, 7}, {}},
        {"2x2", 2, 2, {0, 1, 2, 3}, {0, 2, 1, 3}, {0, 1, 2, 3}},
        {"1x3", 1, 3, {9, 8, 7}, {9, 8, 7}, {}},
        {"3x3", 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 4, 7, 2, 5, 8, 3, 6, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (bool little : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (little ? " little-endian" : " big-endian"));
            ContentLittleEndian = little;
            EXPECT_EQ(Convert(OneStoredTexture(c.width, c.height, c.stored, little)), "");
            ASSERT_EQ(set.textures.size(), 1u);
            EXPECT_EQ(set.textures[0].width, c.width);
            EXPECT_EQ(set.textures[0].height, c.height);
            EXPECT_EQ(Rows(set.textures[0]), c.rows);
            EXPECT_EQ(RawCopy(set.textures[0]), c.rawCopy);
        }
    }
}

// Wide textures are turned into rows in bands of columns: widths on both sides of a band
// edge, and a lump that ends inside a column of a later band, must put every pixel where
// the column layout says (pixel (x, y) is stored at x * height + y) and leave index 0
// wherever the lump has ended.
TEST_F(DVTexturesDecode, TransposesTexturesWiderThanABandOfColumns)
{
    struct Case
    {
        uint32_t width, height;
        size_t storedBytes;
    };
    const Case cases[] = {{15, 3, 45}, {16, 2, 32}, {17, 4, 68}, {37, 5, 185}, {40, 3, 53}, {33, 33, 1000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", " +
                     std::to_string(c.storedBytes) + " bytes");
        Bytes stored(c.storedBytes);
        for (size_t i = 0; i < stored.size(); ++i)
            stored[i] = uint8_t(i % 251 + 1);
        Convert(OneStoredTexture(c.width, c.height, stored, false));
        ASSERT_EQ(set.textures.size(), 1u);
        const Bytes rows = Rows(set.textures[0]);
        ASSERT_EQ(rows.size(), size_t(c.width) * c.height);
        for (uint32_t y = 0; y < c.height; ++y)
        {
            for (uint32_t x = 0; x < c.width; ++x)
            {
                const size_t at = size_t(x) * c.height + y;
                ASSERT_EQ(rows[size_t(y) * c.width + x], at < stored.size() ? stored[at] : 0) << x << ", " << y;
            }
        }
    }
}

// Every frame gets the base texture's size and local index, fills the slots from the
// first up, and keeps the column layout.
TEST_F(DVTexturesDecode, DrawsEveryAnimationStepAsAFrameOfItsBaseTexture)
{
    const kegtest::TextureImage wide{3, 2, {1, 2, 3, 4, 5, 6}};
    const kegtest::TextureImage square{2, 2, {1, 1, 1, 1}};
    kegtest::TextureLumpSpec spec;
    spec.textures = {square, wide};
    kegtest::AnimationSpec onWide;
    onWide.baseIndex = 1;
    onWide.header[0] = 77;
    onWide.header[1] = 88;
    onWide.frames = {{3, 2, {6, 5, 4, 3, 2, 1}}, {3, 2, {9, 9, 9, 0, 0, 0}}};
    onWide.delays = {4, 11};
    kegtest::AnimationSpec onSquare;
    onSquare.baseIndex = 0;
    onSquare.frames = {{2, 2, {2, 3, 4, 5}}};
    onSquare.delays = {1};
    spec.animations = {onWide, onSquare};

    EXPECT_EQ(Convert(kegtest::BuildTextureLump(spec)), "");
    ASSERT_EQ(set.animations.size(), 2u);
    EXPECT_EQ(set.animations[0].header[0], 77u);
    EXPECT_EQ(set.animations[0].header[1], 88u);
    EXPECT_EQ(set.animations[0].baseIndex, 1u);
    ASSERT_EQ(set.animations[0].steps.size(), 2u);
    EXPECT_EQ(set.animations[0].steps[1].delay, 11u);

    const struct
    {
        uint32_t index;
        Bytes rows;
    } expected[] = {{1, onWide.frames[0].pixels}, {1, onWide.frames[1].pixels}, {0, onSquare.frames[0].pixels}};
    ASSERT_EQ(set.frames.size(), 3u);
    for (size_t n = 0; n < 3; ++n)
    {
        SCOPED_TRACE(n);
        EXPECT_EQ(set.frames[n].index, expected[n].index);
        EXPECT_EQ(Rows(set.frames[n]), expected[n].rows);
    }
}

// Tables that claim more than the lump holds, offsets that point outside it and sizes
// that do not fit: nothing outside the lump is read and every claim is bounded.
TEST_F(DVTexturesDecode, BoundsMalformedTablesByTheLump)
{
    struct Case
    {
        const char* name;
        Bytes lump;
        size_t textures;
        uint32_t missing;
        std::vector<Bytes> rows;  // per texture; empty: not drawn
        size_t animations;
        size_t frames;
        size_t drawnFrames;
        std::string printed;
    };
    auto lump = [] { return ByteWriter(false); };
    const Case cases[] = {
        {"seven bytes", Bytes{0, 0, 0, 1, 0, 0, 0}, 0, 0, {}, 0, 0, 0, ""},
        {"count 0", lump().u32(0).u32(0).zeros(12).take(), 0, 0, {}, 0, 0, 0, ""},
        {"claims 10, room for 4",
         lump().u32(10).u32(0).u32(1).u32(1).u32(56).u32(1).u32(1).u32(57).u32(1).u32(1).u32(58)
             .u32(1).u32(1).u32(56).u8(5).u8(6).u8(7).take(),
         4, 6, {{5}, {6}, {7}, {5}}, 0, 0, 0, ""},
        {"claims 4 billion", lump().u32(0xFFFFFFFF).u32(0).u32(1).u32(1).u32(20).u8(3).take(), 1, 0xFFFFFFFE,
         {{3}}, 0, 0, 0, ""},
        {"pixels beyond the end", lump().u32(1).u32(0).u32(1).u32(1).u32(22).u8(3).take(), 1, 0, {{}}, 0, 0, 0, ""},
        {"pixels start at the end", lump().u32(1).u32(0).u32(2).u32(1).u32(20).take(), 1, 0, {{0, 0}}, 0, 0, 0,
         "DVTexture::DrawToBuffer: pixel data runs past the end of the lump\n"},
        {"pixels run past the end", lump().u32(1).u32(0).u32(2).u32(2).u32(20).u8(1).u8(2).u8(3).take(), 1, 0,
         {{1, 3, 2, 0}}, 0, 0, 0, "DVTexture::DrawToBuffer: pixel data runs past the end of the lump\n"},
        {"zero width", lump().u32(1).u32(0).u32(0).u32(4).u32(20).take(), 1, 0, {{}}, 0, 0, 0,
         "DVTexture::DrawToBuffer: bad size (0x4)\n"},
        {"size wraps 32 bits", lump().u32(1).u32(0).u32(0x10000).u32(0x10000).u32(20).take(), 1, 0, {{}}, 0, 0, 0,
         "DVTexture::DrawToBuffer: bad size (65536x65536)\n"},
        {"huge size", lump().u32(1).u32(0).u32(0xFFFFFFFF).u32(0xFFFFFFFF).u32(20).take(), 1, 0, {{}}, 0, 0, 0,
         "DVTexture::DrawToBuffer: bad size (4294967295x4294967295)\n"},
        {"animation table outside", lump().u32(1).u32(21).u32(1).u32(1).u32(20).u8(4).take(), 1, 0, {{4}}, 0, 0,
         0, ""},
        {"animation count cut", lump().u32(1).u32(20).u32(1).u32(1).u32(22).u8(0).u8(0).u8(4).take(), 1, 0, {{4}},
         0, 0, 0, ""},
        // Count 1000 at the lump's end with one record offset: one animation, one step.
        {"animation count beyond the table",
         lump().u32(1).u32(45).u32(1).u32(1).u32(20).u8(4).u32(0).u32(0).u32(0).u32(20).u32(6)
             .u32(0xFFFFFFFF).u32(1000).u32(21).take(),
         1, 0, {{4}}, 1, 1, 1, ""},
        // The second record offset points outside: reading stops after the first.
        {"record outside",
         lump().u32(1).u32(45).u32(1).u32(1).u32(20).u8(4).u32(0).u32(0).u32(0).u32(20).u32(6)
             .u32(0xFFFFFFFF).u32(2).u32(21).u32(0xFFFFFF00).take(),
         1, 0, {{4}}, 1, 1, 1, ""},
        // Steps without an end marker end with the lump; a cut delay drops its step.
        {"steps cut by the end",
         lump().u32(1).u32(21).u32(1).u32(1).u32(20).u8(4).u32(1).u32(29).u32(0).u32(0).u32(0).u32(20)
             .u32(6).u32(20).u16(0).take(),
         1, 0, {{4}}, 1, 1, 1, ""},
        // A base index beyond the table and a step beyond the lump leave their slots empty.
        {"frames without base or pixels",
         lump().u32(1).u32(21).u32(1).u32(1).u32(20).u8(4).u32(2).u32(33).u32(57).u32(0).u32(0).u32(5)
             .u32(20).u32(1).u32(0xFFFFFFFF).u32(0).u32(0).u32(0).u32(20).u32(1).u32(999).u32(1)
             .u32(0xFFFFFFFF).take(),
         1, 0, {{4}}, 2, 3, 1, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Convert(c.lump), c.printed);
        ASSERT_EQ(set.textures.size(), c.textures);
        EXPECT_EQ(set.missingTextures, c.missing);
        for (size_t i = 0; i < c.rows.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(set.textures[i].index, i);
            EXPECT_EQ(Rows(set.textures[i]), c.rows[i]);
        }
        EXPECT_EQ(set.animations.size(), c.animations);
        ASSERT_EQ(set.frames.size(), c.frames);
        size_t drawn = 0;
        for (size_t n = 0; n < set.frames.size(); ++n)
        {
            if (set.frames[n].rows != nullptr)
            {
                EXPECT_EQ(n, drawn) << "drawn frames fill the slots from the first one";
                ++drawn;
            }
        }
        EXPECT_EQ(drawn, c.drawnFrames);
    }
}

// The image buffers are not zeroed when they are allocated: a texture cut short by the
// lump must still show index 0 beyond it, in its rows and in its flat. The set is first
// filled with a drawn texture, so that the buffers freed by the second decode hold
// other bytes.
TEST_F(DVTexturesDecode, SquareTextureCutShortIsZeroBeyondTheLumpInRowsAndFlat)
{
    Convert(OneStoredTexture(2, 2, {0xEE, 0xEE, 0xEE, 0xEE}, false));
    const Bytes cut = ByteWriter(false).u32(1).u32(0).u32(2).u32(2).u32(20).u8(1).u8(2).u8(3).take();
    EXPECT_EQ(Convert(cut), "DVTexture::DrawToBuffer: pixel data runs past the end of the lump\n");
    ASSERT_EQ(set.textures.size(), 1u);
    EXPECT_EQ(Rows(set.textures[0]), (Bytes{1, 3, 2, 0}));
    EXPECT_EQ(RawCopy(set.textures[0]), (Bytes{1, 2, 3, 0}));
}

// Every prefix of a well-formed lump decodes without reading past its end; the
// textures whose pixels lie wholly inside the prefix come out as in the whole lump.
TEST_F(DVTexturesDecode, EveryTruncatedPrefixStaysInsideTheLump)
{
    kegtest::TextureLumpSpec spec;
    spec.textures = {{3, 2, {1, 2, 3, 4, 5, 6}}, {2, 2, {7, 8, 9, 10}}};
    kegtest::AnimationSpec animation;
    animation.baseIndex = 1;
    animation.frames = {{2, 2, {1, 1, 2, 2}}, {2, 2, {3, 3, 4, 4}}};
    animation.delays = {3, 3};
    spec.animations = {animation};
    for (bool little : {false, true})
    {
        ContentLittleEndian = little;
        const Bytes whole = kegtest::BuildTextureLump(spec, little);
        Convert(whole);
        std::vector<Bytes> wholeRows;
        for (const DVTexture& t : set.textures)
            wholeRows.push_back(Rows(t));

        for (size_t length = 0; length < whole.size(); ++length)
        {
            SCOPED_TRACE(length);
            const Bytes prefix(whole.begin(), whole.begin() + length);
            Convert(prefix);
            ASSERT_LE(set.textures.size(), wholeRows.size());
            for (size_t i = 0; i < set.textures.size(); ++i)
            {
                const uint8_t* field = &whole[8 + 12 * i + 8];
                const uint32_t pixelOffset =
                    little ? uint32_t(field[0]) | uint32_t(field[1]) << 8 | uint32_t(field[2]) << 16 |
                                 uint32_t(field[3]) << 24
                           : uint32_t(field[0]) << 24 | uint32_t(field[1]) << 16 | uint32_t(field[2]) << 8 |
                                 uint32_t(field[3]);
                if (pixelOffset + spec.textures[i].pixels.size() <= length)
                {
                    EXPECT_EQ(Rows(set.textures[i]), wholeRows[i]);
                }
            }
        }
    }
}
}
