// The BMP reader against Pillow's decode, on files that Pillow and ImageMagick wrote and
// on the builder's files that no tool writes. The oracles are Linux programs: these tests
// are left out of the Windows run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileTree.h"
#include "image/ImageTestKit.h"
#include "reduda/image/image.h"

using namespace imagekit;

namespace
{
// Loads the file through the image class (the "bmp" policy from the policy map).
Rgba LoadThroughEngine(const FileTree& tree, const std::string& name)
{
    zelImage image;
    EXPECT_TRUE(image.LoadFromPlatformFile(tree.Path(name).c_str())) << name;
    EXPECT_EQ(image.m_eFormat, PIXFMT_RGBA8);
    return LevelOf(image, 0);
}

std::string Native(const FileTree& tree)
{
    return FileTree::ToUtf8(tree.Native());
}
}

TEST(ZelBmpOracle, ReadsToolWrittenFilesAsPillowDecodesThem)
{
    FileTree tree;
    const std::string folder = Native(tree);
    // Many colours: ImageMagick keeps 24 bits; the palette types quantise to 256 or 16.
    const Rgba opaque = MakeNoise(13, 7, 21, true);
    const Rgba withAlpha = MakeGradient(11, 6, true);
    ASSERT_EQ(PillowWritePng(folder, "opaque.png", opaque), "");
    ASSERT_EQ(PillowWritePng(folder, "alpha.png", withAlpha), "");

    static const char* const kPillowWrites = R"(from PIL import Image
Image.open("opaque.png").convert("RGB").save("pil24.bmp")
Image.open("opaque.png").convert("P").save("pil8.bmp")
Image.open("alpha.png").save("pil32.bmp")
)";
    ASSERT_EQ(RunPython(folder, kPillowWrites, {}), "");
    const std::string convert = "cd '" + folder + "' && /usr/bin/convert opaque.png ";
    ASSERT_EQ(RunCommand(convert + "-type TrueColor BMP3:im3.bmp"), "");
    ASSERT_EQ(RunCommand(convert + "-type TrueColor im124.bmp"), "");
    ASSERT_EQ(RunCommand(convert + "-type Palette -compress None BMP3:im8.bmp"), "");
    ASSERT_EQ(RunCommand(convert + "-colors 16 -type Palette -compress None BMP3:im4.bmp"), "");
    ASSERT_EQ(RunCommand(convert + "-colors 16 -type Palette -compress None im4v5.bmp"), "");

    struct Case {
        const char* file;
        uint16_t bits;
        uint32_t infoSize;
    };
    const Case cases[] = {
        {"pil24.bmp", 24, 40}, {"pil8.bmp", 8, 40},  {"pil32.bmp", 32, 40}, {"im3.bmp", 24, 40},
        {"im124.bmp", 24, 124}, {"im8.bmp", 8, 40}, {"im4.bmp", 4, 40},    {"im4v5.bmp", 4, 124},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = tree.Read(c.file);
        ASSERT_GE(bytes.size(), 54u);
        // The tool wrote what the case is about.
        EXPECT_EQ(static_cast<uint8_t>(bytes[28]) | (static_cast<uint8_t>(bytes[29]) << 8), c.bits);
        EXPECT_EQ(static_cast<uint8_t>(bytes[14]), c.infoSize);
        std::string reason;
        Rgba expected = PillowDecode(folder, c.file, reason);
        ASSERT_EQ(reason, "");
        if (c.bits == 32) {
            // Pillow drops the fourth byte of an uncompressed 32-bit file; it is alpha here.
            for (size_t i = 3; i < expected.m_bytes.size(); i += 4)
                expected.m_bytes[i] = withAlpha.m_bytes[i];
        }
        EXPECT_EQ(LoadThroughEngine(tree, c.file), expected);
    }
}

TEST(ZelBmpOracle, ReadsBuilderFilesAsPillowDecodesThem)
{
    FileTree tree;
    const std::string folder = Native(tree);
    const Rgba noise = MakeNoise(9, 5, 77, true);
    struct Case {
        std::string file;
        BmpSpec spec;
    };
    std::vector<Case> cases;
    {
        BmpSpec spec;
        spec.m_iWidth = 9;
        spec.m_iHeight = 5;
        spec.m_wBits = 16;
        spec.m_rows = BmpRowsFromRgba(noise, 16);
        cases.push_back({"b16.bmp", spec});
        spec.m_iHeight = -5;
        cases.push_back({"b16td.bmp", spec});
        spec.m_wBits = 24;
        spec.m_rows = BmpRowsFromRgba(noise, 24);
        cases.push_back({"b24td.bmp", spec});
    }
    for (int32_t w : {1, 3, 5, 9}) {
        for (int32_t h : {4, -4}) {
            BmpSpec spec;
            spec.m_wBits = 4;
            spec.m_iWidth = w;
            spec.m_iHeight = h;
            for (uint32_t i = 0; i < 16; ++i)
                spec.m_palette.push_back((i * 16) << 16 | (255 - i * 16) << 8 | (i * 9));
            std::vector<uint8_t> indices(static_cast<size_t>(w) * 4);
            for (size_t i = 0; i < indices.size(); ++i)
                indices[i] = static_cast<uint8_t>((i * 5 + 3) % 16);
            spec.m_rows = BmpRowsFromIndices(indices, static_cast<uint32_t>(w), 4, 4);
            cases.push_back({"b4_" + std::to_string(w) + (h < 0 ? "td" : "") + ".bmp", spec});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        tree.Write(c.file, BuildBmp(c.spec));
        std::string reason;
        Rgba expected = PillowDecode(folder, c.file, reason);
        ASSERT_EQ(reason, "");
        Rgba ours = LoadThroughEngine(tree, c.file);
        if (c.spec.m_wBits == 16) {
            // Pillow scales five bits to 0-255; the engine shifts them up by three.
            for (size_t i = 0; i < expected.m_bytes.size(); ++i)
                if (i % 4 != 3)
                    expected.m_bytes[i] = static_cast<uint8_t>(((expected.m_bytes[i] * 31 + 127) / 255) << 3);
        }
        EXPECT_EQ(ours, expected);
    }
}
