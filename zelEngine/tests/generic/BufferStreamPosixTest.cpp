// Saving a buffer stream when the file cannot take all of it: a file-size limit makes the
// write fail part way, and the partial file must not be left behind.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <string>

#include "FileTree.h"
#include "reduda/fileIO/bufferStream.h"

namespace
{
// Lowers the largest file this process may write (SIGXFSZ ignored meanwhile).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit lowered = m_previous;
        lowered.rlim_cur = bytes;
        m_bSet = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool IsSet() const { return m_bSet; }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
    bool m_bSet = false;
};
}

TEST(ZelBufferStreamPosix, WriteToFileThatFailsPartWayLeavesNoFile)
{
    FileTree tree;
    std::string bytes = PatternBytes(64 * 1024);
    zelBufferStreamDirect stream(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    bool bWritten = true;
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.IsSet()) << "setrlimit(RLIMIT_FSIZE) was refused";
        bWritten = stream.WriteToFile(tree.Path("out.bin").c_str());
    }
    EXPECT_FALSE(bWritten);
    EXPECT_FALSE(tree.Exists("out.bin"));
}
