// The real node builder reads what mapshift writes: the built program runs on small maps
// and zdbsp builds nodes for every UDMF WAD it wrote.
#include <gtest/gtest.h>

#include <string>

#include "MapTestFixture.h"
#include "NodeBuilderCheck.h"
#include "RunProgram.h"
#include "SmallMap.h"

using namespace maptest;

namespace
{
using NodeBuilder = MapTest;
}

// Each case writes the small map under its own base name, map0 to map2, so no case reads files
// another case left behind. The script it writes replaces the one WriteSmallMap wrote, while the
// PNGs under ./hiRes/Hi/ are shared by all cases.
TEST_F(NodeBuilder, AcceptsWhatTheProgramWrites)
{
    struct Case
    {
        const char* what;
        std::string script;
        std::string textureLine;  // a line the TEXTMAP must hold
    };
    // The second case expects the script's quote and backslash to reach TEXTMAP escaped as \" and
    // \\. The third has an empty texture table and expects the map's own name WALL1 to stand.
    const Case cases[] = {
        {"the small map with its script", SmallMapScript(), "texturemiddle = \"textures/vx8/Hi/brick wide.png\";"},
        {"texture paths holding a quote and a backslash",
         ">ARTHI :Art:Q\"t:\n>ARTARRAY WALL1 \"a\\b\" FLOOR1 q\"q\n",
         "texturemiddle = \"textures/vx8/Q\\\"t/a\\\\b.png\";"},
        {"names missing from the script", ">ARTARRAY\n", "texturemiddle = \"WALL1\";"},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string base = "map" + std::to_string(index++);
        WriteSmallMap(".", base);
        WriteText(base + ".scrpt", c.script);
        const RunResult run = RunProgram(std::string(MAPSHIFT_EXE) + " " + base);
        // ASSERT rather than EXPECT, because when the program fails there is no output WAD for the
        // checks below to read.
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, "Converting \"" + base + ".wad\" to \"" + base + "_udmf.wad\"\n");
        EXPECT_NE(TextMapOf(ReadBytes(base + "_udmf.wad")).find(c.textureLine), std::string::npos);
        EXPECT_TRUE(NodeBuilderAccepts(base + "_udmf.wad"));
    }
}

TEST_F(NodeBuilder, TheProgramsExitCodes)
{
    WriteSmallMap("maps", "MAP01");
    struct Case
    {
        std::string arguments;
        int exitCode;
        std::string output;
    };
    const Case cases[] = {
        {"", 1, "Not enough, or too many arguments!\n"},
        {"a b c", 1, "Not enough, or too many arguments!\n"},
        {"maps", 0, "Converting \"maps/MAP01.wad\" to \"maps/MAP01_udmf.wad\"\n"},
        {"maps/MISSING", 1, "Failed to convert \"maps/MISSING.wad\": cannot read map WAD\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        const RunResult run = RunProgram(std::string(MAPSHIFT_EXE) + " " + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.output, c.output);
    }
    // Checks the WAD that the "maps" case wrote, so this line depends on that case staying in the
    // table above.
    EXPECT_TRUE(NodeBuilderAccepts("maps/MAP01_udmf.wad"));
}
