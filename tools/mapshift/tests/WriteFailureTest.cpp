// A write that fails after the output was created: the conversion reports it and leaves
// no partial file behind. A file-size limit makes the writes fail with EFBIG.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <sys/resource.h>

#include "MapDriver.h"
#include "MapTestFixture.h"
#include "SmallMap.h"

using namespace maptest;

namespace
{
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }

private:
    rlimit m_saved;
    void (*m_savedHandler)(int);
};

using WriteFailure = MapTest;
}

TEST_F(WriteFailure, FailedWriteRemovesThePartialFile)
{
    WriteSmallMap(".", "small");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool ok;
    {
        FileSizeLimit limit(1000);  // the small map's TEXTMAP alone is over 2000 bytes
        ok = ConvertMap("small.wad", nullptr);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, "Converting \"small.wad\" to \"small_udmf.wad\"\n");
    EXPECT_EQ(err, "Failed to convert \"small.wad\": cannot write output\n");
    EXPECT_FALSE(std::filesystem::exists("small_udmf.wad"));
    EXPECT_TRUE(ConvertMap("small.wad", nullptr)) << "the same map converts without the limit";
}
