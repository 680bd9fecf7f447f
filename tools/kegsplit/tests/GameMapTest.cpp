// The map lump loaders: their messages step by step, decoding, byte order, the
// blockmap's block lists and the movie log.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FullVolume.h"
#include "GameMap.h"
#include "MapTestSupport.h"
#include "MovieLog.h"
#include "RunSettings.h"
#include "TestUtil.h"

namespace
{
using kegtest::Bytes;
using kegtest::KegBuilder;
using maptest::CountedLump;
using maptest::Words;

// Every lump in these tests is stored at this kegnum; the full-volume test adds a second lump and
// reads it at the next kegnum.
constexpr uint32_t LumpKegnum = 7;

using Loader = bool (GameMap::*)(KegArchive&, uint32_t);

struct LoadResult
{
    bool ok;
    std::string output;
};

// The movie log and ContentLittleEndian are process-wide. Closing the log before and after each
// test, and restoring big-endian afterwards, keeps one test's state from leaking into the next.
class MapLoaders : public testing::Test
{
protected:
    void SetUp() override { MovieLog::Close(); }
    void TearDown() override
    {
        MovieLog::Close();
        ContentLittleEndian = false;
    }

    // Runs `loader` of `target` on `lump` stored at kegnum 7 (nothing stored there
    // when `lump` is null) and returns its result and what it printed.
    LoadResult Load(GameMap& target, Loader loader, const Bytes* lump)
    {
        // A one-lump group starting at kegnum 7. When there is no lump, absent() reserves the slot
        // without data, so the loader finds nothing at that kegnum.
        KegBuilder keg;
        keg.group(1, LumpKegnum);
        if (lump != nullptr)
            keg.raw(*lump);
        else
            keg.absent();
        KegArchive archive;
        // Each call writes its archive under a new name, so a test that loads several lumps never
        // opens the file written by an earlier call.
        const std::string name = "lumps" + std::to_string(m_archives++) + ".keg";
        maptest::OpenArchive(keg, archive, name.c_str());
        // The capture starts only after the archive has been built, so the returned text is just
        // what the loader printed.
        testing::internal::CaptureStdout();
        const bool ok = (target.*loader)(archive, LumpKegnum);
        return LoadResult{ok, testing::internal::GetCapturedStdout()};
    }

    LoadResult Load(GameMap& target, Loader loader, const Bytes& lump) { return Load(target, loader, &lump); }

    // Constructed before any test body runs, so the archives and ./dumpfmt are created inside the
    // scratch directory.
    kegtest::ScratchDir scratch;
    int m_archives = 0;
};

// One row per counted lump: a 32-bit record count followed by count records of recordWords 32-bit
// words each. The row gives the exact message expected at each failing step.
struct CountedLoader
{
    const char* name;
    Loader load;
    uint32_t recordWords;  // in the lump
    size_t (*loaded)(const GameMap&);
    const char* missing;
    const char* noCount;
    const char* zeroCount;
    const char* tooSmallForThree;  // count 3, the lump one byte short of the records
    const char* tooSmallForHuge;   // count 0xFFFFFFFF in an 8-byte lump
};

// The second number in each "too small" message is the size of the records alone, count ×
// recordWords × 4, worked out without 32-bit wrap. For sectors: 3 × 11 × 4 = 132, and 4294967295 ×
// 44 = 188978560980. The first number is the whole lump, count word included, so 4 + 132 − 1 = 135
// falls short.
const CountedLoader CountedLoaders[] = {
    {"sectors", &GameMap::LoadSectors, 11, [](const GameMap& m) { return m.sectors.size(); },
     "LoadSectors: could not read sectors lump, or lump is empty\n",
     "LoadSectors: insufficient data for numsectors!\n", "LoadSectors: no sectors defined\n",
     "LoadSectors: lump too small for numsectors == 3: 135 vs 132\n",
     "LoadSectors: lump too small for numsectors == 4294967295: 8 vs 188978560980\n"},
    {"sidedefs", &GameMap::LoadSidedefs, 6, [](const GameMap& m) { return m.sidedefs.size(); },
     "LoadSidedefs: could not read sidedefs lump, or lump is empty\n",
     "LoadSidedefs: insufficient data for numsides!\n", "LoadSidedefs: no sidedefs defined\n",
     "LoadSidedefs: lump too small for numsides == 3: 75 vs 72\n",
     "LoadSidedefs: lump too small for numsides == 4294967295: 8 vs 103079215080\n"},
    {"linedefs", &GameMap::LoadLinedefs, 7, [](const GameMap& m) { return m.linedefs.size(); },
     "LoadLinedefs: could not read linedefs lump, or lump is empty\n",
     "LoadLinedefs: insufficient data for numlines!\n", "LoadLinedefs: no linedefs defined\n",
     "LoadLinedefs: lump too small for numlines == 3: 87 vs 84\n",
     "LoadLinedefs: lump too small for numlines == 4294967295: 8 vs 120259084260\n"},
    {"segs", &GameMap::LoadSegs, 6, [](const GameMap& m) { return m.segs.size(); },
     "LoadSegs: could not read segs lump, or lump is empty\n", "LoadSegs: insufficient data for numsegs!\n",
     "LoadSegs: no segs defined\n", "LoadSegs: lump too small for numsegs == 3: 75 vs 72\n",
     "LoadSegs: lump too small for numsegs == 4294967295: 8 vs 103079215080\n"},
    {"subsectors", &GameMap::LoadSubsectors, 2, [](const GameMap& m) { return m.subsectors.size(); },
     "LoadSubsectors: could not read subsectors lump, or lump is empty\n",
     "LoadSubsectors: insufficient data for numss!\n", "LoadSubsectors: no subsectors defined\n",
     "LoadSubsectors: lump too small for numss == 3: 27 vs 24\n",
     "LoadSubsectors: lump too small for numss == 4294967295: 8 vs 34359738360\n"},
    {"nodes", &GameMap::LoadNodes, 14, [](const GameMap& m) { return m.nodes.size(); },
     "LoadNodes: could not read nodes lump, or lump is empty\n", "LoadNodes: insufficient data for numnodes!\n",
     "LoadNodes: no nodes defined\n", "LoadNodes: lump too small for numnodes == 3: 171 vs 168\n",
     "LoadNodes: lump too small for numnodes == 4294967295: 8 vs 240518168520\n"},
    {"things", &GameMap::LoadThings, 4, [](const GameMap& m) { return m.things.size(); },
     "LoadThings: could not read things lump, or lump is empty\n",
     "LoadThings: insufficient data for numthings!\n", "LoadThings: no things defined\n",
     "LoadThings: lump too small for numthings == 3: 51 vs 48\n",
     "LoadThings: lump too small for numthings == 4294967295: 8 vs 68719476720\n"},
};

TEST_F(MapLoaders, CountedLumpsReportEachFailingStep)
{
    for (const CountedLoader& loader : CountedLoaders)
    {
        SCOPED_TRACE(loader.name);
        // Three full records of zeros, with the last byte removed, so the lump is exactly one byte
        // short of fitting.
        Bytes oneByteShort = CountedLump(3, std::vector<uint32_t>(3 * loader.recordWords, 0));
        oneByteShort.pop_back();
        // hugeCount carries one word of data after its count, so the lump is 8 bytes long,
        // matching the "8 vs" in the messages.
        const Bytes empty, threeBytes{0, 0, 0}, zeroCount = CountedLump(0, {}),
                           hugeCount = CountedLump(0xFFFFFFFF, {0});
        struct Step
        {
            const char* what;
            const Bytes* lump;
            const char* expected;
        };
        // An absent lump and an empty one give the same message. Three bytes cannot even hold the
        // count word.
        const Step steps[] = {
            {"absent", nullptr, loader.missing},
            {"empty", &empty, loader.missing},
            {"3 bytes", &threeBytes, loader.noCount},
            {"count 0", &zeroCount, loader.zeroCount},
            {"one byte short", &oneByteShort, loader.tooSmallForThree},
            {"huge count", &hugeCount, loader.tooSmallForHuge},
        };
        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.what);
            // A fresh map for every step, so the check that nothing was loaded only sees what this
            // step did.
            GameMap map(1);
            const LoadResult result = Load(map, loader.load, step.lump);
            EXPECT_EQ(result.output, step.expected);
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(loader.loaded(map), 0u);
        }
    }
}

TEST_F(MapLoaders, CountedLumpsLoadExactFitAndIgnoreTrailingBytes)
{
    for (const CountedLoader& loader : CountedLoaders)
    {
        for (size_t trailing : {0, 3})
        {
            SCOPED_TRACE(std::string(loader.name) + " + " + std::to_string(trailing));
            Bytes lump = CountedLump(3, std::vector<uint32_t>(3 * loader.recordWords, 0));
            // Bytes after the last record are ignored, whatever their value.
            lump.resize(lump.size() + trailing, 0xEE);
            GameMap map(1);
            const LoadResult result = Load(map, loader.load, lump);
            EXPECT_EQ(result.output, "");
            EXPECT_TRUE(result.ok);
            EXPECT_EQ(loader.loaded(map), 3u);
        }
    }
}

TEST_F(MapLoaders, SectorsOfTheExampleLoadAtExactly136Bytes)
{
    // 4 count bytes + 3 sectors × 11 words × 4 bytes = 136, the smallest lump that loads.
    Bytes lump = CountedLump(3, std::vector<uint32_t>(33, 0));
    ASSERT_EQ(lump.size(), 136u);
    GameMap fits(1);
    EXPECT_TRUE(Load(fits, &GameMap::LoadSectors, lump).ok);

    lump.resize(100);
    GameMap shortMap(1);
    EXPECT_EQ(Load(shortMap, &GameMap::LoadSectors, lump).output,
              "LoadSectors: lump too small for numsectors == 3: 100 vs 132\n");
}

// Every word of a record lands in its own field, in lump order.
TEST_F(MapLoaders, RecordsKeepTheirWordsInLumpOrder)
{
    std::vector<uint32_t> words;
    // Every word is distinct, so a record field that read the wrong word, or words from the wrong
    // record, would show.
    for (uint32_t i = 0; i < 2 * 14; ++i)
        words.push_back(0x01000000u + i);

    GameMap map(1);
    // Two sectors of 11 words each. The second sector starts at word 11, so its first field,
    // floorHeight, is 0x0100000B.
    ASSERT_TRUE(Load(map, &GameMap::LoadSectors, CountedLump(2, {words.begin(), words.begin() + 22})).ok);
    const GameMap::Sector& sector = map.sectors[1];
    EXPECT_EQ(sector.floorHeight, 0x0100000Bu);
    EXPECT_EQ(sector.ceilingHeight, 0x0100000Cu);
    EXPECT_EQ(sector.floorXPanning, 0x0100000Du);
    EXPECT_EQ(sector.floorYPanning, 0x0100000Eu);
    EXPECT_EQ(sector.ceilingXPanning, 0x0100000Fu);
    EXPECT_EQ(sector.ceilingYPanning, 0x01000010u);
    EXPECT_EQ(sector.floorTexture, 0x01000011);
    EXPECT_EQ(sector.ceilingTexture, 0x01000012);
    EXPECT_EQ(sector.lightLevel, 0x01000013u);
    EXPECT_EQ(sector.special, 0x01000014u);
    EXPECT_EQ(sector.tag, 0x01000015u);

    ASSERT_TRUE(Load(map, &GameMap::LoadSidedefs, CountedLump(1, {1, 2, 0xFFFFFFFF, 4, 5, 6})).ok);
    const GameMap::Sidedef& side = map.sidedefs[0];
    EXPECT_EQ(side.xOffset, 1u);
    EXPECT_EQ(side.yOffset, 2u);
    // 0xFFFFFFFF comes out as -1, so the texture fields keep the word as a signed value.
    EXPECT_EQ(side.topTexture, -1);
    EXPECT_EQ(side.bottomTexture, 4);
    EXPECT_EQ(side.midTexture, 5);
    EXPECT_EQ(side.sector, 6u);

    ASSERT_TRUE(Load(map, &GameMap::LoadLinedefs, CountedLump(1, {1, 2, 3, 4, 5, 6, 0xFFFFFFFF})).ok);
    const GameMap::Linedef& line = map.linedefs[0];
    EXPECT_EQ(line.v1, 1u);
    EXPECT_EQ(line.v2, 2u);
    EXPECT_EQ(line.flags, 3u);
    EXPECT_EQ(line.special, 4u);
    EXPECT_EQ(line.tag, 5u);
    EXPECT_EQ(line.frontSide, 6u);
    // A back side of 0xFFFFFFFF is kept as it stands and equals GameMap::NoSide.
    EXPECT_EQ(line.backSide, GameMap::NoSide);

    ASSERT_TRUE(Load(map, &GameMap::LoadSegs, CountedLump(1, {1, 2, 3, 4, 5, 6})).ok);
    const GameMap::Seg& seg = map.segs[0];
    EXPECT_EQ(seg.v1, 1u);
    EXPECT_EQ(seg.v2, 2u);
    EXPECT_EQ(seg.angle, 3u);
    EXPECT_EQ(seg.offset, 4u);
    EXPECT_EQ(seg.linedef, 5u);
    EXPECT_EQ(seg.side, 6u);

    ASSERT_TRUE(Load(map, &GameMap::LoadSubsectors, CountedLump(1, {1, 2})).ok);
    EXPECT_EQ(map.subsectors[0].numSegs, 1u);
    EXPECT_EQ(map.subsectors[0].firstSeg, 2u);

    // A node is 14 words: x, y, dx and dy, then two bounding boxes of four words each (words 4–7
    // and 8–11), then the two children.
    ASSERT_TRUE(Load(map, &GameMap::LoadNodes, CountedLump(1, {words.begin(), words.begin() + 14})).ok);
    const GameMap::Node& node = map.nodes[0];
    EXPECT_EQ(node.x, 0x01000000u);
    EXPECT_EQ(node.y, 0x01000001u);
    EXPECT_EQ(node.dx, 0x01000002u);
    EXPECT_EQ(node.dy, 0x01000003u);
    EXPECT_EQ(node.bbox[0][0], 0x01000004u);
    EXPECT_EQ(node.bbox[0][3], 0x01000007u);
    EXPECT_EQ(node.bbox[1][0], 0x01000008u);
    EXPECT_EQ(node.bbox[1][3], 0x0100000Bu);
    EXPECT_EQ(node.children[0], 0x0100000Cu);
    EXPECT_EQ(node.children[1], 0x0100000Du);
}

// The vertexes lump has no count word: the count is the length divided by 8, and leftover bytes
// are dropped. So 7 bytes give 0 vertexes and fail, and 12 bytes give 1 vertex.
TEST_F(MapLoaders, VertexCountIsTheLengthInWholeRecords)
{
    struct Case
    {
        const char* what;
        Bytes lump;
        bool absent;
        const char* output;
        size_t vertexes;
    };
    const Case cases[] = {
        {"absent", {}, true, "LoadVertexes: could not read vertexes lump, or lump is empty\n", 0},
        {"empty", {}, false, "LoadVertexes: could not read vertexes lump, or lump is empty\n", 0},
        {"7 bytes", Bytes(7, 1), false, "LoadVertexes: numvertexes == 0\n", 0},
        {"12 bytes", Words({0x00010000, 0xFFFF0000, 0xAAAAAAAA}), false, "", 1},
        {"16 bytes", Words({1, 2, 3, 4}), false, "", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameMap map(1);
        const LoadResult result = Load(map, &GameMap::LoadVertexes, c.absent ? nullptr : &c.lump);
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(result.ok, c.vertexes > 0);
        EXPECT_EQ(map.vertexes.size(), c.vertexes);
    }
    GameMap map(1);
    ASSERT_TRUE(Load(map, &GameMap::LoadVertexes, Words({0x00010000, 0xFFFF0000, 0xAAAAAAAA})).ok);
    EXPECT_EQ(map.vertexes[0].x, 0x00010000u);
    EXPECT_EQ(map.vertexes[0].y, 0xFFFF0000u);
}

TEST_F(MapLoaders, LittleSwitchChoosesTheWordOrder)
{
    // Read big-endian, the bytes 01 00 00 00 give 0x01000000 = 16777216. Read little-endian, they
    // give 1.
    const Bytes lump{0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00};
    struct Case
    {
        bool little;
        uint32_t x, y;
    };
    for (const Case& c : {Case{true, 1, 2}, Case{false, 16777216, 33554432}})
    {
        SCOPED_TRACE(c.little);
        ContentLittleEndian = c.little;
        GameMap map(1);
        ASSERT_TRUE(Load(map, &GameMap::LoadVertexes, lump).ok);
        EXPECT_EQ(map.vertexes[0].x, c.x);
        EXPECT_EQ(map.vertexes[0].y, c.y);
    }

    ContentLittleEndian = true;
    GameMap map(1);
    // The third argument writes the lump little-endian, so the count word is read in the chosen
    // order too.
    EXPECT_TRUE(Load(map, &GameMap::LoadSubsectors, CountedLump(1, {5, 6}, true)).ok);
    EXPECT_EQ(map.subsectors[0].numSegs, 5u);
}

TEST_F(MapLoaders, NonZeroPanningIsNotedOncePerLump)
{
    // Words 2 and 5 are floorXPanning and ceilingYPanning, and word 8 is the light level.
    // Everything else is zero.
    auto sector = [](uint32_t floorX, uint32_t ceilingY) {
        return std::vector<uint32_t>{0, 0, floorX, 0, 0, ceilingY, 0, 0, 160, 0, 0};
    };
    struct Case
    {
        const char* what;
        std::vector<std::vector<uint32_t>> sectors;
        const char* output;
    };
    const Case cases[] = {
        {"no panning", {sector(0, 0), sector(0, 0)}, ""},
        {"two panned", {sector(0x8000, 0), sector(0, 0x10000)},
         "GameMap::LoadSectors: note: map has non-zero floor or ceiling offset values!\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> words;
        for (const auto& s : c.sectors)
            words.insert(words.end(), s.begin(), s.end());
        GameMap map(1);
        const LoadResult result = Load(map, &GameMap::LoadSectors, CountedLump(uint32_t(c.sectors.size()), words));
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.output, c.output);
    }
}

TEST_F(MapLoaders, BlockmapHeaderFailures)
{
    struct Case
    {
        const char* what;
        Bytes lump;
        bool absent;
        const char* output;
    };
    // The header is 4 words (16 bytes): origin x, origin y, columns and rows. An offsets table of
    // columns × rows words follows, and its size is checked in a way that neither 32-bit nor
    // 64-bit arithmetic can wrap. With 2 × 2 blocks, four offsets are needed and three are given.
    const Case cases[] = {
        {"absent", {}, true, "LoadBlockmap: could not read blockmap lump, or lump is empty\n"},
        {"empty", {}, false, "LoadBlockmap: could not read blockmap lump, or lump is empty\n"},
        {"15 bytes", Bytes(15, 0), false, "LoadBlockmap: bad blockmap header\n"},
        {"no columns", Words({0, 0, 0, 4}), false, "LoadBlockmap: empty blockmap\n"},
        {"no rows", Words({0, 0, 4, 0}), false, "LoadBlockmap: empty blockmap\n"},
        // 65536 x 65536 blocks: the product does not fit 32 bits, and the lump holds no
        // offsets table for it.
        {"wrapping block count", Words({0, 0, 0x10000, 0x10000, 4}), false,
         "LoadBlockmap: insufficient data for offsets table\n"},
        {"huge block count", Words({0, 0, 0xFFFFFFFF, 0xFFFFFFFF}), false,
         "LoadBlockmap: insufficient data for offsets table\n"},
        // 2^62 blocks: four bytes each would wrap even a 64-bit size.
        {"block count times four wraps", Words({0, 0, 0x80000000, 0x80000000}), false,
         "LoadBlockmap: insufficient data for offsets table\n"},
        {"offsets one word short", Words({0, 0, 2, 2, 8, 8, 8}), false,
         "LoadBlockmap: insufficient data for offsets table\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameMap map(1);
        const LoadResult result = Load(map, &GameMap::LoadBlockmap, c.absent ? nullptr : &c.lump);
        EXPECT_EQ(result.output, c.output);
        EXPECT_FALSE(result.ok);
        // Refused before anything was allocated.
        EXPECT_TRUE(map.blockLists.empty());
    }

    GameMap map(1);
    // The offsets table is missing, so this load fails, yet the four header words are already
    // stored in the map.
    Load(map, &GameMap::LoadBlockmap, Words({0xFFFF8000, 0x00400000, 3, 0x10000}));
    EXPECT_EQ(map.blockmapOriginX, 0xFFFF8000u);
    EXPECT_EQ(map.blockmapOriginY, 0x00400000u);
    EXPECT_EQ(map.blockmapColumns, 3u);
    EXPECT_EQ(map.blockmapRows, 0x10000u);
}

// Each block's list runs from its word offset up to 0xFFFFFFFF, or to the end of the lump. A 0
// inside a list is kept as a value, and an offset past the end gives an empty list. Block 5 at
// offset 0 reads the header and offsets until the terminator at word 13, which is 13 words.
TEST_F(MapLoaders, BlockListsFollowTheirOffsets)
{
    // 3 x 2 blocks; offsets count words from the start of the lump.
    const Bytes lump = Words({
        0x00100000, 0x00200000, 3, 2,  // header
        10, 14, 14, 99, 16, 0,         // offsets: shared list, past the end, header
        0, 5, 9, 0xFFFFFFFF,           // word 10: a list that starts with 0
        0xFFFFFFFF,                    // word 14: empty, used by two blocks
        0xFFFFFFFF,                    // word 15
        7, 8,                          // word 16: no terminator before the end
    });
    GameMap map(1);
    const LoadResult result = Load(map, &GameMap::LoadBlockmap, lump);
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(result.ok);
    const std::vector<std::vector<uint32_t>> expected = {
        {0, 5, 9}, {}, {}, {}, {7, 8}, {0x00100000, 0x00200000, 3, 2, 10, 14, 14, 99, 16, 0, 0, 5, 9},
    };
    EXPECT_EQ(map.blockLists, expected);
}

TEST_F(MapLoaders, RejectKeepsItsBytes)
{
    GameMap map(1);
    EXPECT_EQ(Load(map, &GameMap::LoadReject, nullptr).output,
              "LoadReject: could not read reject lump, or lump is empty\n");
    EXPECT_EQ(map.rejectLength, 0u);

    // The reject bytes are copied verbatim, whatever their value, and their count is kept in
    // rejectLength.
    const Bytes lump{0x81, 0x00, 0xFF};
    const LoadResult result = Load(map, &GameMap::LoadReject, lump);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.output, "");
    ASSERT_EQ(map.rejectLength, 3u);
    EXPECT_EQ(Bytes(map.reject.get(), map.reject.get() + 3), lump);
}

TEST_F(MapLoaders, ThingsSplitAngleAndParameterAndLogMovies)
{
    std::filesystem::create_directory("dumpfmt");
    struct Case
    {
        const char* what;
        std::vector<uint32_t> words;  // x, y, angle or parameter, type and flags
        uint32_t angle;
        int32_t parameter;
    };
    // The low 16 bits of the fourth word are the type and the high bits are flags. For types 2800
    // (0x0AF0) and 2700 (0x0A8C), the third word becomes the parameter and the angle is 0. Any
    // other type keeps the third word as the angle and gets parameter -1, so 2800 in the high half
    // does not count.
    const Case cases[] = {
        {"ordinary", {0x00100000, 0x00200000, 0x40000000, 0x20000BB9}, 0x40000000, -1},
        {"movie with flags", {0xFFFE8000, 0x00028000, 7, 0xC0000AF0}, 0, 7},
        {"parameter thing", {0, 0, 123, 0x00000A8C}, 0, 123},
        {"movie", {0x00050000, 0xFFFB0000, 42, 2800}, 0, 42},
        {"type 2800 only in the high half", {0, 0, 9, 0x0AF00001}, 9, -1},
    };
    std::vector<uint32_t> words;
    for (const Case& c : cases)
        words.insert(words.end(), c.words.begin(), c.words.end());
    GameMap map(1);
    const LoadResult result = Load(map, &GameMap::LoadThings, CountedLump(uint32_t(std::size(cases)), words));
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.output, "");
    ASSERT_EQ(map.things.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(map.things[i].x, cases[i].words[0]);
        EXPECT_EQ(map.things[i].y, cases[i].words[1]);
        EXPECT_EQ(map.things[i].angle, cases[i].angle);
        EXPECT_EQ(map.things[i].parameter, cases[i].parameter);
        EXPECT_EQ(map.things[i].typeAndFlags, cases[i].words[3]);
    }

    // A second map goes on in the same log.
    GameMap second(2);
    // The second map's movie is appended to the log the first map opened, with nothing written
    // between the two maps.
    ASSERT_TRUE(Load(second, &GameMap::LoadThings, CountedLump(1, {0x00010000, 0x00010000, 3, 2800})).ok);
    MovieLog::Close();
    // Only type-2800 things are logged, with a two-digit movie number and coordinates in whole
    // units, truncated toward zero. 0xFFFE8000 is -1.5 and prints as -1, and 0x00028000 is 2.5 and
    // prints as 2.
    EXPECT_EQ(kegtest::ReadText("dumpfmt/movies.txt"),
              "Movie #07 used by 2800 @ (-1, 2)\n"
              "Movie #42 used by 2800 @ (5, -5)\n"
              "Movie #03 used by 2800 @ (1, 1)\n");
}

TEST_F(MapLoaders, MovieLogThatCannotOpenIsTriedAgainByTheNextMap)
{
    const Bytes movie = CountedLump(1, {0, 0, 11, 2800});
    GameMap first(1);
    // Without ./dumpfmt the log cannot be opened, but LoadThings still succeeds with its things.
    const LoadResult result = Load(first, &GameMap::LoadThings, movie);
    EXPECT_TRUE(result.ok);  // no ./dumpfmt: the log stays closed, the things load
    EXPECT_EQ(first.things.size(), 1u);

    std::filesystem::create_directory("dumpfmt");
    GameMap second(2);
    EXPECT_TRUE(Load(second, &GameMap::LoadThings, movie).ok);
    MovieLog::Close();
    EXPECT_EQ(kegtest::ReadText("dumpfmt/movies.txt"), "Movie #11 used by 2800 @ (0, 0)\n");
}

TEST_F(MapLoaders, MovieLogIsRecreatedByEveryRun)
{
    std::filesystem::create_directory("dumpfmt");
    kegtest::WriteFile("dumpfmt/movies.txt", Bytes{'o', 'l', 'd', '\n'});
    GameMap map(1);
    // Type 1 is not a movie, yet loading things opens the log, so the old file is truncated and
    // left empty.
    ASSERT_TRUE(Load(map, &GameMap::LoadThings, CountedLump(1, {0, 0, 1, 1})).ok);
    MovieLog::Close();
    EXPECT_EQ(kegtest::ReadText("dumpfmt/movies.txt"), "");
}

// A movie line that cannot be written ends the log for the run: the file, which would
// lack lines, is removed and the failure reported once. A later map does not start it
// again, since a new file would lack the lines that were lost.
TEST(MovieLogOnAFullVolume, IsRemovedAndReportedOnce)
{
    // The archive is built and opened in an ordinary scratch directory before FullVolume takes
    // over the working directory.
    kegtest::ScratchDir inputs;
    KegBuilder keg;
    keg.group(1, LumpKegnum)
        .raw(CountedLump(2, {0, 0, 1, 2800, 0x00010000, 0, 2, 2800}))
        .raw(CountedLump(1, {0, 0, 3, 2800}));
    KegArchive archive;
    maptest::OpenArchive(keg, archive, "movies.keg");
    MovieLog::Close();
    kegtest::FullVolume volume;
    ASSERT_TRUE(volume.ready());
    std::filesystem::create_directory("dumpfmt");
    GameMap first(1);
    GameMap second(2);
    bool loaded = false;
    // Captured outside the filled span: the capture is a file of its own.
    testing::internal::CaptureStdout();
    {
        const auto filled = volume.fill();
        // The second map loads only if the first succeeded. Its movie must not reopen the log that
        // the first map's failed write ended.
        loaded = first.LoadThings(archive, LumpKegnum) && second.LoadThings(archive, LumpKegnum + 1);
    }
    MovieLog::Close();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "MovieLog::WriteLine: could not write './dumpfmt/movies.txt'; no movie log is kept\n");
    EXPECT_TRUE(loaded);
    EXPECT_EQ(first.things.size(), 2u);
    EXPECT_EQ(second.things.size(), 1u);
    // Both maps loaded all their things even though no movie line was written.
    EXPECT_FALSE(std::filesystem::exists("dumpfmt/movies.txt"));
}
}
