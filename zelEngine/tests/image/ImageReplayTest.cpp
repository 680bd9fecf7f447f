// Every input in image/replay/ goes through the policy of its extension (the file name up
// to its first '-'), as an ordinary test. A replay file is hex text: '#' comment lines, one
// "expect: false" or "expect: WxH" line, then the bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/ImageTestKit.h"
#include "reduda/image/image.h"

using namespace imagekit;

namespace
{
// One parsed replay file. The name's text before the first '-' picks the policy. expect holds what
// followed "expect: ", either "false" or "WxH". bytes holds the decoded input.
struct Replay {
    std::string name;
    std::string expect;
    std::string bytes;
};

// Reads line by line and drops a trailing '\r', so files with CRLF endings parse the same. Empty
// lines and '#' lines are skipped. A later expect line replaces an earlier one. Every other line
// is split on whitespace, and each token becomes one byte read as base 16, so "ff 0a" gives 0xFF
// then 0x0A. A token that is not hex makes std::stoi throw. A file that cannot be opened yields an
// empty Replay.
Replay Parse(const std::filesystem::path& path)
{
    Replay replay;
    replay.name = path.filename().string();
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("expect: ", 0) == 0) {
            // 8 is the length of "expect: ", so only the value is kept.
            replay.expect = line.substr(8);
            continue;
        }
        std::istringstream hex(line);
        std::string byte;
        while (hex >> byte)
            replay.bytes.push_back(static_cast<char>(std::stoi(byte, nullptr, 16)));
    }
    return replay;
}
}

TEST(ZelImageReplay, InputsThatBreakReadersGiveTheirExpectedResult)
{
    const std::filesystem::path folder = ZEL_IMAGE_REPLAY_DIR;
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << "the replay folder " << folder << " is missing";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".hex")
            files.push_back(entry.path());
    // directory_iterator's order is unspecified; sorting runs the inputs in the same order on
    // every platform.
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << "the replay folder " << folder << " holds no inputs";

    for (const std::filesystem::path& path : files) {
        const Replay replay = Parse(path);
        SCOPED_TRACE(replay.name);
        // "png-chunk.hex" gives "png". A name with no '-' makes find return npos, so the whole
        // name becomes the key and the policy lookup below fails.
        const std::string extension = replay.name.substr(0, replay.name.find('-'));
        zelImagePolicy* const* ppPolicy = zelImage::GetPolicyMap().Find(extension.c_str());
        ASSERT_NE(ppPolicy, nullptr) << "no policy for " << extension;
        ASSERT_FALSE(replay.expect.empty()) << "no expect line";

        // The probe is made before the read so that every allocation the reader makes is counted.
        AllocatorProbe probe;
        zelImage image;
        bool bResult = false;
        {
            // The capture is scoped to the read alone, so reader warnings are swallowed while the
            // test's own failure messages still show.
            CapturedOutput quiet;
            bResult = ReadInto(**ppPolicy, image, replay.bytes, replay.name.c_str());
        }
        // This holds for refused inputs too. No single request may pass the image cap.
        EXPECT_LE(probe.m_qwLargest, zelImage::kMaxBufferBytes);
        if (replay.expect == "false") {
            EXPECT_FALSE(bResult);
        } else {
            ASSERT_TRUE(bResult);
            EXPECT_EQ(std::to_string(image.Width()) + "x" + std::to_string(image.Height()), replay.expect);
            // A whole image must own exactly the bytes its description needs.
            EXPECT_EQ(image.m_pixels.m_qwSize, image.DataSize());
        }
    }
}
