/*
 * Checks the UDMF writer and its helpers. WriteUDMFWAD turns the global map tables into TEXTMAP
 * text: a namespace line, then one block per thing, vertex, linedef, sidedef and sector in table
 * order. It wraps that text in a PWAD with MAP01, TEXTMAP and ENDMAP lumps, and leaves out fields
 * equal to their defaults. NearlyEqual decides when a scale counts as default, TextBuffer holds
 * the growing text, and PutFixed6 formats the six-decimal numbers. The last test runs ConvertMap
 * on a small map with its script and PNGs and compares the whole result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "MapDriver.h"
#include "MapTestFixture.h"
#include "SmallMap.h"
#include "UdmfWriter.h"

using namespace maptest;

namespace
{
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const std::string kNamespaceLine = "namespace = \"dvre\";\n";

void SetName(char (&field)[8], const char* name)
{
    std::memset(field, 0, sizeof(field));
    std::memcpy(field, name, std::min<size_t>(std::strlen(name), 8));
}

MapSector Sector(int16_t floor, int16_t ceiling, const char* floorTexture, const char* ceilingTexture,
                 int16_t light, int16_t special, int16_t tag)
{
    MapSector sector{floor, ceiling, {}, {}, light, special, tag};
    SetName(sector.floorTexture, floorTexture);
    SetName(sector.ceilingTexture, ceilingTexture);
    return sector;
}

// The textures are passed in top, bottom, mid order, and the scales are left at their defaults.
MapSidedef Side(int16_t xOffset, int16_t yOffset, const char* top, const char* bottom, const char* mid)
{
    MapSidedef side;
    side.xOffset = xOffset;
    side.yOffset = yOffset;
    SetName(side.topTexture, top);
    SetName(side.bottomTexture, bottom);
    SetName(side.midTexture, mid);
    return side;
}

class UdmfWriter : public MapTest
{
protected:
    // Writes the tables and returns the TEXTMAP text after the namespace line.
    std::string WrittenBlocks()
    {
        EXPECT_EQ(WriteUDMFWAD("out.wad"), UdmfWriteResult::kWritten);
        const std::string text = TextMapOf(ReadBytes("out.wad"));
        EXPECT_EQ(text.substr(0, kNamespaceLine.size()), kNamespaceLine);
        // std::min keeps substr in range when the text is shorter than the namespace line; the
        // check above has already reported that case.
        return text.substr(std::min(text.size(), kNamespaceLine.size()));
    }
};
}

TEST_F(UdmfWriter, EmptyTablesGiveAnEightyByteWad)
{
    ASSERT_EQ(WriteUDMFWAD("empty.wad"), UdmfWriteResult::kWritten);
    // Layout: a 12-byte header (magic, 3 lumps, directory at 12 + 20 = 32), then the 20-byte
    // namespace line as the only text, then three 16-byte entries of offset, size and name. The
    // entries are the MAP01 marker at 0 with size 0, TEXTMAP at 12 with size 20, and ENDMAP at 0
    // with size 0, for a total of 12 + 20 + 48 = 80.
    ByteWriter expected;
    expected.Raw({'P', 'W', 'A', 'D'});
    expected.Int32(3);
    expected.Int32(32);
    expected.Raw(Bytes(kNamespaceLine.begin(), kNamespaceLine.end()));
    expected.Int32(0);
    expected.Int32(0);
    expected.Name("MAP01");
    expected.Int32(12);
    expected.Int32(20);
    expected.Name("TEXTMAP");
    expected.Int32(0);
    expected.Int32(0);
    expected.Name("ENDMAP");
    EXPECT_EQ(ReadBytes("empty.wad"), expected.bytes());
    EXPECT_EQ(expected.bytes().size(), 80u);
}

TEST_F(UdmfWriter, LeavesOutFieldsAtTheirDefaults)
{
    struct Case
    {
        const char* what;
        void (*fill)();
        std::string blocks;
    };
    // Thing angles are divided by 45 and truncated toward zero: 90 gives 2, 359 gives 7 and -90
    // gives -2. A linedef tag of -1 is left out, so -1 is the default id, while 0 is written. The
    // nine flag bits map to names in bit order. One x or y offset is written once for each of the
    // three wall parts. Scales within NearlyEqual of 1, or infinite, are left out, and 2/3 prints
    // as 0.666667. A sector with floor 0, ceiling 0, '-' textures, light 160, special 0 and tag 0
    // writes an empty block.
    const Case cases[] = {
        {"thing angles in eighths of a turn, truncated toward zero; flags not written",
         [] { Things = {{10, -20, 90, 1, 7}, {0, 0, 359, 2, 0}, {0, 0, -90, 3, 0}}; },
         "thing // 0\n{\nx = 10;\ny = -20;\nangle = 2;\ntype = 1;\n}\n\n"
         "thing // 1\n{\nx = 0;\ny = 0;\nangle = 7;\ntype = 2;\n}\n\n"
         "thing // 2\n{\nx = 0;\ny = 0;\nangle = -2;\ntype = 3;\n}\n\n"},
        {"vertexes always write both coordinates", [] { Vertexes = {{0, 0}, {-32768, 32767}}; },
         "vertex // 0\n{\nx = 0;\ny = 0;\n}\n\nvertex // 1\n{\nx = -32768;\ny = 32767;\n}\n\n"},
        {"a linedef tag of 0 is written as id, -1 is not; sides of -1 are left out",
         [] { Linedefs = {{0, 1, 0, 0, 0, -1, -1}, {1, 0, 0, 7, -1, 0, 1}}; },
         "linedef // 0\n{\nv1 = 0;\nv2 = 1;\nid = 0;\n}\n\n"
         "linedef // 1\n{\nv1 = 1;\nv2 = 0;\nsidefront = 0;\nsideback = 1;\nspecial = 7;\n}\n\n"},
        {"linedef flag bits 0 to 8 in order, the higher bits dropped",
         [] { Linedefs = {{0, 0, static_cast<int16_t>(0xFFFF), 0, -1, -1, -1}}; },
         "linedef // 0\n{\nv1 = 0;\nv2 = 0;\nblocking = true;\nblockmonsters = true;\ntwosided = true;\n"
         "dontpegtop = true;\ndontpegbottom = true;\nsecret = true;\nblocksound = true;\ndontdraw = true;\n"
         "mapped = true;\n}\n\n"},
        {"an x offset of 16 on all three parts; a y offset of 0 left out",
         [] { Sidedefs = {Side(16, 0, "-", "-", "-")}; },
         "sidedef // 0\n{\nsector = 0;\noffsetx_top = 16.000000;\noffsetx_mid = 16.000000;\n"
         "offsetx_bottom = 16.000000;\n}\n\n"},
        {"scales near 1 and infinite ones are left out, others written with their sign",
         [] {
             MapSidedef side = Side(0, -3, "", "", "");
             side.scalex_top = 1.00005;
             side.scalex_mid = 0.5;
             side.scalex_bottom = kInf;
             side.scaley_top = -kInf;
             side.scaley_mid = -1.25;
             side.scaley_bottom = 2.0 / 3.0;
             Sidedefs = {side};
         },
         "sidedef // 0\n{\nsector = 0;\noffsety_top = -3.000000;\noffsety_mid = -3.000000;\n"
         "offsety_bottom = -3.000000;\nscalex_mid = 0.500000;\nscaley_mid = -1.250000;\n"
         "scaley_bottom = 0.666667;\n}\n\n"},
        {"texture names: '-' left out, unknown names cut to 8, listed ones mapped, quotes escaped",
         [] {
             // Listed names become "textures/vx8/" plus the art directory's last part plus the
             // file name. Unlisted names such as "LONGNAME" are written as they stand. Names
             // starting with '-' and empty names are left out, and a backslash in the written text
             // is doubled.
             std::strcpy(ArtDirectory, "./Art/Hi/");
             TextureNameTable = {{"STONE", "stone.png"}, {"Q\"UOTE", "a\\b.png"}};
             MapSidedef side = Side(0, 0, "LONGNAME", "Q\"UOTE", "STONE");
             side.sector = 3;
             Sidedefs = {side, Side(0, 0, "-", "-TOP", "")};
         },
         "sidedef // 0\n{\nsector = 3;\ntexturetop = \"LONGNAME\";\n"
         "texturebottom = \"textures/vx8/Hi/a\\\\b.png\";\ntexturemiddle = \"textures/vx8/Hi/stone.png\";\n}\n\n"
         "sidedef // 1\n{\nsector = 0;\n}\n\n"},
        {"a sector at the defaults writes only what differs",
         [] {
             Sectors = {Sector(0, 0, "-", "-", 160, 0, 0), Sector(-8, 72, "FL\\R", "F_SKY1", 0, 9, -1)};
         },
         "sector // 0\n{\n}\n\n"
         "sector // 1\n{\nheightfloor = -8;\nheightceiling = 72;\ntexturefloor = \"FL\\\\R\";\n"
         "textureceiling = \"F_SKY1\";\nlightlevel = 0;\nspecial = 9;\ntag = -1;\n}\n\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearMapTables();
        c.fill();
        EXPECT_EQ(WrittenBlocks(), c.blocks);
    }
}

TEST(NearlyEqual, RelativeToTheLargerMagnitude)
{
    struct Case
    {
        double value;
        double def;
        bool equal;
    };
    // A difference of 5e-5 counts as equal and 2e-4 does not, against defaults of 1, 0 and 10000
    // alike. At 10000 the allowed gap grows with the magnitude, while near 0 it does not shrink
    // below the gap allowed at 1. An infinite value equals any finite default, and NaN equals
    // nothing.
    const Case cases[] = {
        {1.00005, 1.0, true}, {1.0002, 1.0, false}, {0.00005, 0.0, true}, {0.0002, 0.0, false},
        {10000.5, 10000.0, true}, {10002.0, 10000.0, false}, {-1.0, 1.0, false}, {kInf, 1.0, true},
        {-kInf, 0.0, true}, {kNaN, 1.0, false}, {1.0, kNaN, false}, {16.0, 0.0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.value) + " vs " + std::to_string(c.def));
        EXPECT_EQ(NearlyEqual(c.value, c.def), c.equal);
    }
}

// The writer's buffer starts at 64 KiB and doubles: text appended across several
// growths, in pieces of every small length and through Room/Commit, must come out whole.
TEST(TextBuffer, KeepsEveryByteAcrossGrowth)
{
    TextBuffer buffer;
    std::string expected;
    // About 600 KiB in total takes the buffer past 64 KiB through at least four doublings.
    // Room(512) reserves space up front, and Commit(used) keeps only the first 0 to 6 bytes of it.
    for (size_t i = 0; expected.size() < 600 * 1024; ++i)
    {
        const std::string piece(i % 300, static_cast<char>('a' + i % 26));
        buffer.Append(piece);
        expected += piece;
        buffer.Append('|');
        expected += '|';
        char* room = buffer.Room(512);
        const size_t used = i % 7;
        std::memset(room, '0' + static_cast<int>(used), used);
        buffer.Commit(used);
        expected.append(used, static_cast<char>('0' + used));
    }
    EXPECT_TRUE(buffer.View() == expected);
    // Clear empties the text, so the next append starts from nothing.
    buffer.Clear();
    buffer.Append("after clear");
    EXPECT_EQ(buffer.View(), "after clear");
}

// The six-decimal text must be the one std::to_chars gives for the exact value: whole
// millionths take a path of their own, so values at and around its limits and values that
// sit next to a rounding boundary are compared, then many random ones of both kinds.
TEST(PutFixed6, WritesWhatToCharsWritesWithSixDecimals)
{
    auto expected = [](double value) {
        char text[512];
        const std::to_chars_result result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 6);
        return std::string(text, result.ptr);
    };
    // The buffer already holds 'x', so PutFixed6 must append to existing text rather than
    // overwrite it. On failure the value is printed in hex to show its exact bits.
    auto check = [&](double value) {
        TextBuffer out;
        out.Append('x');
        PutFixed6(out, value);
        ASSERT_EQ(out.View(), "x" + expected(value)) << std::hexfloat << value;
    };
    // 2^40 millionths, about 1.1 million, is the edge of the whole-millionths path. The cases sit
    // at, just below and past that edge, next to half-millionths such as 5e-7 and 0.0000025, and
    // at subnormal, huge, infinite and NaN values.
    const double limit = 0x1p40 / 1e6;
    const double cases[] = {
        0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 16.0, -10.666667, 10.0 / 15.0, 0.1, 0.2, 0.3, 1e-6, -1e-6, 5e-7,
        4.999999e-7, 0.0000015, 0.0000025, 1.0000005, 2.5e-7, 1e-320, 123456.789012, 999999.9999995, limit,
        std::nextafter(limit, 0.0), -limit, 1e15, -1e300, 0x1p53, kInf, -kInf, kNaN,
    };
    for (double value : cases)
        check(value);

    // A fixed seed repeats the same 200000 rounds on every run.
    std::mt19937_64 random(20261214);
    std::uniform_int_distribution<int64_t> millionths(-(int64_t(1) << 40), int64_t(1) << 40);
    std::uniform_real_distribution<double> extent(-2000.0, 2000.0);
    std::uniform_int_distribution<int> pixels(1, 1024);
    for (int i = 0; i < 200000; ++i)
    {
        // Each round checks three kinds of value. The first is whole millionths within ±2^40. The
        // second is a reciprocal shaped like a wall scale, with a span of up to 2000 units over 1
        // to 1024 pixels. The third lies exactly halfway between two millionths, so rounding ties
        // are compared.
        check(static_cast<double>(millionths(random)) / 1e6);
        check(1.0 / (extent(random) / pixels(random)));
        check((static_cast<double>(millionths(random) / 1000) + 0.5) / 1e6);
    }
}

// A whole conversion of a small map with its script and PNGs, byte for byte.
TEST_F(UdmfWriter, SmallMapConvertsToTheExpectedTextMap)
{
    WriteSmallMap(".", "small");
    // ConvertMap writes its result beside the input as small_udmf.wad, which is read below.
    ASSERT_TRUE(ConvertMap("small.wad", nullptr));

    const std::string tex = "textures/vx8/Hi/";
    const std::string expected =
        "namespace = \"dvre\";\n"
        "thing // 0\n{\nx = 64;\ny = 64;\nangle = 2;\ntype = 1;\n}\n\n"
        "thing // 1\n{\nx = 160;\ny = 64;\nangle = 4;\ntype = 3001;\n}\n\n"
        "thing // 2\n{\nx = 32;\ny = 96;\nangle = 7;\ntype = 2014;\n}\n\n"
        "vertex // 0\n{\nx = 0;\ny = 0;\n}\n\n"
        "vertex // 1\n{\nx = 128;\ny = 0;\n}\n\n"
        "vertex // 2\n{\nx = 192;\ny = 0;\n}\n\n"
        "vertex // 3\n{\nx = 192;\ny = 128;\n}\n\n"
        "vertex // 4\n{\nx = 128;\ny = 128;\n}\n\n"
        "vertex // 5\n{\nx = 0;\ny = 128;\n}\n\n"
        "linedef // 0\n{\nv1 = 0;\nv2 = 5;\nsidefront = 0;\nblocking = true;\n}\n\n"
        "linedef // 1\n{\nv1 = 5;\nv2 = 4;\nsidefront = 1;\nblocking = true;\n}\n\n"
        "linedef // 2\n{\nv1 = 4;\nv2 = 3;\nsidefront = 2;\nblocking = true;\n}\n\n"
        "linedef // 3\n{\nv1 = 3;\nv2 = 2;\nsidefront = 3;\nspecial = 11;\nid = 5;\nblocking = true;\n"
        "secret = true;\n}\n\n"
        "linedef // 4\n{\nv1 = 2;\nv2 = 1;\nsidefront = 4;\nblocking = true;\n}\n\n"
        "linedef // 5\n{\nv1 = 1;\nv2 = 0;\nsidefront = 5;\nblocking = true;\n}\n\n"
        "linedef // 6\n{\nv1 = 1;\nv2 = 4;\nsidefront = 6;\nsideback = 7;\nid = 0;\ntwosided = true;\n"
        "mapped = true;\n}\n\n"
        "sidedef // 0\n{\nsector = 0;\ntexturemiddle = \"" + tex + "stone.png\";\n}\n\n"
        "sidedef // 1\n{\nsector = 0;\noffsety_top = -8.000000;\noffsety_mid = -8.000000;\n"
        "offsety_bottom = -8.000000;\nscalex_mid = 2.000000;\nscaley_mid = 0.500000;\n"
        "texturemiddle = \"" + tex + "brick wide.png\";\n}\n\n"
        "sidedef // 2\n{\nsector = 1;\noffsetx_top = 16.000000;\noffsetx_mid = 16.000000;\n"
        "offsetx_bottom = 16.000000;\nscalex_mid = 4.000000;\nscaley_mid = 0.666667;\n"
        "texturemiddle = \"" + tex + "brick wide.png\";\n}\n\n"
        "sidedef // 3\n{\nsector = 1;\ntexturemiddle = \"WALLX\";\n}\n\n"
        "sidedef // 4\n{\nsector = 1;\nscalex_mid = 2.000000;\nscaley_mid = 1.333333;\n"
        "texturemiddle = \"" + tex + "stone.png\";\n}\n\n"
        "sidedef // 5\n{\nsector = 0;\ntexturemiddle = \"" + tex + "stone.png\";\n}\n\n"
        "sidedef // 6\n{\nsector = 1;\nscalex_bottom = 0.500000;\nscaley_bottom = -1.000000;\n"
        "texturebottom = \"" + tex + "step.png\";\n}\n\n"
        "sidedef // 7\n{\nsector = 0;\nscalex_top = 0.250000;\nscalex_bottom = 0.500000;\n"
        "scaley_top = 2.000000;\ntexturetop = \"" + tex + "trim.png\";\n"
        "texturebottom = \"" + tex + "step.png\";\n}\n\n"
        "sector // 0\n{\nheightceiling = 128;\ntexturefloor = \"" + tex + "floor.png\";\n"
        "textureceiling = \"CEIL1\";\n}\n\n"
        "sector // 1\n{\nheightfloor = 16;\nheightceiling = 112;\ntexturefloor = \"" + tex + "floor.png\";\n"
        "textureceiling = \"F_SKY1\";\nlightlevel = 200;\nspecial = 9;\ntag = 3;\n}\n\n";

    const Bytes wad = ReadBytes("small_udmf.wad");
    EXPECT_EQ(TextMapOf(wad), expected);
    // The file is 12 header bytes, then the text with no padding, then a three-entry 48-byte
    // directory. The header points at the directory, which starts right after the text.
    ASSERT_EQ(wad.size(), 12 + expected.size() + 48);
    ByteWriter header;
    header.Raw({'P', 'W', 'A', 'D'});
    header.Int32(3);
    header.Int32(static_cast<int64_t>(12 + expected.size()));
    EXPECT_EQ(Bytes(wad.begin(), wad.begin() + 12), header.bytes());
}
