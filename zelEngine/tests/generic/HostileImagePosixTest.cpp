// The hostile image files loaded in-process once more, with the process's peak resident
// size reset before each load (/proc/self/clear_refs), so that everything a load takes
// counts: the tables a reader sizes on the heap as well as the image buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "FileTree.h"
#include "image/HostileImages.h"
#include "image/ImageTestKit.h"

using namespace imagekit;

namespace
{
// A "kB" field of /proc/self/status in bytes; 0 when it is not there.
uint64_t StatusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size(), field) == 0)
            return std::strtoull(line.c_str() + field.size(), nullptr, 10) * 1024;
    return 0;
}

// Sets the peak resident size to the present one; the reason when the system refuses.
std::string ResetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    return clear ? "" : std::string("could not write /proc/self/clear_refs: ") + std::strerror(errno);
}
}

TEST(ZelHostileImagesPosix, LoadWithinTheResidentMemoryBound)
{
    FileTree tree;
    for (const HostileImage& hostile : HostileImages()) {
        SCOPED_TRACE(hostile.m_pszWhat);
        const std::string name = hostile.FileName();
        tree.Write(name, hostile.m_bytes);
        const std::string reason = ResetPeakResident();
        ASSERT_EQ(reason, "");
        const uint64_t qwBefore = StatusBytes("VmRSS:");
        ASSERT_GT(qwBefore, 0u) << "no VmRSS in /proc/self/status";
        LoadFile(tree.Path(name));
        const uint64_t qwPeak = StatusBytes("VmHWM:");
        EXPECT_LE(qwPeak - std::min(qwPeak, qwBefore), HostileMemoryBound(hostile.m_bytes.size()));
    }
}
