// Across programs: kegsplit -convert writes the sample archive's maps as binary WADs,
// mapshift converts each one with the sample's script and high-resolution textures, and
// the real node builder accepts every UDMF WAD that mapshift wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "NodeBuilderCheck.h"
#include "RunProgram.h"
#include "TestFiles.h"

using namespace maptest;
namespace fs = std::filesystem;

namespace
{
// kegsplit starts its node builder for every map and does not wait for it; wait until
// each map's node-built WAD is whole, so nothing writes into the scratch directory
// while mapshift reads it or after the test.
testing::AssertionResult NodeBuildersFinished(const std::vector<fs::path>& mapDirectories)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (const fs::path& dir : mapDirectories)
    {
        const fs::path built = dir / (dir.filename().string() + ".wad");
        while (!HoldsBuiltNodes(ReadBytes(built)))
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return testing::AssertionFailure() << built << " is not whole after 60 s";
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return testing::AssertionSuccess();
}
}

TEST(RoundTrip, KegsplitMapsConvertAndTheNodeBuilderAcceptsThem)
{
    ASSERT_TRUE(fs::exists(fs::path(KEGSPLIT_EXE).parent_path() / "zdbsp"))
        << "the build places the installed zdbsp next to kegsplit; is the zdbsp package installed?";
    ScratchDir scratch;
    const RunResult kegsplit =
        RunProgram(std::string(KEGSPLIT_EXE) + " -file " + ShellQuote(SAMPLE_ARCHIVE) + " -convert");
    ASSERT_EQ(kegsplit.exitCode, 0) << kegsplit.output;

    std::vector<fs::path> mapDirectories;
    if (fs::exists("dumpfmt"))
    {
        for (const fs::directory_entry& entry : fs::directory_iterator("dumpfmt"))
        {
            const std::string name = entry.path().filename().string();
            if (fs::exists(entry.path() / (name + "_binary.wad")))
                mapDirectories.push_back(fs::path("dumpfmt") / name);
        }
    }
    ASSERT_FALSE(mapDirectories.empty()) << "kegsplit -convert wrote no binary map WAD:\n" << kegsplit.output;
    std::sort(mapDirectories.begin(), mapDirectories.end());
    ASSERT_TRUE(NodeBuildersFinished(mapDirectories));

    fs::copy(fs::path(MAPSHIFT_SAMPLE_DIR) / "hiRes", "hiRes", fs::copy_options::recursive);
    for (const fs::path& dir : mapDirectories)
    {
        const std::string name = dir.filename().string();
        SCOPED_TRACE(name);
        const fs::path script = fs::path(MAPSHIFT_SAMPLE_DIR) / (name + "_binary.scrpt");
        ASSERT_TRUE(fs::exists(script)) << "the sample has a script for every map";
        fs::copy_file(script, dir / (name + "_binary.scrpt"));

        // Directory mode: only the binary WAD has a script; the UDMF and node-built WADs
        // that kegsplit wrote beside it are passed over.
        const RunResult run = RunProgram(std::string(MAPSHIFT_EXE) + " " + ShellQuote(dir.string()));
        const std::string wad = (dir / (name + "_binary.wad")).string();
        const fs::path output = dir / (name + "_binary_udmf.wad");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, "Converting \"" + wad + "\" to \"" + output.string() + "\"\n");

        const std::string text = TextMapOf(ReadBytes(output));
        EXPECT_NE(text.find("linedef // 0\n"), std::string::npos);
        EXPECT_NE(text.find("textures/vx8/Walls/"), std::string::npos);
        EXPECT_NE(text.find("scalex_"), std::string::npos) << "some walls differ from their textures' sizes";
        EXPECT_TRUE(NodeBuilderAccepts(output));
    }
}
