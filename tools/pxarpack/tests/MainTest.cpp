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
    ASSERT_TRUE(run.m_bStarted) << DescribeEnd(PXARPACK_EXE, run);
    EXPECT_TRUE(run.m_bExited) << DescribeEnd(PXARPACK_EXE, run);
    EXPECT_EQ(run.m_iExitCode, 0) << DescribeEnd(PXARPACK_EXE, run);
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
    // Five files but three entries: the two .json files count only for progress.
    EXPECT_EQ(ReadArchiveFile(tree.Native("out.pxar")).m_dwNumEntries, 3u);
}

// Init runs before the arguments are examined, so the banner comes before the usage line.
// -basepath and -setvar are counted as plain arguments and also give the usage.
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
        ASSERT_TRUE(run.m_bStarted) << DescribeEnd(PXARPACK_EXE, run);
        EXPECT_TRUE(run.m_bExited) << DescribeEnd(PXARPACK_EXE, run);
        EXPECT_EQ(run.m_iExitCode, 1) << DescribeEnd(PXARPACK_EXE, run);
        EXPECT_EQ(run.m_output, kBanner + " Usage: pxarpack <scan directory> <output file>\n");
        EXPECT_FALSE(std::filesystem::exists(tree.Native("out.pxar")));
    }
}

// The fatal path ends the process, so the run shows as aborted instead of returning an exit code.
// After the banner the ERR line is the whole output, and the missing folder is not created.
TEST(PxarpackMain, OutputThatCannotBeOpenedIsFatal)
{
    ScanTree tree;
    tree.WritePng("sprites/a.png", MakeGradient(4, 4));
    const std::string out = tree.Path() + "/missing/out.pxar";
    const ProgramResult run = RunProgram({PXARPACK_EXE, tree.Path(), out});
    ASSERT_TRUE(run.m_bStarted) << DescribeEnd(PXARPACK_EXE, run);
    EXPECT_TRUE(run.m_bAborted) << DescribeEnd(PXARPACK_EXE, run);
    EXPECT_EQ(run.m_output, kBanner + "ERR Unable to open " + out + " for writing\n");
    EXPECT_FALSE(std::filesystem::exists(tree.Native("missing")));
}

// A scan folder and an archive whose names hold a letter of the ANSI code page (ü), one
// beyond it (ŝ) or a CJK letter, given relative and absolute: the program packs the same
// archive as the in-process build given the same UTF-8 paths, on every platform.
TEST(PxarpackMain, NonAsciiPathsArriveWhole)
{
    ScanTree tree;
    for (const std::string letter : {"ü", "ŝ", "地"}) {
        const std::string scan = "Bilder " + letter, archive = "Archiv " + letter + ".pxar";
        tree.WritePng(scan + "/sprites/Figur " + letter + ".png", MakeGradient(8, 4));
        tree.WritePng(scan + "/textures/Wand.png", MakeGradient(16, 16));
        const std::string progress =
            " Working on sprites\\Figur " + letter + ".png (0 / 2)\n Working on textures\\Wand.png (1 / 2)\n";
        // The in-process build from the same UTF-8 paths writes the reference bytes and must print
        // the same progress lines as the program.
        EXPECT_EQ(BuildAndCapture(tree.Path() + "/" + scan, tree.Path() + "/expected.pxar"), progress);
        // expected.pxar is rewritten for each letter, so each comparison uses that letter's build.
        const std::string expected = ReadBytes(tree.Native("expected.pxar"));
        // An empty folder makes both paths relative to the working directory set below; the tree's
        // path makes them absolute.
        for (const std::string& folder : {std::string(), tree.Path() + "/"}) {
            SCOPED_TRACE(folder + scan);
            ProgramOptions inTree;
            inTree.m_workingDirectory = tree.Path();
            const ProgramResult run = RunProgram({PXARPACK_EXE, folder + scan, folder + archive}, inTree);
            ASSERT_TRUE(run.m_bStarted) << DescribeEnd(PXARPACK_EXE, run);
            EXPECT_EQ(run.m_iExitCode, 0) << DescribeEnd(PXARPACK_EXE, run);
            EXPECT_EQ(run.m_output, kBanner + progress);
            EXPECT_EQ(ReadBytes(tree.Native(archive)), expected);
            // Removing the archive after each run keeps a file left by an earlier run from passing
            // the next comparison.
            std::filesystem::remove(tree.Native(archive));
        }
    }
}
