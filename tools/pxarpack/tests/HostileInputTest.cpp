// Damaged images and offsets files: the loaders warn, each image gets the entry the rules
// give it, and the archive stays whole.
#include <gtest/gtest.h>

#include <map>

#include "PxarTestKit.h"

using namespace pxartest;

namespace
{
// Bytes of one level: sides round up to whole 4 x 4 blocks, 8 bytes each for format 14 and 16
// otherwise; a 10 x 6 level is 3 x 2 = 6 blocks. The uint64_t on the first factor makes the
// product 64-bit.
uint64_t LevelBytes(uint16_t wFormat, uint32_t w, uint32_t h)
{
    const uint64_t blocks = uint64_t{(w + 3) / 4} * ((h + 3) / 4);
    return wFormat == 14 ? blocks * 8 : blocks * 16;
}
}

// Whatever the damage, every entry must have one of the two block formats and sides that are
// multiples of 4. Its data size must equal the sum over its levels, each side halved per level but
// never below 1. A 0 x 0 entry therefore counts as one 8-byte block.
TEST(HostileInput, DamagedTreeGivesWarningsAndAWholeArchive)
{
    ScanTree tree;
    const size_t images = FillHostileTree(tree);
    const std::string printed = BuildAndCapture(tree.Path(), tree.Path() + "/out.pxar");
    const ReadArchive archive = ReadArchiveFile(tree.Native("out.pxar"));
    ExpectDataBackToBack(archive);
    ASSERT_EQ(archive.m_entries.size(), images);

    std::map<std::string, const ReadEntry*> byName;
    for (const ReadEntry& e : archive.m_entries) {
        SCOPED_TRACE(e.m_name);
        byName[e.m_name] = &e;
        ASSERT_TRUE(e.m_wFormat == 14 || e.m_wFormat == 16);
        uint64_t qwSize = 0;
        for (uint32_t level = 0; level < e.m_wMipCount; ++level)
            qwSize += LevelBytes(e.m_wFormat, std::max(e.m_wWidth >> level, 1), std::max(e.m_wHeight >> level, 1));
        EXPECT_EQ(e.m_dwDataSize, qwSize);
        EXPECT_EQ(e.m_wWidth % 4, 0);
        EXPECT_EQ(e.m_wHeight % 4, 0);
    }

    // Cut inside its data: the size from the header, the rows decoded before the cut.
    const ReadEntry& cut = *byName.at("sprites\\cut_in_data.png");
    // The 24 x 20 size comes from the header, and the cut leaves a height strictly between 0 and
    // 20.
    EXPECT_EQ(cut.m_wSourceWidth, 24);
    EXPECT_EQ(cut.m_wSourceHeight, 20);
    EXPECT_EQ(cut.m_wWidth, 24);
    EXPECT_GT(cut.m_wHeight, 0);
    EXPECT_LT(cut.m_wHeight, 20);
    EXPECT_NE(printed.find("!!! zelImagePolicyPNG::Read: Failed to decode image"), std::string::npos);

    struct Case
    {
        const char* m_pszName;
        uint16_t m_wSourceWidth, m_wSourceHeight;
    };
    // Each of these ends as 0 x 0 with one 8-byte block. The source size shows what was read
    // before the failure, and it is 0 x 0 for the last two.
    const Case empties[] = {
        {"sprites\\bad_crc.png", 24, 20},
        {"sprites\\huge_buffer.png", 32768, 32768},
        {"sprites\\huge_side.png", 0, 0},
        {"graphics\\prefix_000.png", 0, 0},
    };
    for (const Case& c : empties) {
        SCOPED_TRACE(c.m_pszName);
        const ReadEntry& e = *byName.at(c.m_pszName);
        EXPECT_EQ(e.m_wWidth, 0);
        EXPECT_EQ(e.m_wHeight, 0);
        EXPECT_EQ(e.m_dwDataSize, 8u);
        EXPECT_EQ(e.m_wSourceWidth, c.m_wSourceWidth);
        EXPECT_EQ(e.m_wSourceHeight, c.m_wSourceHeight);
    }
    // A checksum that fails at the decoding leaves the size and no visible pixel.
    EXPECT_NE(printed.find("!!! sprites\\bad_crc.png has no visible pixels; stored as 0 x 0\n"), std::string::npos);
    EXPECT_NE(printed.find("!!! zelImage::AllocatePixels: 32768 x 32768 with 1 levels is too large"), std::string::npos);

    // None of the seven offsets files yields an offset, and every image still loads 24 pixels
    // wide. Files 0 to 3 and 6 print the malformed warning; 4 and 5 give zeros with no warning.
    for (int i = 0; i < 7; ++i) {
        const std::string name = "sprites\\offsets_" + std::to_string(i) + ".png";
        SCOPED_TRACE(name);
        const ReadEntry& e = *byName.at(name);
        EXPECT_EQ(e.m_sOffsetX, 0);
        EXPECT_EQ(e.m_sOffsetY, 0);
        EXPECT_EQ(e.m_wSourceWidth, 24);
    }
    for (const char* malformed : {"offsets_0", "offsets_1", "offsets_2", "offsets_3", "offsets_6"})
        EXPECT_NE(printed.find(std::string("!!! sprites\\") + malformed + ".png has a malformed offsets file"),
                  std::string::npos)
            << malformed;
    for (const char* silent : {"offsets_4", "offsets_5"})
        EXPECT_EQ(printed.find(std::string("!!! sprites\\") + silent + ".png has a malformed"), std::string::npos)
            << silent;
}
