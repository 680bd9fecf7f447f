// The small image files that once made the engine take a gigabyte, each alone in a scan
// tree as graphics/x.png.<ext>, packed by pxarpack in a process of its own: the run ends
// normally with an entry for the file, within 64 MiB and 64 bytes a byte of the file at
// its peak, and within a second of processor time.
#include <gtest/gtest.h>

#include "MeasuredRun.h"
#include "PxarTestKit.h"
#include "image/HostileImages.h"

using namespace pxartest;

TEST(PxarpackHostileImages, EachPacksWithinTheMemoryBoundAndASecond)
{
    for (const imagekit::HostileImage& hostile : imagekit::HostileImages()) {
        SCOPED_TRACE(hostile.m_pszWhat);
        ScanTree tree;
        const std::string name = hostile.FileName();
        tree.Write("graphics/" + name, hostile.m_bytes);
        const MeasuredResult measured = RunMeasured({PXARPACK_EXE, tree.Path(), tree.Path() + "/out.pxar"});
        ASSERT_TRUE(measured.m_bMeasured) << measured.m_run.m_output;
        EXPECT_EQ(measured.m_run.m_iExitCode, 0) << measured.m_run.m_output;
        EXPECT_NE(measured.m_run.m_output.find("Working on graphics\\" + name + " (0 / 1)\n"), std::string::npos)
            << measured.m_run.m_output;
        const ReadArchive archive = ReadArchiveFile(tree.Native("out.pxar"));
        ASSERT_EQ(archive.m_entries.size(), 1u);
        EXPECT_EQ(archive.m_entries[0].m_name, "graphics\\" + name);
        EXPECT_LE(measured.m_qwPeakResidentBytes, imagekit::HostileMemoryBound(hostile.m_bytes.size()));
        EXPECT_LT(measured.m_dCpuSeconds, imagekit::kHostileCpuSeconds);
    }
}
