// The PCX reader against Pillow's decode of files Pillow and ImageMagick wrote, and the
// writer's files read by Pillow and ImageMagick. The oracles are Linux programs: these
// tests are left out of the Windows run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileTree.h"
#include "image/ImageTestKit.h"
#include "reduda/image/imageFormats/imagePolicyPCX.h"

using namespace imagekit;

namespace
{
struct Decoded
{
    bool m_bResult = false;
    Rgba m_picture;
    std::string m_output;
};
// Runs one read through the PCX policy under the name "oracle.pcx", which is why the refusal
// warning checked further down names that file. The CapturedOutput is made before the read so that
// any warning printed during it is caught.
Decoded ReadThroughPolicy(const std::string& bytes)
{
    Decoded decoded;
    zelImage image;
    CapturedOutput output;
    decoded.m_bResult = ReadInto(g_imagePolicyPCX, image, bytes, "oracle.pcx");
    decoded.m_output = output.Take();
    // The picture is copied only after a successful read, so on a refusal m_picture stays
    // default-constructed and only the flag and the warning are compared.
    if (decoded.m_bResult)
        decoded.m_picture = LevelOf(image, 0);
    return decoded;
}
}

TEST(ZelImagePolicyPCXOracle, ReadsToolWrittenFilesAsPillowDecodesThem)
{
    FileTree tree;
    const std::string folder = FileTree::ToUtf8(tree.Native());
    for (const char* size : {"13x7", "12x5"}) {
        // size[1] is '3' for "13x7" and '2' for "12x5", giving 13 x 7 or 12 x 5. The width 13
        // makes every scan line an odd number of bytes long.
        const uint32_t w = size[1] == '3' ? 13 : 12, h = size[1] == '3' ? 7 : 5;
        ASSERT_EQ(PillowWritePng(folder, std::string("src") + size + ".png", MakeNoise(w, h, w, false)), "");
    }
    // Each source PNG is saved by Pillow in four modes: P (palette), L (grey), RGB and 1 (one
    // bit). The one-bit files are not in the case table below; they only check the refusal at the
    // end of the test.
    static const char* const kPillowWrites = R"(from PIL import Image
for size in ("13x7", "12x5"):
    src = Image.open("src%s.png" % size)
    src.convert("RGB").convert("P").save("pilP%s.pcx" % size)
    src.convert("L").save("pilL%s.pcx" % size)
    src.convert("RGB").save("pilRGB%s.pcx" % size)
    src.convert("1").save("pil1%s.pcx" % size)
)";
    ASSERT_EQ(RunPython(folder, kPillowWrites, {}), "");
    for (const char* size : {"13x7", "12x5"}) {
        const std::string src = std::string("src") + size + ".png";
        // Every ImageMagick command runs inside the test folder and reads the same source PNG that
        // Pillow converted, so both tools start from identical pixels.
        const std::string convert = "cd '" + folder + "' && /usr/bin/convert " + src + " ";
        ASSERT_EQ(RunCommand(convert + "-type Palette imP" + size + ".pcx"), "");
        ASSERT_EQ(RunCommand(convert + "-alpha off -type TrueColor imRGB" + size + ".pcx"), "");
        ASSERT_EQ(RunCommand(convert + "-type TrueColorAlpha imRGBA" + size + ".pcx"), "");
    }
    struct Case
    {
        const char* m_pszPrefix;
        int m_iPlanes;
    };
    // m_iPlanes is the planes byte at offset 65 that the tool must have written: 1 for palette and
    // grey, 3 for RGB and 4 for RGB with alpha.
    const Case cases[] = {{"pilP", 1}, {"pilL", 1}, {"pilRGB", 3}, {"imP", 1}, {"imRGB", 3}, {"imRGBA", 4}};
    for (const Case& c : cases) {
        for (const char* size : {"13x7", "12x5"}) {
            const std::string name = std::string(c.m_pszPrefix) + size + ".pcx";
            SCOPED_TRACE(name);
            const std::string bytes = tree.Read(name);
            ASSERT_GE(bytes.size(), 128u);
            // The tool wrote what the case is about.
            EXPECT_EQ(bytes[65], c.m_iPlanes);
            EXPECT_EQ(bytes[3], 8);
            if (c.m_pszPrefix[0] == 'i') {
                // ImageMagick's lines are as long as the width, odd or not.
                const int width = size[1] == '3' ? 13 : 12;
                // Bytes per line is the little-endian word at offsets 66 and 67, so for "13x7" it
                // must be 13 (0x0D, 0x00), with no rounding up to an even count.
                EXPECT_EQ(static_cast<uint8_t>(bytes[66]) | (static_cast<uint8_t>(bytes[67]) << 8), width);
            }
            // Pillow does not read 4 planes: those files are compared with Pillow's decode
            // of their source, opaque (the fourth plane gives no channel).
            std::string reason;
            const std::string reference = c.m_iPlanes == 4 ? std::string("src") + size + ".png" : name;
            Rgba expected = PillowDecode(folder, reference, reason);
            ASSERT_EQ(reason, "");
            // The reader fills alpha with 255 and ignores a fourth plane, so the source's alpha is
            // replaced by 255 before comparing.
            if (c.m_iPlanes == 4)
                expected = Opaque(expected);
            const Decoded decoded = ReadThroughPolicy(bytes);
            // The captured warning is streamed into the failure message, so a refused file shows
            // its cause.
            ASSERT_TRUE(decoded.m_bResult) << decoded.m_output;
            EXPECT_EQ(decoded.m_output, "");
            EXPECT_EQ(decoded.m_picture, expected);
        }
    }
    // Pillow's 1-bit files are refused.
    for (const char* size : {"13x7", "12x5"}) {
        // Each Pillow one-bit file has 1 bit per pixel in 1 plane, a combination the reader
        // refuses, and the warning gives both numbers.
        const Decoded decoded = ReadThroughPolicy(tree.Read(std::string("pil1") + size + ".pcx"));
        EXPECT_FALSE(decoded.m_bResult);
        EXPECT_EQ(decoded.m_output,
                  Warned("zelImagePolicyPCX::Read: 1 bits a pixel in 1 planes is not supported (file=oracle.pcx)\n"));
    }
}

TEST(ZelImagePolicyPCXOracle, WrittenFilesReadBackInPillowAndImageMagick)
{
    FileTree tree;
    const std::string folder = FileTree::ToUtf8(tree.Native());
    struct Case
    {
        const char* m_pszName;
        Rgba m_picture;
    };
    // Runs of every length in the gradient's flat stretches; odd and even widths.
    const Case cases[] = {
        {"noise.pcx", MakeNoise(9, 4, 3)},
        {"gradient.pcx", MakeGradient(130, 3, true)},
        {"tiles.pcx", MakeRgb565Tiles(16, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszName);
        zelImage image;
        FillImage(image, c.m_picture);
        // The written bytes go to disk so that Pillow and ImageMagick can open them by name from
        // the folder.
        tree.Write(c.m_pszName, WriteToBytes(g_imagePolicyPCX, image));
        // The writer stores no alpha, so both tools must decode the same pixels with alpha set to
        // 255.
        const Rgba expected = Opaque(c.m_picture);
        std::string reason;
        EXPECT_EQ(PillowDecode(folder, c.m_pszName, reason), expected);
        EXPECT_EQ(reason, "");
        const std::string raw = std::string(c.m_pszName) + ".im.rgba";
        // "-alpha set -depth 8 rgba:" gives raw rows of four bytes a pixel with no header, the
        // same layout as Rgba::m_bytes, so the two can be compared byte for byte.
        ASSERT_EQ(RunCommand("cd '" + folder + "' && /usr/bin/convert " + c.m_pszName + " -alpha set -depth 8 rgba:" + raw), "");
        EXPECT_EQ(tree.Read(raw), std::string(expected.m_bytes.begin(), expected.m_bytes.end()));
    }
}
