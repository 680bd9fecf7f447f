/*
 * Checks how wall texture scales and texture sizes are found. ComputeLineScales takes one linedef
 * and looks up its vertexes, sidedefs and sectors in the global tables. It sets each side's scale
 * fields to the texture's pixel size divided by the length or height of the wall part that texture
 * covers. Sizes come from TextureSizeCache, keyed by the PNG path that TextureNameTable leads to.
 * The scale tests seed the name table and cache directly, while the size tests write real PNGs for
 * CacheTextureSize and GetTextureSize to read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "MapTestFixture.h"
#include "PngFixture.h"
#include "ScriptReader.h"
#include "TextureScales.h"

using namespace maptest;

namespace
{
constexpr double kInf = std::numeric_limits<double>::infinity();

// Copies at most eight bytes into a zeroed field, so an eight-character name is stored without a
// NUL, as in a WAD.
void SetName(char (&field)[8], const char* name)
{
    std::memset(field, 0, sizeof(field));
    std::memcpy(field, name, std::min<size_t>(std::strlen(name), 8));
}

// A texture known to the name table with a cached size under ./hiRes/<name>.png.
void KnownTexture(const char* name, int32_t width, int32_t height)
{
    TextureNameTable[name] = std::string(name) + ".png";
    TextureSizeCache["./hiRes/" + std::string(name) + ".png"] = {width, height};
}

struct Scales
{
    double xTop = 1, xMid = 1, xBottom = 1, yTop = 1, yMid = 1, yBottom = 1;
};

Scales ScalesOf(const MapSidedef& side)
{
    return {side.scalex_top, side.scalex_mid, side.scalex_bottom,
            side.scaley_top, side.scaley_mid, side.scaley_bottom};
}

void ExpectScales(const MapSidedef& side, const Scales& expected)
{
    const Scales got = ScalesOf(side);
    EXPECT_EQ(got.xTop, expected.xTop);
    EXPECT_EQ(got.xMid, expected.xMid);
    EXPECT_EQ(got.xBottom, expected.xBottom);
    EXPECT_EQ(got.yTop, expected.yTop);
    EXPECT_EQ(got.yMid, expected.yMid);
    EXPECT_EQ(got.yBottom, expected.yBottom);
}

struct SideTextures
{
    const char* top = "-";
    const char* mid = "-";
    const char* bottom = "-";
};

MapSidedef MakeSide(const SideTextures& textures, int16_t sector)
{
    MapSidedef side;
    SetName(side.topTexture, textures.top);
    SetName(side.midTexture, textures.mid);
    SetName(side.bottomTexture, textures.bottom);
    side.sector = sector;
    return side;
}

class TextureScales : public MapTest
{
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        KnownTexture("W64", 64, 64);
        KnownTexture("W128", 128, 128);
        KnownTexture("LONGNAME", 64, 64);
        KnownTexture("ZERO", 0, 0);
        TextureNameTable["NOPNG"] = "NOPNG.png";  // listed, but its size is unknown
    }
};
}

TEST_F(TextureScales, ScalesEachWallPartOfBothSides)
{
    struct Case
    {
        const char* what;
        MapVertex second;  // the line runs from (0, 0) to here
        MapSector front;
        bool twoSided;
        MapSector back;
        SideTextures frontTextures;
        SideTextures backTextures;
        Scales frontScales;
        Scales backScales;
    };
    const MapSector room{0, 128, {}, {}, 160, 0, 0};
    const MapSector raisedFloor{32, 128, {}, {}, 160, 0, 0};
    const MapSector lowRoom{0, 64, {}, {}, 160, 0, 0};
    // On the 128-unit line a 64-pixel texture gives x = 64 / 128 = 0.5, and in the 128-high room
    // the middle part gives y = 64 / 128 = 0.5. On a two-sided line the top part spans front
    // ceiling minus back ceiling and the bottom part spans back floor minus front floor. With the
    // raised floor, the front bottom is 64 / (32 - 0) = 2 and the back bottom is 64 / (0 - 32) =
    // -2. The diagonal line is 160 units long, giving 64 / 160 = 0.4.
    const Case cases[] = {
        {"a 64-pixel texture on a 128-unit line", {128, 0}, room, false, {}, {"-", "W64", "-"}, {},
         {1, 0.5, 1, 1, 0.5, 1}, {}},
        {"a 64-pixel texture on a 64-unit line", {64, 0}, lowRoom, false, {}, {"-", "W64", "-"}, {}, {}, {}},
        {"one-sided: no y scale for top and bottom", {128, 0}, room, false, {}, {"W64", "W128", "W64"}, {},
         {0.5, 1, 0.5, 1, 1, 1}, {}},
        {"equal ceilings give an infinite top scale, the higher floor a negative bottom one", {64, 0}, room,
         true, raisedFloor, {"W64", "-", "W64"}, {"-", "-", "W64"}, {1, 1, 1, kInf, 1, 2}, {1, 1, 1, 1, 1, -2}},
        {"coinciding vertices give infinite x scales", {0, 0}, lowRoom, false, {}, {"-", "W64", "-"}, {},
         {1, kInf, 1, 1, 1, 1}, {}},
        {"a diagonal line", {96, 128}, lowRoom, false, {}, {"-", "W64", "-"}, {}, {1, 0.4, 1, 1, 1, 1}, {}},
        {"names cut to 8 characters", {128, 0}, lowRoom, false, {}, {"-", "LONGNAME", "-"}, {},
         {1, 0.5, 1, 1, 1, 1}, {}},
        {"'-', unknown sizes and 0 x 0 give no scales", {128, 0}, room, true, lowRoom, {"NOPNG", "-", "ZERO"},
         {"W99", "ZERO", "NOPNG"}, {}, {}},
        {"a low room seen from a high one", {128, 0}, room, true, lowRoom, {"W64", "-", "-"}, {"-", "W64", "-"},
         {0.5, 1, 1, 1, 1, 1}, {1, 0.5, 1, 1, 1, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Vertexes = {{0, 0}, c.second};
        Sectors = {c.front, c.back};
        Sidedefs = {MakeSide(c.frontTextures, 0), MakeSide(c.backTextures, 1)};
        // Fields in order v1, v2, flags, special, tag, front side, back side; a back side of -1
        // makes the line one-sided.
        const MapLinedef line{0, 1, 0, 0, 0, 0, static_cast<int16_t>(c.twoSided ? 1 : -1)};
        ComputeLineScales(line);
        {
            SCOPED_TRACE("front");
            ExpectScales(Sidedefs[0], c.frontScales);
        }
        {
            SCOPED_TRACE("back");
            ExpectScales(Sidedefs[1], c.backScales);
        }
    }
}

TEST_F(TextureScales, SquaredLengthDoesNotOverflow)
{
    // The corner-to-corner differences are 65535, beyond int16, and the squared sum is about
    // 8.6e9, beyond int32; the length still comes out exact.
    EXPECT_DOUBLE_EQ(LineLength({-32768, -32768}, {32767, 32767}), std::sqrt(2.0 * 65535.0 * 65535.0));
    EXPECT_DOUBLE_EQ(LineLength({0, 0}, {-3, 4}), 5.0);
}

TEST_F(TextureScales, IndexesOutsideTheirTablesCountAsMissing)
{
    Vertexes = {{0, 0}, {128, 0}};
    Sectors = {{0, 128, {}, {}, 160, 0, 0}};
    Sidedefs = {MakeSide({"-", "W64", "-"}, 0), MakeSide({"-", "W64", "-"}, 7)};
    struct Case
    {
        const char* what;
        MapLinedef line;
        Scales front;
    };
    // In the first case the front index 40 is outside the two-entry table, while the back index 0
    // is valid. The values -7 and -2 are neither valid indexes nor -1, so nothing changes. Side 1
    // names sector 7, but only one sector exists.
    const Case cases[] = {
        {"front sidedef outside the table", {0, 1, 0, 0, 0, 40, 0}, {1, 0.5, 1, 1, 0.5, 1}},
        {"negative sidedef index other than -1", {0, 1, 0, 0, 0, -7, -2}, {}},
        {"sidedef whose sector is outside the table", {0, 1, 0, 0, 0, 1, -1}, {}},
        {"vertex outside the table", {0, 9, 0, 0, 0, 0, -1}, {}},
        {"negative vertex index", {-3, 1, 0, 0, 0, 0, -1}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Sidedefs = {MakeSide({"-", "W64", "-"}, 0), MakeSide({"-", "W64", "-"}, 7)};
        ComputeLineScales(c.line);
        // In the first case the back side (index 0) is the only one that exists.
        ExpectScales(Sidedefs[0], c.front);
        ExpectScales(Sidedefs[1], {});
    }
}

using TextureSizes = MapTest;

TEST_F(TextureSizes, CachesPngSizesFromTheirHeaders)
{
    std::strcpy(ArtDirectory, "./Art/Hi/");
    TextureNameTable = {{"STONE", "stone.png"}, {"LATER", "later.png"}, {"BROKEN", "broken.png"},
                        {"-X", "dash.png"}};
    ASSERT_TRUE(WritePng("hiRes/Hi/stone.png", 256, 64));
    ASSERT_TRUE(WritePng("hiRes/Hi/dash.png", 16, 16));
    WriteText("hiRes/Hi/broken.png", "not a png at all");

    // Every call succeeds. A missing PNG is simply not cached, a file without a valid PNG header
    // is cached as 0 x 0, and "-X", "" and the unlisted "ABSENT" add nothing to the cache.
    for (const char* name : {"STONE", "LATER", "BROKEN", "-X", "", "ABSENT"})
        EXPECT_TRUE(CacheTextureSize(name)) << name;

    ASSERT_EQ(TextureSizeCache.size(), 2u) << "a missing PNG and names standing for no texture are not cached";
    EXPECT_EQ(TextureSizeCache["./hiRes/Hi/stone.png"].width, 256);
    EXPECT_EQ(TextureSizeCache["./hiRes/Hi/stone.png"].height, 64);
    EXPECT_EQ(TextureSizeCache["./hiRes/Hi/broken.png"].width, 0);
    EXPECT_EQ(TextureSizeCache["./hiRes/Hi/broken.png"].height, 0);

    // A PNG that appears later is read on the next call; a cached one is not read again.
    ASSERT_TRUE(WritePng("hiRes/Hi/later.png", 32, 8));
    // stone.png is rewritten as 8 x 8, yet its width below stays 256, which shows that a cached
    // entry is used without reading the file again.
    ASSERT_TRUE(WritePng("hiRes/Hi/stone.png", 8, 8));
    EXPECT_TRUE(CacheTextureSize("LATER"));
    EXPECT_TRUE(CacheTextureSize("STONE"));
    EXPECT_EQ(TextureSizeCache["./hiRes/Hi/later.png"].width, 32);
    EXPECT_EQ(TextureSizeCache["./hiRes/Hi/stone.png"].width, 256);

    EXPECT_EQ(GetTextureSize("STONE").height, 64);
    // The name is compared only up to its NUL, so the padded form finds the same entry. Unknown
    // names and names that stand for no texture give width 0.
    EXPECT_EQ(GetTextureSize("STONE\0\0\0").width, 256);
    EXPECT_EQ(GetTextureSize("-X").width, 0);
    EXPECT_EQ(GetTextureSize("ABSENT").width, 0);
}

TEST_F(TextureSizes, RefusesASizePathThatDoesNotFit)
{
    // The path built from this file name is longer than kSizePathCapacity, so the call fails and
    // nothing is cached.
    TextureNameTable["LONG"] = std::string(kSizePathCapacity, 'p') + ".png";
    EXPECT_FALSE(CacheTextureSize("LONG"));
    EXPECT_TRUE(TextureSizeCache.empty());
}
