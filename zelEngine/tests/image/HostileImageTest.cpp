// The small files that once made a reader take a gigabyte, loaded in-process by their
// extension as pxarpack loads them: under the allocation probe each takes image buffers
// within 64 MiB and 64 bytes a byte of the file, and less than a second of processor
// time; the result is a refusal or a whole image, never an assertion.
#include <gtest/gtest.h>

#include <string>

#include "FileTree.h"
#include "image/HostileImages.h"
#include "image/ImageTestKit.h"

using namespace imagekit;

TEST(ZelHostileImages, LoadWithinTheMemoryBoundAndASecond)
{
    FileTree tree;
    for (const HostileImage& hostile : HostileImages()) {
        SCOPED_TRACE(hostile.m_pszWhat);
        const std::string name = hostile.FileName();
        tree.Write(name, hostile.m_bytes);
        AllocatorProbe probe;
        const FileLoad load = LoadFile(tree.Path(name));
        EXPECT_LE(probe.m_qwPeakBytes, HostileMemoryBound(hostile.m_bytes.size()));
        EXPECT_LT(load.m_dCpuSeconds, kHostileCpuSeconds);
        EXPECT_TRUE(load.m_bConsistent);
        EXPECT_TRUE(load.m_asserts.empty());
        EXPECT_EQ(probe.m_iHeld, 0);
    }
}
