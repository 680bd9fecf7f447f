// The TIM reader against ImageMagick, the only reader at hand (nothing writes TIM, so the
// files come from the builder). ImageMagick scales 5-bit channels to 255 where this reader
// gives 248 and ignores bit 15, so pictures are compared by the top five bits of red,
// green and blue. A Linux program: left out of the Windows run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileTree.h"
#include "image/ImageTestKit.h"
#include "image/TimBuilder.h"
#include "reduda/image/imageFormats/imagePolicyTIM.h"

using namespace imagekit;
using namespace timkit;

namespace
{
// Red, green and blue cut to their top five bits; alpha left out.
std::vector<uint8_t> TopBits(const std::string& rgba)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < rgba.size(); ++i)
        if (i % 4 != 3)
            out.push_back(static_cast<uint8_t>(rgba[i] & 0xF8));
    return out;
}

TimPicture Picture(uint8_t mode, uint16_t words, uint16_t rows, uint32_t seed)
{
    TimPicture picture;
    picture.m_byFlags = mode;
    picture.m_wWords = words;
    picture.m_wRows = rows;
    if (mode <= 1) {
        picture.m_byFlags |= 0x08;
        // Two rows that together hold no more colours than the mode indexes (ImageMagick
        // takes the whole CLUT as one palette and refuses more); indices stay in row 0.
        picture.m_wClutWidth = mode == 0 ? 8 : 128;
        picture.m_wClutHeight = 2;
        for (uint32_t i = 0; i < 2u * picture.m_wClutWidth; ++i)
            picture.m_clut.push_back(Colour15(i * 7 + seed, i * 3 + 1, 31 - i % 32, i % 5 == 0));
    }
    for (uint32_t i = 0; i < uint32_t{words} * rows; ++i)
        picture.m_words.push_back(static_cast<uint16_t>((i * 40503u + seed * 977u) &
                                                        (mode == 0 ? 0x7777 : mode == 1 ? 0x7F7F : 0xFFFF)));
    return picture;
}
}

TEST(ZelImagePolicyTIMOracle, PicturesReadAsImageMagickShowsThem)
{
    FileTree tree;
    const std::string folder = FileTree::ToUtf8(tree.Native());
    struct Case
    {
        const char* m_pszName;
        std::vector<TimPicture> m_pictures;
    };
    const Case cases[] = {
        {"mode0.tim", {Picture(0, 3, 5, 1)}},
        {"mode1.tim", {Picture(1, 4, 3, 2)}},
        {"mode2.tim", {Picture(2, 7, 4, 3)}},
        {"mode3.tim", {Picture(3, 6, 3, 4)}},
        {"two.tim", {Picture(2, 8, 3, 5), Picture(2, 8, 2, 6)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszName);
        const std::string file = BuildTim(c.m_pictures);
        tree.Write(c.m_pszName, file);
        zelImage image;
        ASSERT_TRUE(ReadInto(g_imagePolicyTIM, image, file));
        const std::string raw = std::string(c.m_pszName) + ".rgba";
        ASSERT_EQ(RunCommand("cd '" + folder + "' && /usr/bin/convert " + c.m_pszName +
                             " -alpha set -background none -append -depth 8 rgba:" + raw),
                  "");
        const std::string magick = tree.Read(raw);
        const Rgba ours = LevelOf(image, 0);
        ASSERT_EQ(magick.size(), ours.m_bytes.size());
        EXPECT_EQ(TopBits(std::string(ours.m_bytes.begin(), ours.m_bytes.end())), TopBits(magick));
    }
}
