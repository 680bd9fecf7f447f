// The two map writers: the classic binary WAD and the UDMF WAD, byte for byte, for
// small hand-built maps.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DecimalCommaLocale.h"
#include "FullVolume.h"
#include "GameMap.h"
#include "MapTestSupport.h"
#include "TestUtil.h"

namespace
{
namespace fs = std::filesystem;
using kegtest::ByteWriter;
using kegtest::Bytes;

constexpr uint32_t NoTexture = 0xFFFFFFFF;

// A map with a little of everything, map number 3.
void FillSmallMap(GameMap& map)
{
    // Coordinates are 16.16 fixed point: 0x00018000 is 1.5 and 0xFFFE8000 is -1.5. The binary
    // writer keeps the integer part toward zero (1 and -1), the UDMF writer prints 1.50 and -1.50,
    // and 0x7FFF0000 is 32767, the largest value a signed 16-bit field holds.
    map.vertexes = {{0x00018000, 0xFFFE8000}, {0x00000000, 0x7FFF0000}};
    // Fields run v1, v2, flags, special, tag, front side, back side. NoSide comes out as 0xFFFF in
    // the binary lump and as a missing sideback in UDMF. The tag 7 becomes both id and arg0 in
    // UDMF.
    map.linedefs = {
        {0, 1, 0x5, 0, 0, 0, GameMap::NoSide},
        {1, 0, 0x3FF, 11, 7, 1, 0},
    };
    // Offsets are fixed point (0x8000 is 0.5) and come out as 0 and -1. A texture of -1 is written
    // as "-" in binary and left out in UDMF. 123456789 becomes "1234567" in binary, which keeps
    // seven digits, and "12345678" in UDMF.
    map.sidedefs = {
        {0x8000, 0xFFFE8000, -1, -1, -1, 0},
        {0, 0, 2, 0, 123456789, 1},
    };
    // 0xFFFE8000 gives a ceiling of -1. The third to sixth values appear only in UDMF, as the
    // panning values 0.50, -0.75, 1.00 and 0.02 (0x51F / 65536 to two places), and are left out
    // when zero.
    map.sectors = {
        {0x00100000, 0xFFFF0000, 0, 0, 0, 0, -1, -1, 160, 0, 0},
        {0, 0xFFFE8000, 0x8000, 0xFFFF4000, 0x00010000, 0x0000051F, 4, 5, 255, 9, 3},
    };
    // The last field packs the type in its low 16 bits and the flags in its top five bits. The
    // parameter 5 shows only in UDMF, as arg0. In the text map, dm and coop appear only with bit
    // 31 set and single only without it, so type 2800 with no flags is single only.
    map.things = {
        {0x00100000, 0xFFF00000, 0x40000000, GameMap::NoParameter, 0x20000BB9},
        {0, 0, 0xFFFFFFFF, GameMap::NoParameter, 0x80000BB9},
        {0, 0, 0, 5, 0x00000AF0},
        {0, 0, 0, GameMap::NoParameter, 0xF8000001},
        {0, 0, 0xB60B5F, GameMap::NoParameter, 0x10000001},
    };
    // Fields run v1, v2, angle, offset, linedef, side. The binary seg keeps the angle's high 16
    // bits (0x4000) and cuts the -1.5 offset to -1.
    map.segs = {{0, 1, 0x40000000, 0xFFFE8000, 1, 1}};
    map.subsectors = {{1, 0}};
    // The partition x, y, dx and dy are written as 1, 2, 3 and -4. The child words 0x8000 and
    // 0x8001 pass through unchanged.
    GameMap::Node node{0x00010000, 0x00020000, 0x00030000, 0xFFFC0000, {}, {0x8000, 0x8001}};
    for (uint32_t i = 0; i < 4; ++i)
    {
        // The shift makes whole-number fixed point, so the two boxes come out as 10 to 13 and 14
        // to 17 in NODES.
        node.bbox[0][i] = (10 + i) << 16;
        node.bbox[1][i] = (14 + i) << 16;
    }
    map.nodes = {node};
    map.reject.reset(new uint8_t[3]{0x12, 0x34, 0x56});
    map.rejectLength = 3;
    // -128 and 64 in fixed point. The BLOCKMAP header stores them as whole numbers.
    map.blockmapOriginX = 0xFF800000;
    map.blockmapOriginY = 0x00400000;
    map.blockmapColumns = 2;
    map.blockmapRows = 2;
    // There is one list per block of the 2 x 2 grid. The binary lump ends each list with 0xFFFF,
    // so these take 2, 1, 3 and 1 words.
    map.blockLists = {{7}, {}, {5, 9}, {}};
}

// Each test gets a scratch object, a ./dumpfmt folder and a node-builder capture whose program
// path lies in a "program dir" folder under the current directory.
class MapWriters : public testing::Test
{
protected:
    // The conversion walk creates ./dumpfmt before any map is written.
    void SetUp() override { fs::create_directory("dumpfmt"); }

    // Runs `write` with standard output captured.
    template <typename Write>
    std::string Captured(Write write, bool& result)
    {
        // GetCapturedStdout ends the capture and returns the text, so the writer's result has to
        // leave through the reference.
        testing::internal::CaptureStdout();
        result = write();
        return testing::internal::GetCapturedStdout();
    }

    kegtest::ScratchDir scratch;
    // Members are built in declaration order, so current_path() is read here after scratch's
    // constructor has run.
    maptest::NodeBuilderCapture nodeBuilder{(fs::current_path() / "program dir" / "kegsplit").string()};
};

// A 16-byte directory entry holding offset, size and the name padded to eight bytes, little-endian
// because the ByteWriter is built with true.
void Entry(ByteWriter& w, uint32_t offset, uint32_t size, const char* name)
{
    w.u32(offset).u32(size).text(name, 8);
}

// 196 bytes is a 12-byte header, eleven 16-byte entries ending at 188, and an 8-byte all-zero
// blockmap header. The directory sits right after the header at offset 12, and every empty lump
// points at 188.
TEST_F(MapWriters, BinaryWadOfAMapWhoseLoadersAllFailedIs196Bytes)
{
    GameMap map(1);
    bool ok = false;
    // An empty map prints nothing and still succeeds.
    EXPECT_EQ(Captured([&] { return map.WriteToWADFile(); }, ok), "");
    EXPECT_TRUE(ok);

    ByteWriter expected(true);
    expected.text("PWAD", 4).u32(11).u32(12);
    Entry(expected, 0, 0, "MAP01");
    for (const char* name : {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS", "SSECTORS", "NODES", "SECTORS",
                             "REJECT"})
        Entry(expected, 188, 0, name);
    Entry(expected, 188, 8, "BLOCKMAP");
    expected.zeros(8);
    EXPECT_EQ(kegtest::ReadFile("dumpfmt/MAP01/MAP01_binary.wad"), expected.data());
}

TEST_F(MapWriters, BinaryWadOfASmallMapByteForByte)
{
    GameMap map(3);
    FillSmallMap(map);
    bool ok = false;
    EXPECT_EQ(Captured([&] { return map.WriteToWADFile(); }, ok), "");
    EXPECT_TRUE(ok);

    ByteWriter w(true);
    w.text("PWAD", 4).u32(11).u32(12);
    Entry(w, 0, 0, "MAP03");
    // Lumps follow one another without padding. THINGS is 5 x 10 bytes and ends at 238, then come
    // LINEDEFS 2 x 14, SIDEDEFS 2 x 30, VERTEXES 2 x 4, SEGS 12, SSECTORS 4, NODES 28, SECTORS 2 x
    // 26, REJECT 3 and BLOCKMAP 15 words.
    Entry(w, 188, 50, "THINGS");
    Entry(w, 238, 28, "LINEDEFS");
    Entry(w, 266, 60, "SIDEDEFS");
    Entry(w, 326, 8, "VERTEXES");
    Entry(w, 334, 12, "SEGS");
    Entry(w, 346, 4, "SSECTORS");
    Entry(w, 350, 28, "NODES");
    Entry(w, 378, 52, "SECTORS");
    Entry(w, 430, 3, "REJECT");
    Entry(w, 433, 30, "BLOCKMAP");
    // THINGS: x, y, angle in degrees, type, classic flags
    w.i16(16).i16(-16).i16(90).i16(3001).i16(1);
    // Angle 0xFFFFFFFF comes out as 360, not 0, and bit 31 alone gives classic flag 16.
    w.i16(0).i16(0).i16(360).i16(3001).i16(16);
    // A binary thing has no field for the parameter 5, so it is dropped.
    w.i16(0).i16(0).i16(0).i16(2800).i16(0);
    // The top five bits 0xF8000000 give all five classic flags: 1 + 2 + 4 + 8 + 16 = 31.
    w.i16(0).i16(0).i16(0).i16(1).i16(31);
    // 0xB60B5F, one below 0xB60B60, is still 0 degrees, and bit 28 gives flag 2.
    w.i16(0).i16(0).i16(0).i16(1).i16(2);
    // LINEDEFS
    w.u16(0).u16(1).u16(5).u16(0).u16(0).u16(0).u16(0xFFFF);
    // Flags keep all of 0x3FF. Special 11 and tag 7 follow, then front side 1 and back side 0.
    w.u16(1).u16(0).u16(0x3FF).u16(11).u16(7).u16(1).u16(0);
    // SIDEDEFS: names cut to 7 digits, "-" for no texture
    w.i16(0).i16(-1).text("-", 8).text("-", 8).text("-", 8).u16(0);
    // Texture numbers become decimal names, and 123456789 keeps only its first seven digits.
    w.i16(0).i16(0).text("2", 8).text("0", 8).text("1234567", 8).u16(1);
    // VERTEXES: -1.5 becomes -1, 1.5 becomes 1
    w.i16(1).i16(-1).i16(0).i16(32767);
    // SEGS: v1, v2, angle (high half), linedef, side, offset
    w.u16(0).u16(1).u16(0x4000).u16(1).u16(1).i16(-1);
    // SSECTORS
    w.u16(1).u16(0);
    // NODES
    w.i16(1).i16(2).i16(3).i16(-4);
    // bbox[0] comes first, then bbox[1], with four values each.
    for (int16_t v = 10; v < 18; ++v)
        w.i16(v);
    w.u16(0x8000).u16(0x8001);
    // SECTORS
    w.i16(16).i16(-1).text("F_SKY1", 8).text("F_SKY1", 8).i16(160).i16(0).i16(0);
    // The -1.5 ceiling is -1 and the textures are the names "4" and "5". The panning values have
    // no binary field. The first sector shows textures of -1 written as F_SKY1.
    w.i16(0).i16(-1).text("4", 8).text("5", 8).i16(255).i16(9).i16(3);
    // REJECT
    w.u8(0x12).u8(0x34).u8(0x56);
    // BLOCKMAP: origin, size, offsets 8, 10, 11, 14, the lists
    w.i16(-128).i16(64).u16(2).u16(2);
    // Offsets count 16-bit words from the lump's start: four header words and four offsets put the
    // first list at word 8.
    w.u16(8).u16(10).u16(11).u16(14);
    // Each list is written as held, then 0xFFFF. No leading 0 is inserted.
    w.u16(7).u16(0xFFFF).u16(0xFFFF).u16(5).u16(9).u16(0xFFFF).u16(0xFFFF);
    // The file is 463 bytes: BLOCKMAP's 30 added to its offset 433.
    EXPECT_EQ(kegtest::ReadFile("dumpfmt/MAP03/MAP03_binary.wad"), w.data());
}

TEST_F(MapWriters, BinaryThingAnglesAndFlags)
{
    struct Case
    {
        uint32_t angle;
        uint32_t typeAndFlags;
        int16_t degrees;
        int16_t type;
        int16_t flags;
    };
    // The cases match degrees equal to the angle divided by 0xB60B60, rounded down (0x40000000
    // gives 90 and 0xFFFFFFFF gives 360). Bits 29, 28, 27, 30 and 31 give classic flags 1, 2, 4, 8
    // and 16 in turn.
    const Case cases[] = {
        {0x40000000, 1, 90, 1, 0},
        {0xFFFFFFFF, 1, 360, 1, 0},
        {0xB60B5F, 1, 0, 1, 0},
        {0xB60B60, 1, 1, 1, 0},
        {0, 0x20000BB9, 0, 3001, 1},
        {0, 0x10000BB9, 0, 3001, 2},
        {0, 0x08000BB9, 0, 3001, 4},
        {0, 0x40000BB9, 0, 3001, 8},
        {0, 0x80000BB9, 0, 3001, 16},
        {0, 0x07FF8001, 0, -32767, 0},  // other high bits are dropped; the type is the low half
    };
    GameMap map(1);
    for (const Case& c : cases)
        map.things.push_back({0, 0, c.angle, GameMap::NoParameter, c.typeAndFlags});
    ASSERT_TRUE(map.WriteToWADFile());
    const kegtest::WadContents wad = maptest::ReadMapWad("dumpfmt/MAP01/MAP01_binary.wad");
    ASSERT_TRUE(wad.ok) << wad.error;
    const kegtest::WadLump* things = wad.find("THINGS");
    ASSERT_NE(things, nullptr);
    ASSERT_EQ(things->size, 10 * std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        // Each thing is 10 bytes, with angle, type and flags at bytes 4, 6 and 8.
        EXPECT_EQ(maptest::ReadI16(things->data, 10 * i + 4), cases[i].degrees);
        EXPECT_EQ(maptest::ReadI16(things->data, 10 * i + 6), cases[i].type);
        EXPECT_EQ(maptest::ReadI16(things->data, 10 * i + 8), cases[i].flags);
    }
}

TEST_F(MapWriters, BinaryBlockmapKeepsEveryListEntry)
{
    struct Case
    {
        const char* what;
        uint32_t columns, rows;
        std::vector<std::vector<uint32_t>> lists;
        std::vector<uint16_t> words;
    };
    // With one column and one row the list starts at word 5, after four header words and one
    // offset. The 2 x 2 case matches the small map.
    const Case cases[] = {
        {"leading zero kept", 1, 1, {{0, 5, 9}}, {0, 0, 1, 1, 5, 0, 5, 9, 0xFFFF}},
        {"empty list", 1, 1, {{}}, {0, 0, 1, 1, 5, 0xFFFF}},
        {"2 x 2", 2, 2, {{1}, {}, {2, 3}, {}}, {0, 0, 2, 2, 8, 10, 11, 14, 1, 0xFFFF, 0xFFFF, 2, 3, 0xFFFF, 0xFFFF}},
        // A blockmap that failed after its header holds no lists: no blocks are claimed.
        {"no lists held", 5, 5, {}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameMap map(1);
        map.blockmapColumns = c.columns;
        map.blockmapRows = c.rows;
        map.blockLists = c.lists;
        ASSERT_TRUE(map.WriteToWADFile());
        const kegtest::WadContents wad = maptest::ReadMapWad("dumpfmt/MAP01/MAP01_binary.wad");
        ASSERT_TRUE(wad.ok) << wad.error;
        const kegtest::WadLump* blockmap = wad.find("BLOCKMAP");
        ASSERT_NE(blockmap, nullptr);
        std::vector<uint16_t> words;
        // p + 1 keeps an odd last byte, if any, from being read.
        for (size_t p = 0; p + 1 < blockmap->data.size(); p += 2)
            words.push_back(maptest::ReadU16(blockmap->data, p));
        EXPECT_EQ(words, c.words);
    }
}

// A header whose lists were not kept (their table did not fit the lump, or they repeat
// more lines than the lump can describe) would claim offsets the lump does not hold.
TEST_F(MapWriters, BinaryBlockmapWithoutListsClaimsNoBlocksKeepsItsOriginAndWarns)
{
    GameMap map(2);
    map.blockmapOriginX = 0xFF800000;  // -128
    map.blockmapOriginY = 0x00400000;  // 64
    map.blockmapColumns = 3;
    map.blockmapRows = 4;
    bool ok = false;
    EXPECT_EQ(Captured([&] { return map.WriteToWADFile(); }, ok),
              "GameMap::WriteToWADFile: MAP02 BLOCKMAP: no block lists held, written with 0 columns and 0 rows\n");
    EXPECT_TRUE(ok);
    const kegtest::WadContents wad = maptest::ReadMapWad("dumpfmt/MAP02/MAP02_binary.wad");
    ASSERT_TRUE(wad.ok) << wad.error;
    const Bytes& blockmap = wad.find("BLOCKMAP")->data;
    // Only the 8-byte header remains: the origin, then 0 for columns and rows instead of 3 and 4.
    ASSERT_EQ(blockmap.size(), 8u);
    EXPECT_EQ(maptest::ReadI16(blockmap, 0), -128);
    EXPECT_EQ(maptest::ReadI16(blockmap, 2), 64);
    EXPECT_EQ(maptest::ReadU16(blockmap, 4), 0);
    EXPECT_EQ(maptest::ReadU16(blockmap, 6), 0);
}

TEST_F(MapWriters, BinaryValuesBeyond16BitsAreCutWithOneWarningPerLump)
{
    GameMap map(4);
    // -32768 and 32767 are the ends of a signed 16-bit field, so VERTEXES prints no warning.
    map.vertexes = {{0x80000000, 0x7FFF0000}};  // -32768 and 32767 still fit
    // 70000 is written as its low 16 bits (4464) and 65536 as 0. Both cuts share one LINEDEFS
    // warning.
    map.linedefs = {{70000, 1, 0, 0, 0, 0, GameMap::NoSide}, {2, 65536, 0x12345, 0, 0, 0, 0}};
    map.blockmapColumns = 1;
    map.blockmapRows = 1;
    // The grid is 1 x 1 but holds two lists. The lump size shows that an offset is written for
    // each held list, and that the long list takes 70001 words with its 0xFFFF.
    map.blockLists = {std::vector<uint32_t>(70000, 1)};
    map.blockLists.push_back({3});  // its offset is beyond 0xFFFF
    bool ok = false;
    const std::string output = Captured([&] { return map.WriteToWADFile(); }, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(output,
              "GameMap::WriteToWADFile: MAP04 LINEDEFS: values beyond the 16-bit fields were cut\n"
              "GameMap::WriteToWADFile: MAP04 BLOCKMAP: values beyond the 16-bit fields were cut\n");

    const kegtest::WadContents wad = maptest::ReadMapWad("dumpfmt/MAP04/MAP04_binary.wad");
    ASSERT_TRUE(wad.ok) << wad.error;
    const Bytes& vertexes = wad.find("VERTEXES")->data;
    EXPECT_EQ(maptest::ReadI16(vertexes, 0), -32768);
    EXPECT_EQ(maptest::ReadI16(vertexes, 2), 32767);
    const Bytes& lines = wad.find("LINEDEFS")->data;
    EXPECT_EQ(maptest::ReadU16(lines, 0), uint16_t(70000));
    EXPECT_EQ(maptest::ReadU16(lines, 16), 0);       // 65536
    EXPECT_EQ(maptest::ReadU16(lines, 18), 0x2345);  // flags: the low half by design, no warning of its own
    // This is NoSide, the first linedef's back side at bytes 12 and 13.
    EXPECT_EQ(maptest::ReadU16(lines, 12), 0xFFFF);
    const Bytes& blockmap = wad.find("BLOCKMAP")->data;
    // The size is an 8-byte header, two offsets, the long list with its terminator, and {3,
    // 0xFFFF}.
    EXPECT_EQ(blockmap.size(), 8 + 2 * 2 + 2 * 70001 + 2 * 2u);
    EXPECT_EQ(maptest::ReadU16(blockmap, 8), 6);
    // The second list starts at word 6 + 70001 = 70007, stored as its low 16 bits. This offset is
    // the only blockmap value past 0xFFFF, so it alone causes the BLOCKMAP warning.
    EXPECT_EQ(maptest::ReadU16(blockmap, 10), uint16_t(6 + 70001));
}

TEST_F(MapWriters, WritersReportAFileThatCannotBeOpened)
{
    // Removes the empty folder SetUp made, so that a plain file can take its name and the open
    // under it fails.
    fs::remove("dumpfmt");
    kegtest::WriteFile("dumpfmt", Bytes{'x'});  // a file where the output folder should be
    GameMap map(2);
    bool ok = true;
    EXPECT_EQ(Captured([&] { return map.WriteToWADFile(); }, ok),
              "GameMap::WriteToWADFile: Could not open './dumpfmt/MAP02/MAP02_binary.wad' for output\n");
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_EQ(Captured([&] { return map.WriteToWADFileAsUDMF(); }, ok),
              "GameMap::WriteToWADFileAsUDMF: Could not open './dumpfmt/MAP02/MAP02_udmf.wad' for output\n");
    EXPECT_FALSE(ok);
    // A failed write starts no node builder.
    EXPECT_TRUE(nodeBuilder.starts.empty());
}

// On a full volume both writers fail, leave no partial WAD, and start no node builder.
TEST(MapWritersOnAFullVolume, FailAndLeaveNoFile)
{
    kegtest::FullVolume volume;
    ASSERT_TRUE(volume.ready());
    maptest::NodeBuilderCapture nodeBuilder;
    fs::create_directory("dumpfmt");
    GameMap map(4);
    FillSmallMap(map);
    bool binary = true;
    bool udmf = true;
    {
        // The writes run while filled is alive, and the checks below run after it is gone.
        const auto filled = volume.fill();
        binary = map.WriteToWADFile();
        udmf = map.WriteToWADFileAsUDMF();
    }
    EXPECT_FALSE(binary);
    EXPECT_FALSE(udmf);
    EXPECT_FALSE(fs::exists("dumpfmt/MAP04/MAP04_binary.wad"));
    EXPECT_FALSE(fs::exists("dumpfmt/MAP04/MAP04_udmf.wad"));
    EXPECT_TRUE(nodeBuilder.starts.empty());
}

Bytes UdmfWad(const char* marker, const std::string& text)
{
    ByteWriter w(true);
    // There are three entries, so 12 + 3 x 16 = 60 and the text begins at byte 60. Both markers
    // have offset 0 and size 0.
    w.text("PWAD", 4).u32(3).u32(12);
    Entry(w, 0, 0, marker);
    Entry(w, 60, uint32_t(text.size()), "TEXTMAP");
    Entry(w, 0, 0, "ENDMAP");
    w.bytes(text.data(), text.size());
    return w.take();
}

TEST_F(MapWriters, UdmfWadOfAnEmptyMapHoldsOnlyTheNamespace)
{
    GameMap map(1);
    bool ok = false;
    Captured([&] { return map.WriteToWADFileAsUDMF(); }, ok);
    EXPECT_TRUE(ok);
    // With nothing loaded, the text is the namespace line and one blank line.
    EXPECT_EQ(kegtest::ReadFile("dumpfmt/MAP01/MAP01_udmf.wad"), UdmfWad("MAP01", "namespace = \"Duskvale\";\n\n"));
}

// Fixed-point coordinates print with two decimals, while heights, sidedef offsets and angles print
// as whole numbers. Zero panning, zero specials, zero ids and sidedef offsets of exactly 0 are
// left out, yet the first sidedef writes offsetx = 0 because its raw 0.5 was not zero. Linedef
// flags 5 give blocking and twosided, and 0x3FF gives nine names. A sector texture of -1 is "-"
// for the floor and F_SKY1 for the ceiling.
const char* const SmallMapText =
    "namespace = \"Duskvale\";\n"
    "\n"
    "vertex {\n  x = 1.50;\n  y = -1.50;\n}\n"
    "vertex {\n  x = 0.00;\n  y = 32767.00;\n}\n"
    "linedef {\n  v1 = 0;\n  v2 = 1;\n  sidefront = 0;\n  blocking = true;\n  twosided = true;\n}\n"
    "linedef {\n  v1 = 1;\n  v2 = 0;\n  sidefront = 1;\n  sideback = 0;\n"
    "  blocking = true;\n  blockmonsters = true;\n  twosided = true;\n  dontpegtop = true;\n"
    "  dontpegbottom = true;\n  secret = true;\n  blocksound = true;\n  dontdraw = true;\n  mapped = true;\n"
    "  id = 7;\n  arg0 = 7;\n  special = 11;\n}\n"
    "sidedef {\n  sector = 0;\n  offsetx = 0;\n  offsety = -1;\n}\n"
    "sidedef {\n  sector = 1;\n  texturetop = \"2\";\n  texturebottom = \"0\";\n  texturemiddle = \"12345678\";\n}\n"
    "sector {\n  heightfloor = 16;\n  heightceiling = -1;\n  texturefloor = \"-\";\n"
    "  textureceiling = \"F_SKY1\";\n  lightlevel  = 160;\n}\n"
    "sector {\n  heightfloor = 0;\n  heightceiling = -1;\n  texturefloor = \"4\";\n  textureceiling = \"5\";\n"
    "  lightlevel  = 255;\n  special = 9;\n  id = 3;\n  xpanningfloor = 0.50;\n  ypanningfloor = -0.75;\n"
    "  xpanningceiling = 1.00;\n  ypanningceiling = 0.02;\n}\n"
    "thing {\n  x = 16.00;\n  y = -16.00;\n  angle = 90;\n  type = 3001;\n"
    "  skill1 = true;\n  skill2 = true;\n  single = true;\n}\n"
    "thing {\n  x = 0.00;\n  y = 0.00;\n  angle = 360;\n  type = 3001;\n  dm = true;\n  coop = true;\n}\n"
    "thing {\n  x = 0.00;\n  y = 0.00;\n  angle = 0;\n  type = 2800;\n  single = true;\n  arg0 = 5;\n}\n"
    "thing {\n  x = 0.00;\n  y = 0.00;\n  angle = 0;\n  type = 1;\n  skill1 = true;\n  skill2 = true;\n"
    "  skill3 = true;\n  skill4 = true;\n  skill5 = true;\n  ambush = true;\n  dm = true;\n  coop = true;\n}\n"
    "thing {\n  x = 0.00;\n  y = 0.00;\n  angle = 0;\n  type = 1;\n  skill3 = true;\n  single = true;\n}\n";

TEST_F(MapWriters, UdmfWadOfASmallMapByteForByte)
{
    GameMap map(3);
    FillSmallMap(map);
    bool ok = false;
    Captured([&] { return map.WriteToWADFileAsUDMF(); }, ok);
    EXPECT_TRUE(ok);
    // Comparing the text past the 60-byte header and directory first gives a readable difference,
    // and the second check covers the directory as well.
    EXPECT_EQ(kegtest::ReadText("dumpfmt/MAP03/MAP03_udmf.wad").substr(60), SmallMapText);
    EXPECT_EQ(kegtest::ReadFile("dumpfmt/MAP03/MAP03_udmf.wad"), UdmfWad("MAP03", SmallMapText));
}

TEST_F(MapWriters, UdmfWadStartsTheNodeBuilderAfterACompleteWrite)
{
    fs::create_directory("program dir");
    // An empty file with the node builder's name goes beside the capture's program path. The start
    // is only recorded, not run.
    kegtest::WriteFile(fs::path("program dir") / NodeBuilderProgramName, Bytes{});
    GameMap map(12);
    bool ok = false;
    EXPECT_EQ(Captured([&] { return map.WriteToWADFileAsUDMF(); }, ok), "");
    EXPECT_TRUE(ok);
    ASSERT_EQ(nodeBuilder.starts.size(), 1u);
    const std::string& program = nodeBuilder.starts[0].program;
    // The node builder is looked up in the folder of the program path that the capture reports.
    EXPECT_EQ(fs::path(program), fs::current_path() / "program dir" / NodeBuilderProgramName);
    // argv[0] repeats the program. The builder reads the UDMF WAD and writes MAP12.wad, the file
    // NodeBuildersFinished waits for.
    const std::vector<std::string> argv = {program, "-c", "-X", "-o./dumpfmt/MAP12/MAP12.wad",
                                           "./dumpfmt/MAP12/MAP12_udmf.wad"};
    EXPECT_EQ(nodeBuilder.starts[0].argv, argv);
}

// A locale with a decimal comma must not reach the numbers of the text map.
TEST_F(MapWriters, UdmfNumbersIgnoreTheLocale)
{
    GameMap map(3);
    FillSmallMap(map);
    bool ok = false;
    char probe[16] = "";
    {
        kegtest::DecimalCommaLocale locale;
        ASSERT_TRUE(locale.ready());
        // Printed inside the locale's scope, so the probe shows that the decimal comma was in
        // force while the writer ran.
        std::snprintf(probe, sizeof probe, "%.2f", 1.5);
        Captured([&] { return map.WriteToWADFileAsUDMF(); }, ok);
    }
    EXPECT_STREQ(probe, "1,50");  // the locale was in force
    EXPECT_TRUE(ok);
    // The text is the same as without the locale: 1.50, not 1,50.
    EXPECT_EQ(kegtest::ReadText("dumpfmt/MAP03/MAP03_udmf.wad").substr(60), SmallMapText);
}
}
