// A write that fails after the output was created: the conversion reports it and leaves
// no partial file behind. On POSIX a file-size limit makes the writes fail with EFBIG;
// on Windows the output goes to the full volume that the test stage mounts and names in
// LEGACYPORT_FULL_VOLUME (a drive such as "N:\\").
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include "MapDriver.h"
#include "MapTestFixture.h"
#include "SmallMap.h"

using namespace maptest;

namespace
{
#ifdef _WIN32
// The output's name on the full volume; fails the test when there is none.
std::string OutputName()
{
    const char* volume = std::getenv("LEGACYPORT_FULL_VOLUME");
    if (volume == nullptr || *volume == '\0')
    {
        ADD_FAILURE() << "LEGACYPORT_FULL_VOLUME names no volume: the write-failure test needs a full volume "
                         "mapped as a drive (scripts/test-windows mounts one)";
        return "small_out";
    }
    return std::string(volume) + "small_out";
}

// The volume is full all along.
class WritesFail
{
};
#else
std::string OutputName()
{
    return "small_out";
}

class WritesFail
{
public:
    WritesFail()
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = 1000;   // the small map's TEXTMAP alone is over 2000 bytes
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~WritesFail()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }

private:
    rlimit m_saved;
    void (*m_savedHandler)(int);
};
#endif

using WriteFailure = MapTest;
}

TEST_F(WriteFailure, FailedWriteRemovesThePartialFile)
{
    WriteSmallMap(".", "small");
    const std::string output = OutputName();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool ok;
    {
        [[maybe_unused]] const WritesFail writesFail;
        ok = ConvertMap("small.wad", output.c_str());
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, "Converting \"small.wad\" to \"" + output + ".wad\"\n");
    EXPECT_EQ(err, "Failed to convert \"small.wad\": cannot write output\n");
    EXPECT_FALSE(std::filesystem::exists(output + ".wad"));
    EXPECT_TRUE(ConvertMap("small.wad", nullptr)) << "the same map converts where there is room";
}
