// Saving a buffer stream when the file cannot take all of it: a file-size limit makes the
// write fail part way, and the partial file must not be left behind.
#include <gtest/gtest.h>

#include <string>

#include "FileTree.h"
#include "generic/FileSizeLimit.h"
#include "reduda/fileIO/bufferStream.h"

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
