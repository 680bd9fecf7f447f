// DumpMap: which kegnums are maps, what a map's conversion leaves behind, and how the
// -convert walk reports it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KegArchive.h"
#include "MapDriver.h"
#include "MapTestSupport.h"
#include "MovieLog.h"
#include "RunModes.h"
#include "TestUtil.h"

namespace
{
namespace fs = std::filesystem;

// Each test converts maps from the fixture's in-memory keg. scratch is declared first, so it is
// made before the other members and outlives them.
class MapDriver : public testing::Test
{
protected:
    void SetUp() override
    {
        // MovieLog's state outlives a single test, so it is closed both on entry and on exit.
        MovieLog::Close();
        fs::create_directory("dumpfmt");
    }
    void TearDown() override { MovieLog::Close(); }

    // Opens an archive over keg's current contents, so maps must be added before the call. It
    // returns everything DumpMap printed and stores DumpMap's answer in result.
    std::string Dump(uint32_t kegnum, bool& result)
    {
        KegArchive archive;
        maptest::OpenArchive(keg, archive);
        testing::internal::CaptureStdout();
        result = DumpMap(archive, kegnum);
        return testing::internal::GetCapturedStdout();
    }

    kegtest::ScratchDir scratch;
    maptest::NodeBuilderCapture nodeBuilder;
    kegtest::KegBuilder keg;
};

TEST_F(MapDriver, FirstAndLastMapsGoIntoTheirNumberedFolders)
{
    struct Case
    {
        uint32_t kegnum;
        const char* folder;
        const char* marker;
    };
    // In these tests kegnums run 11 apart: 191 is MAP01, 202 is MAP02, 213 is MAP03 and 389 is
    // MAP19, the last map.
    for (const Case& c : {Case{191, "dumpfmt/MAP01", "MAP01"}, Case{389, "dumpfmt/MAP19", "MAP19"}})
    {
        SCOPED_TRACE(c.kegnum);
        maptest::AddMap(keg, c.kegnum, maptest::OneRoomLumps());
        bool ok = false;
        const std::string output = Dump(c.kegnum, ok);
        EXPECT_TRUE(ok) << output;

        const kegtest::WadContents binary = maptest::ReadMapWad(fs::path(c.folder) / (std::string(c.marker) + "_binary.wad"));
        ASSERT_TRUE(binary.ok) << binary.error;
        // The map marker comes first, then the ten lumps in binary map order.
        const std::vector<std::string> names = {c.marker, "THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
                                                "SSECTORS", "NODES", "SECTORS", "REJECT", "BLOCKMAP"};
        EXPECT_EQ(binary.names(), names);
        // The one room has four 14-byte linedefs, two 10-byte things and a blockmap of 20 bytes.
        EXPECT_EQ(binary.find("LINEDEFS")->size, 4 * 14u);
        EXPECT_EQ(binary.find("THINGS")->size, 2 * 10u);
        EXPECT_EQ(binary.find("BLOCKMAP")->size, 8 + 2 + 2 * 4 + 2u);

        const kegtest::WadContents udmf = maptest::ReadMapWad(fs::path(c.folder) / (std::string(c.marker) + "_udmf.wad"));
        ASSERT_TRUE(udmf.ok) << udmf.error;
        EXPECT_EQ(udmf.names(), (std::vector<std::string>{c.marker, "TEXTMAP", "ENDMAP"}));
    }
    // Closing the log makes movies.txt hold both lines before it is read.
    MovieLog::Close();
    // Both maps use OneRoomLumps, so each conversion logs the same movie line.
    EXPECT_EQ(kegtest::ReadText("dumpfmt/movies.txt"),
              "Movie #04 used by 2800 @ (32, 32)\nMovie #04 used by 2800 @ (32, 32)\n");
}

TEST_F(MapDriver, KegnumOutsideTheMapListConvertsNothing)
{
    maptest::AddMap(keg, 191, maptest::OneRoomLumps());
    bool ok = true;
    // Kegnum 192 lies between MAP01 and MAP02, so it names no map.
    EXPECT_EQ(Dump(192, ok), "DumpMap: unexpected map resource 192\n");
    EXPECT_FALSE(ok);
    EXPECT_TRUE(fs::is_empty("dumpfmt"));
    // No node builder is started for it either.
    EXPECT_TRUE(nodeBuilder.starts.empty());
}

TEST_F(MapDriver, MissingLumpsStillGiveBothWadsAndAFalseResult)
{
    // Reject alone missing: an empty REJECT lump.
    maptest::AddMap(keg, 202, maptest::OneRoomLumps(), {8});
    bool ok = true;
    std::string output = Dump(202, ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(output.find("LoadReject: could not read reject lump, or lump is empty\n"), std::string::npos);
    const kegtest::WadContents binary = maptest::ReadMapWad("dumpfmt/MAP02/MAP02_binary.wad");
    ASSERT_TRUE(binary.ok) << binary.error;
    // REJECT is still written, just empty, while the 26-byte SECTORS lump of the one room is kept.
    EXPECT_EQ(binary.find("REJECT")->size, 0u);
    EXPECT_EQ(binary.find("SECTORS")->size, 26u);
    EXPECT_TRUE(fs::exists("dumpfmt/MAP02/MAP02_udmf.wad"));

    // Every lump missing: all ten loaders report, in order, and both files are written.
    kegtest::KegBuilder empty;
    // This map has no lump data; the ten absent entries give every lump slot a place in the index
    // that loads nothing.
    maptest::AddMap(empty, 213, {});
    for (int i = 0; i < 10; ++i)
        empty.absent();
    // Dump reads the fixture's keg, so the empty archive replaces it.
    keg = empty;
    output = Dump(213, ok);
    EXPECT_FALSE(ok);
    // Each search starts where the previous line was found, so the loaders must report in exactly
    // this order.
    size_t at = 0;
    for (const char* line : {"LoadVertexes: could not read vertexes lump, or lump is empty\n",
                             "LoadSectors: could not read sectors lump, or lump is empty\n",
                             "LoadSidedefs: could not read sidedefs lump, or lump is empty\n",
                             "LoadLinedefs: could not read linedefs lump, or lump is empty\n",
                             "LoadBlockmap: could not read blockmap lump, or lump is empty\n",
                             "LoadSegs: could not read segs lump, or lump is empty\n",
                             "LoadSubsectors: could not read subsectors lump, or lump is empty\n",
                             "LoadNodes: could not read nodes lump, or lump is empty\n",
                             "LoadReject: could not read reject lump, or lump is empty\n",
                             "LoadThings: could not read things lump, or lump is empty\n"})
    {
        SCOPED_TRACE(line);
        at = output.find(line, at);
        EXPECT_NE(at, std::string::npos);
    }
    EXPECT_EQ(fs::file_size("dumpfmt/MAP03/MAP03_binary.wad"), 196u);
    // The UDMF WAD is a 12-byte header, three 16-byte directory entries and a TEXTMAP holding only
    // the namespace line.
    EXPECT_EQ(fs::file_size("dumpfmt/MAP03/MAP03_udmf.wad"), 60u + std::string("namespace = \"Duskvale\";\n\n").size());
}

TEST_F(MapDriver, ConvertWalkReportsEachMap)
{
    maptest::AddMap(keg, 191, maptest::OneRoomLumps());
    // {0} leaves out THINGS, so kegnum 202 converts with errors.
    maptest::AddMap(keg, 202, maptest::OneRoomLumps(), {0});
    ASSERT_TRUE(keg.writeTo("maps.keg"));
    const ResourceInfo rows[] = {
        {"first", ResourceKind::Map, 191, 0, nullptr},
        {"second", ResourceKind::Map, 202, 0, nullptr},
    };
    testing::internal::CaptureStdout();
    // The walk returns true even though one map had errors, and it reports each map row on its own
    // line.
    EXPECT_TRUE(DumpConverted("maps.keg", ContentTables{rows, {}}));
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Converted map from kegnum 191 successfully\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Converted map from kegnum 202 with errors\n"), std::string::npos) << output;
    EXPECT_TRUE(fs::exists("dumpfmt/MAP01/MAP01_binary.wad"));
    EXPECT_TRUE(fs::exists("dumpfmt/MAP02/MAP02_udmf.wad"));
}
}
