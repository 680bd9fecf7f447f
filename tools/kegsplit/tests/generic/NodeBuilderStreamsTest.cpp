// Where the node builder's output goes on Linux: the controlling terminal, or
// /dev/null, and never kegsplit's own (perhaps redirected) streams.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "MapDriver.h"
#include "NodeBuilder.h"
#include "TestUtil.h"

namespace fs = std::filesystem;

namespace
{
// Runs a program through the shell with its standard output and error in two files of
// the working directory, and returns its exit status.
int RunToFiles(const std::string& commandLine, const char* output, const char* errors)
{
    const int status =
        std::system((commandLine + " </dev/null >" + output + " 2>" + errors).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string WithoutLine(std::string text, const std::string& start)
{
    for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at))
        text.erase(at, text.find('\n', at) + 1 - at);
    return text;
}
}

// The node builder never writes into kegsplit's streams: with kegsplit's output and
// errors in files, a node builder that reports on both of its streams leaves kegsplit's
// files exactly as a run without a node builder leaves them, bar the note that it is
// missing.
TEST(NodeBuilderStreams, StayOutOfKegsplitsStreams)
{
    kegtest::ScratchDir scratch;
    for (const char* folder : {"with", "without", "with/bin", "without/bin"})
        fs::create_directory(folder);
    for (const char* folder : {"with/bin", "without/bin"})
        fs::copy_file(KEGSPLIT_EXE, fs::path(folder) / "kegsplit");
    fs::copy_file(NODEBUILDER_DOUBLE, fs::path("with/bin") / NodeBuilderProgramName);
    const std::string archive = "'" + std::string(SAMPLE_ARCHIVE) + "'";

    fs::current_path(scratch.path() / "with");
    ASSERT_EQ(RunToFiles("bin/kegsplit -file " + archive + " -convert", "out.txt", "err.txt"), 0);
    // Each node builder reports before it writes its WAD: once every WAD is there, all
    // the reports are made.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto allBuilt = [] {
        for (uint32_t number = 1; number <= MapCount; ++number)
        {
            char name[8];
            std::snprintf(name, sizeof name, "MAP%02u", number);
            if (!fs::exists(fs::path("dumpfmt") / name / (std::string(name) + ".wad")))
                return false;
        }
        return true;
    };
    while (!allBuilt() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(allBuilt()) << "the stand-in node builder did not run for every map";

    fs::current_path(scratch.path() / "without");
    ASSERT_EQ(RunToFiles("bin/kegsplit -file " + archive + " -convert", "out.txt", "err.txt"), 0);
    fs::current_path(scratch.path());

    const std::string output = kegtest::ReadText("with/out.txt");
    EXPECT_EQ(output.find("nodebuilder double"), std::string::npos);
    EXPECT_EQ(output, WithoutLine(kegtest::ReadText("without/out.txt"), "NB: zdbsp is not installed"));
    EXPECT_EQ(kegtest::ReadText("with/err.txt"), kegtest::ReadText("without/err.txt"));
}
