// The TGA reader against Pillow's decode of Pillow's files, and the writer's files read by
// Pillow and ImageMagick. The oracles are Linux programs: these tests are left out of the
// Windows run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileTree.h"
#include "image/ImageTestKit.h"
#include "reduda/image/imageFormats/imagePolicyTGA.h"

using namespace imagekit;

namespace
{
// Reads the bytes with the TGA policy and returns mip level 0. EXPECT_TRUE is used rather than
// ASSERT_TRUE because gtest's fatal assertions can only sit in functions returning void. A failed
// read is therefore recorded, and the level of the unread image is still returned for the caller's
// comparison.
Rgba ReadThroughPolicy(const std::string& bytes)
{
    zelImage image;
    EXPECT_TRUE(ReadInto(g_imagePolicyTGA, image, bytes));
    return LevelOf(image, 0);
}

// The picture as the writer's RGB8 image holds it: three bytes a pixel.
void FillRgb8(zelImage& image, const Rgba& picture)
{
    // Only the sides and format are set before allocating, so the RGB8 buffer gets three bytes a
    // pixel. If allocation fails, ASSERT_TRUE returns from this void helper.
    image.m_dwWidth = picture.m_dwWidth;
    image.m_dwHeight = picture.m_dwHeight;
    image.m_eFormat = PIXFMT_RGB8;
    ASSERT_TRUE(image.AllocatePixels());
    uint8_t* pOut = image.m_pixels.Bytes();
    // Drops the fourth byte of each source pixel. For example, pixel 2's bytes 8, 9 and 10 land at
    // output bytes 6, 7 and 8.
    for (size_t i = 0; i < picture.m_bytes.size() / 4; ++i)
        for (size_t c = 0; c < 3; ++c)
            pOut[i * 3 + c] = picture.m_bytes[i * 4 + c];
}
}

// Sixteen files, from 4 modes × raw or run-length × 2 orientations. Each is read by the policy and
// compared with Pillow's own decode of the same file.
TEST(ZelImagePolicyTGAOracle, ReadsPillowsFilesOfEveryTypeAndOrientationAsPillowDecodesThem)
{
    FileTree tree;
    const std::string folder = FileTree::ToUtf8(tree.Native());
    ASSERT_EQ(PillowWritePng(folder, "source.png", MakeNoise(13, 7, 5)), "");
    static const char* const kScript = R"(from PIL import Image
src = Image.open("source.png")
modes = {"P": src.convert("RGB").convert("P"), "RGB": src.convert("RGB"), "L": src.convert("L"), "RGBA": src}
for mode, im in modes.items():
    for rle in (False, True):
        for orientation in (-1, 1):
            name = "%s-%s-%d.tga" % (mode, "rle" if rle else "raw", orientation)
            if rle:
                im.save(name, compression="tga_rle", orientation=orientation)
            else:
                im.save(name, orientation=orientation)
)";
    ASSERT_EQ(RunPython(folder, kScript, {}), "");
    struct Case
    {
        const char* m_pszMode;
        int m_iType;
    };
    // Expected header image types are colour-mapped 1, truecolour 2 (with or without alpha) and
    // greyscale 3. Run-length adds 8, so "L-rle-1.tga" must say 11.
    const Case cases[] = {{"P", 1}, {"RGB", 2}, {"L", 3}, {"RGBA", 2}};
    for (const Case& c : cases) {
        for (bool bRle : {false, true}) {
            for (int orientation : {-1, 1}) {
                // Must rebuild the script's "%s-%s-%d.tga" name exactly, or tree.Read finds no
                // file.
                const std::string name = std::string(c.m_pszMode) + (bRle ? "-rle-" : "-raw-") +
                                         std::to_string(orientation) + ".tga";
                SCOPED_TRACE(name);
                const std::string bytes = tree.Read(name);
                ASSERT_GE(bytes.size(), 18u);
                // Pillow wrote what the case is about.
                EXPECT_EQ(bytes[2], c.m_iType + (bRle ? 8 : 0));
                // Descriptor bit 0x20 marks a top-left origin. It must be set exactly for the
                // files saved with orientation 1, so both row orders get tested.
                EXPECT_EQ((bytes[17] & 0x20) != 0, orientation == 1);
                std::string reason;
                const Rgba expected = PillowDecode(folder, name, reason);
                ASSERT_EQ(reason, "");
                EXPECT_EQ(ReadThroughPolicy(bytes), expected);
            }
        }
    }
}

TEST(ZelImagePolicyTGAOracle, ImageMagicksFilesAreStoredTopRowFirstUnderABottomLeftDescriptor)
{
    // Why ImageMagick's TGAs are no reference: it writes the top row first while its
    // descriptor says the bottom row comes first, so Pillow (and this reader) show them
    // upside down.
    FileTree tree;
    const std::string folder = FileTree::ToUtf8(tree.Native());
    const Rgba source = Opaque(MakeNoise(5, 4, 9));
    ASSERT_EQ(PillowWritePng(folder, "source.png", source), "");
    // Writes an uncompressed TGA. The folder is single-quoted for the shell.
    ASSERT_EQ(RunCommand("cd '" + folder + "' && /usr/bin/convert source.png -compress None im.tga"), "");
    const std::string bytes = tree.Read("im.tga");
    ASSERT_GE(bytes.size(), 18u);
    // Neither origin bit is set, so the descriptor claims bottom-left: bottom row first, left to
    // right.
    EXPECT_EQ(bytes[17] & 0x30, 0);
    std::string reason;
    const Rgba pillow = PillowDecode(folder, "im.tga", reason);
    ASSERT_EQ(reason, "");
    zelImage image;
    FillImage(image, source);
    // The source flipped upside down matching Pillow's decode shows that the rows were stored top
    // row first.
    image.FlipVertical();
    EXPECT_EQ(pillow, LevelOf(image, 0));
    // The reader agrees with Pillow, so it follows the descriptor rather than guessing the row
    // order.
    EXPECT_EQ(ReadThroughPolicy(bytes), pillow);
}

TEST(ZelImagePolicyTGAOracle, WrittenFilesReadBackInPillowAndImageMagick)
{
    FileTree tree;
    const std::string folder = FileTree::ToUtf8(tree.Native());
    struct Case
    {
        const char* m_pszName;
        Rgba m_picture;
        bool m_bRgb;
    };
    // The 1 × 1 case has alpha 40, so a partly transparent pixel must survive both readers.
    const Case cases[] = {
        {"rgba.tga", MakeGradient(7, 5, true), false},
        {"rgb.tga", Opaque(MakeNoise(9, 3, 4)), true},
        {"one.tga", [] { Rgba p(1, 1); p.m_bytes = {10, 20, 30, 40}; return p; }(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszName);
        zelImage image;
        // Only the opaque picture goes through the RGB8 path. Dropping its alpha loses nothing,
        // and the decoded RGBA still equals m_picture.
        if (c.m_bRgb)
            FillRgb8(image, c.m_picture);
        else
            FillImage(image, c.m_picture);
        tree.Write(c.m_pszName, WriteToBytes(g_imagePolicyTGA, image));
        std::string reason;
        EXPECT_EQ(PillowDecode(folder, c.m_pszName, reason), c.m_picture);
        EXPECT_EQ(reason, "");

        // The raw dump is named after the case, so cases never read each other's output.
        const std::string raw = std::string(c.m_pszName) + ".im.rgba";
        // -auto-orient applies the file's orientation. "-depth 8 rgba:" dumps raw 8-bit RGBA bytes
        // with no header, which must equal the picture byte for byte.
        ASSERT_EQ(RunCommand("cd '" + folder + "' && /usr/bin/convert " + c.m_pszName +
                             " -auto-orient -depth 8 rgba:" + raw),
                  "");
        const std::string magick = tree.Read(raw);
        EXPECT_EQ(magick, std::string(c.m_picture.m_bytes.begin(), c.m_picture.m_bytes.end()));
    }
}
