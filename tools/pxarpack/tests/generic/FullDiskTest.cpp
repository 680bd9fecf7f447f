// A full disk, made by a file-size limit: pxarpack removes what it wrote and ends through
// the fatal path.
#include <gtest/gtest.h>

#include <filesystem>

#include "ProgramRun.h"
#include "PxarTestKit.h"

using namespace pxartest;

TEST(PxarpackMain, FullDiskEndsWithUnableToWriteAndLeavesNoFile)
{
    ScanTree tree;
    tree.WritePng("sprites/a.png", MakeGradient(8, 8));
    tree.WritePng("textures/b.png", MakeNoise(64, 64, 3));
    // The table of two entries is 212 bytes; a.png's data 64 bytes; b.png's 5456.
    struct Case
    {
        const char* m_pszWhere;
        long long m_llLimit;
    };
    const Case cases[] = {
        {"nothing fits", 0},
        {"inside the reserved table", 100},
        {"inside the first image's data", 240},
        {"inside the last image's data", 212 + 64 + 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhere);
        const std::string out = tree.Path() + "/out.pxar";
        ProgramOptions options;
        options.m_llFileSizeLimit = c.m_llLimit;
        const ProgramResult run = RunProgram({PXARPACK_EXE, tree.Path(), out}, options);
        ASSERT_TRUE(run.m_bStarted) << DescribeEnd(PXARPACK_EXE, run);
        EXPECT_TRUE(run.m_bAborted) << DescribeEnd(PXARPACK_EXE, run);
        const std::string fatal = "ERR Unable to write " + out + "\n";
        ASSERT_GE(run.m_output.size(), fatal.size());
        EXPECT_EQ(run.m_output.substr(run.m_output.size() - fatal.size()), fatal);
        EXPECT_FALSE(std::filesystem::exists(tree.Native("out.pxar")));
    }
    // The same tree with room to spare: the limit is what failed.
    ProgramOptions roomy;
    roomy.m_llFileSizeLimit = 212 + 64 + 5456;
    const ProgramResult run = RunProgram({PXARPACK_EXE, tree.Path(), tree.Path() + "/out.pxar"}, roomy);
    ASSERT_TRUE(run.m_bStarted) << DescribeEnd(PXARPACK_EXE, run);
    EXPECT_EQ(run.m_iExitCode, 0) << DescribeEnd(PXARPACK_EXE, run);
    EXPECT_EQ(ReadBytes(tree.Native("out.pxar")).size(), 212u + 64 + 5456);
}
