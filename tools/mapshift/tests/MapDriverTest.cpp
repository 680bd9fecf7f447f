/*
 * End-to-end tests of MapShiftMain. Each run builds argv the way main does, captures stdout and
 * stderr, and checks the exit code, the exact messages, which output files exist, and that every
 * global table is empty afterwards. The cases cover how the WAD, script and output names are
 * derived, usage errors, the message for each failing step, directory mode, and that no state
 * carries over from one map to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "MapDriver.h"
#include "MapTestFixture.h"
#include "SmallMap.h"

using namespace maptest;
namespace fs = std::filesystem;

namespace
{
// The exit code and the captured text of one run.
struct RunOutput
{
    int exitCode;
    std::string out;
    std::string err;
};

RunOutput RunMain(std::vector<std::string> args)
{
    // The program name is inserted as argv[0], so the callers pass only user arguments. argv ends
    // with a null, as it does for main.
    args.insert(args.begin(), "mapshift");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int exitCode = MapShiftMain(static_cast<int>(args.size()), argv.data());
    RunOutput result{exitCode, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
    return result;
}

std::string Converting(const std::string& from, const std::string& to)
{
    return "Converting \"" + from + "\" to \"" + to + "\"\n";
}

std::string Failed(const std::string& map, const std::string& step)
{
    return "Failed to convert \"" + map + "\": " + step + "\n";
}

// A map with one vertex and one thing, and a script that names nothing.
void WriteTinyMap(const fs::path& base, int thingType)
{
    MapLayout map;
    map.vertexes = {{1, 2}};
    map.things = {{0, 0, 0, static_cast<int16_t>(thingType), 0}};
    WriteBytes(base.string() + ".wad", BuildMapWad(map).bytes);
    WriteText(base.string() + ".scrpt", ">ARTARRAY\n");
}

bool TablesAreEmpty()
{
    // The whole ArtDirectory buffer must be zero, not just its first byte, so any leftover text
    // from an earlier map would show.
    return TextureNameTable.empty() && TextureSizeCache.empty() && Things.empty() && Vertexes.empty() &&
           Linedefs.empty() && Sidedefs.empty() && Sectors.empty() &&
           std::all_of(std::begin(ArtDirectory), std::end(ArtDirectory), [](char c) { return c == '\0'; });
}

using MapDriver = MapTest;
}

TEST_F(MapDriver, DerivesTheWadScriptAndOutputNames)
{
    WriteSmallMap("maps", "MAP01");
    WriteSmallMap("maps", "MAP02");
    // The upper-case extension is found and printed as given, while the output still ends in
    // "_udmf.wad".
    std::filesystem::rename("maps/MAP02.wad", "maps/MAP02.WAD");
    fs::create_directories("res");
    struct Case
    {
        std::vector<std::string> args;
        const char* wad;
        const char* output;
    };
    // Whatever extension the map argument has, it becomes ".wad" for the input. Without a second
    // argument, the output is the map's base name plus "_udmf.wad". A second argument keeps its
    // base and gets ".wad", so "out.txt" gives "out.wad" and "res/converted" gives
    // "res/converted.wad".
    const Case cases[] = {
        {{"maps/MAP01.wad"}, "maps/MAP01.wad", "maps/MAP01_udmf.wad"},
        {{"maps/MAP01"}, "maps/MAP01.wad", "maps/MAP01_udmf.wad"},
        {{"maps/MAP01.txt"}, "maps/MAP01.wad", "maps/MAP01_udmf.wad"},
        {{"maps/MAP01.wad", "out.txt"}, "maps/MAP01.wad", "out.wad"},
        {{"maps/MAP01", "res/converted"}, "maps/MAP01.wad", "res/converted.wad"},
        {{"maps/MAP02.WAD"}, "maps/MAP02.WAD", "maps/MAP02_udmf.wad"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args.back());
        std::error_code ignored;
        // The old output is removed first, so the check below reads the file this run made.
        fs::remove(c.output, ignored);
        const RunOutput run = RunMain(c.args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, Converting(c.wad, c.output));
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(TextMapOf(ReadBytes(c.output)).empty());
        EXPECT_TRUE(TablesAreEmpty());
    }
}

TEST_F(MapDriver, WrongArgumentCountPrintsUsage)
{
    // Zero or three user arguments, that is argc 1 or 4. Both print usage on stdout and nothing on
    // stderr.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"a", "b", "c"}})
    {
        SCOPED_TRACE(args.size());
        const RunOutput run = RunMain(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "Not enough, or too many arguments!\n");
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(MapDriver, FailedConversionsNameTheMapAndStep)
{
    WriteSmallMap("maps", "MAP01");
    WriteBytes("maps/NOSCRIPT.wad", BuildMapWad(SmallMap()).bytes);
    WriteBytes("maps/EMPTY.wad", BuildMapWad(SmallMap()).bytes);
    WriteText("maps/EMPTY.scrpt", "");
    WriteBytes("maps/IWAD.wad", BuildWad({}, "IWAD").bytes);
    WriteText("maps/IWAD.scrpt", ">END");
    WriteBytes("maps/LONGTEX.wad", BuildMapWad(SmallMap()).bytes);
    // The extension-less name of 1100 characters fails only after "Converting" is printed, at the
    // texture-path step, as does the PNG name of 300 characters below.
    WriteText("maps/LONGTEX.scrpt", ">ARTARRAY WALL1 " + std::string(1100, 'n'));
    // A PNG name whose size lookup fits, and whose output texture path does not.
    WriteBytes("maps/LONGOUT.wad", BuildMapWad(SmallMap()).bytes);
    WriteText("maps/LONGOUT.scrpt", ">ARTARRAY WALL1 " + std::string(300, 'n') + ".png");
    // kMapPathCapacity characters leave no room for the terminator, so the run fails before any
    // reading and prints nothing on stdout.
    const std::string longPath(kMapPathCapacity, 'p');

    struct Case
    {
        std::vector<std::string> args;
        std::string out;
        std::string err;
        const char* absentOutput;
    };
    // A missing WAD, an IWAD, a missing or empty script and an output equal to the input all fail
    // before "Converting" is printed. Texture-path and write failures come after it. Each failure
    // is one stderr line naming the map and the step.
    const Case cases[] = {
        {{"maps/NOWHERE"}, "", Failed("maps/NOWHERE.wad", "cannot read map WAD"), "maps/NOWHERE_udmf.wad"},
        {{"maps/IWAD"}, "", Failed("maps/IWAD.wad", "cannot read map WAD"), "maps/IWAD_udmf.wad"},
        {{"maps/NOSCRIPT"}, "", Failed("maps/NOSCRIPT.wad", "cannot read script"), "maps/NOSCRIPT_udmf.wad"},
        {{"maps/EMPTY"}, "", Failed("maps/EMPTY.wad", "cannot read script"), "maps/EMPTY_udmf.wad"},
        {{"maps/LONGTEX"}, Converting("maps/LONGTEX.wad", "maps/LONGTEX_udmf.wad"),
         Failed("maps/LONGTEX.wad", "texture path too long"), "maps/LONGTEX_udmf.wad"},
        {{"maps/LONGOUT"}, Converting("maps/LONGOUT.wad", "maps/LONGOUT_udmf.wad"),
         Failed("maps/LONGOUT.wad", "texture path too long"), "maps/LONGOUT_udmf.wad"},
        {{"maps/MAP01", "missing/dir/out"}, Converting("maps/MAP01.wad", "missing/dir/out.wad"),
         Failed("maps/MAP01.wad", "cannot write output"), "missing/dir/out.wad"},
        {{"maps/MAP01", "maps/MAP01.wad"}, "", Failed("maps/MAP01.wad", "output would overwrite its input"),
         nullptr},
        {{longPath}, "", Failed(longPath, "path too long"), nullptr},
    };
    const Bytes input = ReadBytes("maps/MAP01.wad");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args.front().substr(0, 40));
        const RunOutput run = RunMain(c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        if (c.absentOutput)
        {
            EXPECT_FALSE(fs::exists(c.absentOutput));
        }
        EXPECT_TRUE(TablesAreEmpty());
    }
    EXPECT_EQ(ReadBytes("maps/MAP01.wad"), input) << "the input is never overwritten";
}

TEST_F(MapDriver, DirectoryModeConvertsEveryWadWithAScriptInNameOrder)
{
    // In directory mode, the printed paths join the directory and the name with the platform's
    // separator.
    const std::string sep(1, kPathSeparator);
    WriteTinyMap("maps/B", 2);
    WriteBytes("maps/A.WAD", ReadBytes("maps/B.wad"));
    WriteText("maps/A.scrpt", ">ARTARRAY\n");
    // Files and entries that are not a WAD with a matching script are skipped: this one, the text
    // file, the extension-less "wad" and the directory named "sub.wad".
    WriteBytes("maps/C.wad", ReadBytes("maps/B.wad"));  // no script of its own: not a map
    WriteText("maps/notes.txt", "not a map");
    WriteText("maps/wad", "no extension");
    fs::create_directories("maps/sub.wad");
    const ReadOnlyScope readOnly("maps");

    const std::string expected =
        Converting("maps" + sep + "A.WAD", "maps" + sep + "A_udmf.wad") +
        Converting("maps" + sep + "B.wad", "maps" + sep + "B_udmf.wad");
    // In directory mode a second argument is ignored. The second run finds the first run's outputs
    // beside the maps.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"maps"}, {"maps", "ignored"}})
    {
        SCOPED_TRACE(args.size());
        const RunOutput run = RunMain(args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, expected) << "earlier outputs beside the maps are skipped as well";
        EXPECT_EQ(run.err, "");
    }
    EXPECT_FALSE(fs::exists("maps/C_udmf.wad"));
    EXPECT_FALSE(fs::exists("maps/ignored.wad"));
    // A.WAD is a copy of B's bytes, so it carries B's thing type 2.
    EXPECT_NE(TextMapOf(ReadBytes("maps/A_udmf.wad")).find("type = 2;"), std::string::npos);

    // A directory given with a trailing separator gets no second one, and the paths
    // printed keep to the platform's separator.
    const RunOutput trailing = RunMain({"maps/"});
    EXPECT_EQ(trailing.out, expected);
}

TEST_F(MapDriver, EachMapStartsFromEmptyTables)
{
    // A.wad reads, then fails on its empty script; B must not see A's records.
    WriteSmallMap("maps", "A");
    WriteText("maps/A.scrpt", "");
    WriteTinyMap("maps/B", 42);
    WriteText("maps/C.scrpt", ">ARTHI :Art:Hi:\n>ARTARRAY WALL1 stone\n");
    WriteBytes("maps/C.wad", BuildMapWad(SmallMap()).bytes);
    WriteTinyMap("maps/D", 43);

    const RunOutput run = RunMain({"maps"});
    // The run exits with 1 even though B, C and D all convert.
    EXPECT_EQ(run.exitCode, 1) << "a conversion that was asked for failed";
    EXPECT_EQ(run.err, Failed("maps" + std::string(1, kPathSeparator) + "A.wad", "cannot read script"));
    const std::string b = TextMapOf(ReadBytes("maps/B_udmf.wad"));
    // B's text holds exactly its own thing and vertex, with nothing from A or any other map.
    EXPECT_EQ(b, "namespace = \"dvre\";\n"
                 "thing // 0\n{\nx = 0;\ny = 0;\nangle = 0;\ntype = 42;\n}\n\n"
                 "vertex // 0\n{\nx = 1;\ny = 2;\n}\n\n");
    const std::string d = TextMapOf(ReadBytes("maps/D_udmf.wad"));
    EXPECT_EQ(d.find("textures/vx8"), std::string::npos) << "C's art directory and names are gone";
    EXPECT_EQ(d.find("sidedef"), std::string::npos);
    EXPECT_TRUE(TablesAreEmpty());
}
