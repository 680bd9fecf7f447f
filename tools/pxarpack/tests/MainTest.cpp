// pxarpack as a program: its whole console output, its usage cases, and its fatal ends.
#include <gtest/gtest.h>

#include <filesystem>

#include "ProgramRun.h"
#include "PxarTestKit.h"

using namespace pxartest;

namespace
{
// What Init writes first.
const std::string kBanner = " Reduda initialized...\n \n------------------------------------------------\n \n";
}

TEST(PxarpackMain, ConsoleOutputIsExactForASmallTree)
{
    ScanTree tree;
    tree.WritePng("graphics/font.png", MakeVisibleRect(10, 7, 3, 1, 9, 6));
    tree.Write("graphics/font.png.json", "{\"offset_x\": 1, \"offset_y\": 2}");
    tree.Write("sprites/broken.png", "no picture");
    tree.Write("sprites/broken.png.json", "[\"no object\"]");
    tree.WritePng("textures/wall.png", MakeGradient(16, 16));
    const ProgramResult run = RunProgram({PXARPACK_EXE, tree.Path(), tree.Path() + "/out.pxar"});
    ASSERT_TRUE(run.m_bStarted);
    EXPECT_TRUE(run.m_bExited);
    EXPECT_EQ(run.m_iExitCode, 0);
    EXPECT_EQ(run.m_output,
              kBanner +
                  " Working on graphics\\font.png (0 / 5)\n"
                  "!!! graphics\\font.png had to extend beyond the source bounds; may bleed if linearly filtered "
                  "(1,0,9,8 <-> 10,7)\n"
                  " Working on sprites\\broken.png (2 / 5)\n"
                  "!!! zelImage::LoadFromPlatformFile(" + tree.Path() + "\\sprites\\broken.png) - File corrupted or invalid\n"
                  "!!! sprites\\broken.png when compressed is larger than raw RGBA (w=0, h=0, size=8, rgbasize=4)\n"
                  "!!! sprites\\broken.png has a malformed offsets file; offsets are 0,0\n"
                  " Working on textures\\wall.png (4 / 5)\n");
    EXPECT_EQ(ReadArchiveFile(tree.Native("out.pxar")).m_dwNumEntries, 3u);
}

TEST(PxarpackMain, UsageCasesExitOneAndWriteNoArchive)
{
    ScanTree tree;
    tree.WritePng("sprites/a.png", MakeGradient(4, 4));
    const std::string out = tree.Path() + "/out.pxar";
    const std::vector<std::vector<std::string>> cases = {
        {},
        {tree.Path()},
        {tree.Path(), out, "more"},
        {"-basepath", tree.Path(), tree.Path(), out},
        {tree.Path(), out, "-setvar", "developer", "1"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        std::vector<std::string> argv{PXARPACK_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        const ProgramResult run = RunProgram(argv);
        ASSERT_TRUE(run.m_bStarted);
        EXPECT_TRUE(run.m_bExited);
        EXPECT_EQ(run.m_iExitCode, 1);
        EXPECT_EQ(run.m_output, kBanner + " Usage: pxarpack <scan directory> <output file>\n");
        EXPECT_FALSE(std::filesystem::exists(tree.Native("out.pxar")));
    }
}

TEST(PxarpackMain, OutputThatCannotBeOpenedIsFatal)
{
    ScanTree tree;
    tree.WritePng("sprites/a.png", MakeGradient(4, 4));
    const std::string out = tree.Path() + "/missing/out.pxar";
    const ProgramResult run = RunProgram({PXARPACK_EXE, tree.Path(), out});
    ASSERT_TRUE(run.m_bStarted);
    EXPECT_TRUE(run.m_bAborted);
    EXPECT_EQ(run.m_output, kBanner + "ERR Unable to open " + out + " for writing\n");
    EXPECT_FALSE(std::filesystem::exists(tree.Native("missing")));
}
