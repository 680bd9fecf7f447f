/*
 * Checks the binary map WAD reader end to end. Each case builds WAD bytes in memory, the fixture
 * writes them to a file, and ReadMapWAD loads them into the global tables Things, Vertexes,
 * Linedefs, Sidedefs and Sectors. LumpKindFromName matches directory names, and ReadLump fills one
 * table from one directory entry. Because the tables are shared, looped cases call ClearMapTables
 * before each read so records left by an earlier case cannot pass a later size check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "MapTestFixture.h"
#include "MapWadReader.h"
#include "WadBuilder.h"

using namespace maptest;

namespace
{
class MapWadReader : public MapTest
{
protected:
    bool Read(const Bytes& wad)
    {
        WriteBytes("map.wad", wad);
        return ReadMapWAD("map.wad");
    }
};

// Seven different values, so a field read from the wrong place shows up. In the field order the
// first test checks (v1, v2, flags, special, tag, front, back), its special is 4.
const MapLinedef kLine{1, 2, 3, 4, 5, 6, 7};
}

TEST_F(MapWadReader, DecodesEveryRecordLittleEndianAndSigned)
{
    MapLayout map;
    // Each value exposes a decoding mistake: -1 needs sign extension, 300 needs both bytes in
    // little-endian order, and the vertex uses the int16 extremes -32768 and 32767.
    map.things = {{-1, 300, 90, 3001, 7}};
    map.vertexes = {{-32768, 32767}};
    map.linedefs = {{0, 1, 0x0304, 11, -1, 0, -1}};
    // "TOPNAME1" fills all eight bytes with no NUL, so its check uses memcmp over 8 bytes while
    // the shorter names are compared as C strings.
    map.sidedefs = {{16, -8, "TOPNAME1", "BOT", "-", 2}};
    map.sectors = {{-16, 112, "FLOOR1", "F_SKY1", 200, 9, 3}};
    ASSERT_TRUE(Read(BuildMapWad(map).bytes));

    ASSERT_EQ(Things.size(), 1u);
    EXPECT_EQ(Things[0].x, -1);
    EXPECT_EQ(Things[0].y, 300);
    EXPECT_EQ(Things[0].angle, 90);
    EXPECT_EQ(Things[0].type, 3001);
    EXPECT_EQ(Things[0].flags, 7);
    ASSERT_EQ(Vertexes.size(), 1u);
    EXPECT_EQ(Vertexes[0].x, -32768);
    EXPECT_EQ(Vertexes[0].y, 32767);
    ASSERT_EQ(Linedefs.size(), 1u);
    EXPECT_EQ(Linedefs[0].flags, 0x0304);
    EXPECT_EQ(Linedefs[0].special, 11);
    EXPECT_EQ(Linedefs[0].tag, -1);
    EXPECT_EQ(Linedefs[0].frontSide, 0);
    EXPECT_EQ(Linedefs[0].backSide, -1);
    ASSERT_EQ(Sidedefs.size(), 1u);
    EXPECT_EQ(Sidedefs[0].xOffset, 16);
    EXPECT_EQ(Sidedefs[0].yOffset, -8);
    EXPECT_EQ(std::memcmp(Sidedefs[0].topTexture, "TOPNAME1", 8), 0);
    EXPECT_STREQ(Sidedefs[0].bottomTexture, "BOT");
    EXPECT_STREQ(Sidedefs[0].midTexture, "-");
    EXPECT_EQ(Sidedefs[0].sector, 2);
    EXPECT_EQ(Sidedefs[0].scalex_top, 1.0);
    EXPECT_EQ(Sidedefs[0].scaley_bottom, 1.0);
    ASSERT_EQ(Sectors.size(), 1u);
    EXPECT_EQ(Sectors[0].floorHeight, -16);
    EXPECT_EQ(Sectors[0].ceilingHeight, 112);
    EXPECT_STREQ(Sectors[0].floorTexture, "FLOOR1");
    EXPECT_STREQ(Sectors[0].ceilingTexture, "F_SKY1");
    EXPECT_EQ(Sectors[0].lightLevel, 200);
    EXPECT_EQ(Sectors[0].special, 9);
    EXPECT_EQ(Sectors[0].tag, 3);
}

TEST_F(MapWadReader, MatchesLumpNamesOverEightBytesUpToNul)
{
    struct Case
    {
        std::string name;
        LumpKind kind;
    };
    const Case cases[] = {
        {std::string("THINGS\0\0", 8), LumpKind::Things},
        {"LINEDEFS", LumpKind::Linedefs},
        {"SIDEDEFS", LumpKind::Sidedefs},
        {"VERTEXES", LumpKind::Vertexes},
        {"SECTORS", LumpKind::Sectors},
        {std::string("SECTORS\0", 8), LumpKind::Sectors},
        {"THINGSX", LumpKind::Other},
        {"things", LumpKind::Other},
        {"SEGS", LumpKind::Other},
        {"THING", LumpKind::Other},
        {std::string("THINGS\0X", 8), LumpKind::Things},  // bytes after the NUL do not count
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name.c_str());
        // Zero-filled so that a short name is NUL-padded the way a WAD directory stores it; longer
        // names are cut to eight bytes.
        char field[8] = {};
        std::memcpy(field, c.name.data(), std::min<size_t>(8, c.name.size()));
        EXPECT_EQ(LumpKindFromName(field), c.kind);
    }
}

TEST_F(MapWadReader, LumpRulesForSizesDuplicatesAndNames)
{
    // A linedef record is 14 bytes, so this lump holds exactly one record, and the 15-byte lump
    // below is not a whole number of records.
    const Bytes oneLine = EncodeLinedefs({kLine});
    const Bytes things1 = EncodeThings({{1, 1, 0, 1, 0}, {2, 2, 0, 2, 0}, {3, 3, 0, 3, 0}});
    const Bytes things2 = EncodeThings({{9, 9, 0, 9, 0}});
    struct Case
    {
        const char* what;
        std::vector<Lump> lumps;
        size_t linedefs;
        std::vector<int> thingTypes;
    };
    // A later lump of one kind replaces the table read from an earlier one, even when the later
    // lump is empty. A lump whose size is not a multiple of the record size is skipped and leaves
    // the earlier table in place.
    const Case cases[] = {
        {"no map lumps at all", {{"MAP01", {}}, {"BLOCKMAP", Bytes(8)}}, 0, {}},
        {"a 15-byte LINEDEFS lump is ignored", {{"LINEDEFS", oneLine}, {"LINEDEFS", Bytes(15)}}, 1, {}},
        {"an empty LINEDEFS lump empties the table", {{"LINEDEFS", oneLine}, {"LINEDEFS", {}}}, 0, {}},
        {"the last THINGS lump wins", {{"THINGS", things1}, {"THINGS", things2}}, 0, {9}},
        {"a name padded with NULs is read", {{std::string("THINGS\0\0", 8), things2}}, 0, {9}},
        {"a seventh character after THINGS is another lump", {{"THINGSX", things2}}, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearMapTables();
        ASSERT_TRUE(Read(BuildWad(c.lumps).bytes));
        EXPECT_EQ(Linedefs.size(), c.linedefs);
        std::vector<int> types;
        for (const MapThing& t : Things)
            types.push_back(t.type);
        EXPECT_EQ(types, c.thingTypes);
    }
}

TEST_F(MapWadReader, RefusesWhatIsNotAReadablePwad)
{
    EXPECT_FALSE(ReadMapWAD("missing.wad"));
    // An IWAD magic is refused even though the WAD has a valid THINGS lump, and a 7-byte file is
    // shorter than the 12-byte header. Things stays empty, so neither attempt loaded any records.
    EXPECT_FALSE(Read(BuildWad({{"THINGS", EncodeThings({{1, 1, 0, 1, 0}})}}, "IWAD").bytes));
    EXPECT_FALSE(Read(Bytes{'P', 'W', 'A', 'D', 0, 0, 0}));
    EXPECT_TRUE(Things.empty());
}

// The directory is checked against the file before anything is read or allocated.
TEST_F(MapWadReader, ChecksTheDirectoryAgainstTheFile)
{
    const Bytes oneLine = EncodeLinedefs({kLine});
    const BuiltWad good = BuildWad({{"LINEDEFS", oneLine}, {"THINGS", EncodeThings({{1, 1, 0, 5, 0}})}});
    // Header offset 4 holds the lump count and offset 8 the directory offset. Each 16-byte
    // directory entry holds the lump offset, the size at +4, then the 8-byte name. The first entry
    // is the LINEDEFS lump.
    const size_t firstEntry = good.directoryOffset;
    struct Case
    {
        const char* what;
        size_t offset;
        int64_t value;
        bool readOk;
        size_t linedefs;
    };
    // A bad count or directory offset fails the whole read, while a bad entry drops only its own
    // lump: readOk stays true and THINGS still loads. The sizes 1400 and -14 are multiples of 14,
    // so only the bounds checks can reject them.
    const Case cases[] = {
        {"negative lump count", 4, -1, false, 0},
        {"lump count past the end of the file", 4, 3, false, 0},
        {"huge lump count", 4, 0x7FFFFFFF, false, 0},
        {"directory offset past the end", 8, 100000, false, 0},
        {"negative directory offset", 8, -12, false, 0},
        {"lump offset past the end", firstEntry, 100000, true, 0},
        {"negative lump offset", firstEntry, -2, true, 0},
        {"lump end past the end of the file", firstEntry + 4, 14 * 100, true, 0},
        {"negative lump size", firstEntry + 4, -14, true, 0},
        {"lump offset and size that overflow 32 bits", firstEntry + 4, 0x7FFFFFF2, true, 0},
        {"unchanged", 0, 0, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearMapTables();
        Bytes wad = good.bytes;
        if (c.offset != 0)
            PutInt32(wad, c.offset, c.value);
        EXPECT_EQ(Read(wad), c.readOk);
        EXPECT_EQ(Linedefs.size(), c.linedefs);
        if (c.readOk)
        {
            EXPECT_EQ(Things.size(), 1u) << "the other lumps are still read";
        }
    }
}

TEST_F(MapWadReader, LumpCutOffByTheEndOfTheFileIsSkipped)
{
    // A 28-byte LINEDEFS lump whose second record lies beyond the end of the file.
    BuiltWad wad = BuildWad({{"LINEDEFS", EncodeLinedefs({kLine})}, {"LINEDEFS", EncodeLinedefs({kLine, kLine})}});
    const size_t secondEntry = wad.directoryOffset + 16;
    // Moving the second lump to 14 bytes before the end leaves room for only its first 14-byte
    // record. The reader skips the whole lump instead of loading that one record, so the first
    // lump's single kLine remains.
    PutInt32(wad.bytes, secondEntry, static_cast<int64_t>(wad.bytes.size()) - 14);
    ASSERT_TRUE(Read(wad.bytes));
    ASSERT_EQ(Linedefs.size(), 1u);
    EXPECT_EQ(Linedefs[0].special, kLine.special);
}

TEST_F(MapWadReader, ShortReadEmptiesTheTable)
{
    // ReadLump is called directly on a temporary file that holds one 14-byte record while the
    // entry claims 28 bytes, so the read comes up short.
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const Bytes line = EncodeLinedefs({kLine});
    std::fwrite(line.data(), 1, line.size(), file);
    std::rewind(file);
    // Three records are put in first, so the check shows that a short read clears the table rather
    // than keeping old or partial contents.
    Linedefs = {kLine, kLine, kLine};
    WADLumpEntry entry{0, 28, {'L', 'I', 'N', 'E', 'D', 'E', 'F', 'S'}};
    ReadLump(entry, Linedefs, file);
    std::fclose(file);
    EXPECT_TRUE(Linedefs.empty());
}
