// The PNG policy: reads against Pillow on files Pillow and ImageMagick wrote, writes that
// pngcheck and Pillow read, its refusals and the library's codes, and the damaged-input sweep;
// and loads of PNG, JPEG and DDS files through the image class, by their extension.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include <spng.h>

#include "image/CodecTestSupport.h"
#include "image/PngBuilder.h"
#include "reduda/image/imageFormats/imagePolicyDDS.h"
#include "reduda/image/imageFormats/imagePolicyJPG.h"
#include "reduda/image/imageFormats/imagePolicyPNG.h"

using imagekit::Rgba;

namespace
{

// Every colour type and bit depth the reader meets, from the tools that write them. The
// picture is 16 x 9 so that every palette index up to 255 appears (index 255 at (15, 0)).
// Pillow's conversion of 16-bit grey to RGBA clips instead of taking the high byte, so for
// the 16-bit files the script writes the expected pixels itself (".expect"): the high bytes.
const char* const kPngFixtures = R"(import subprocess, sys
from PIL import Image
W, H = 16, 9
def v(x, y, k):
    return (x * 37 + y * 11 + k * 53) % 256
rgba = Image.new("RGBA", (W, H))
rgba.putdata([(v(x, y, 0), v(x, y, 1), v(x, y, 2), v(x, y, 3)) for y in range(H) for x in range(W)])
rgb = rgba.convert("RGB")
grey = rgb.convert("L")
rgba.save("rgba8.png")
rgb.save("rgb8.png")
grey.save("grey8.png")
rgba.convert("LA").save("greyalpha8.png")
rgb.save("rgb_key.png", transparency=rgb.getpixel((3, 2)))
grey.save("grey_key.png", transparency=grey.getpixel((5, 4)))
grey.point(lambda g: 255 if g >= 128 else 0).convert("1").save("grey1.png")
pal = Image.new("P", (W, H))
pal.putpalette([c for i in range(256) for c in ((i * 3) % 256, (i * 5) % 256, (i * 7) % 256)])
pal.putdata([(x * 17 + y * 3) % 256 for y in range(H) for x in range(W)])
pal.save("palette.png")
pal.save("palette_trns.png", transparency=255)
pal.save("palette_alphas.png", transparency=bytes((i * 9) % 256 for i in range(256)))
g16 = Image.new("I;16", (W, H))
g16.putdata([(x * 4099 + y * 257) % 65536 for y in range(H) for x in range(W)])
g16.save("grey16.png")
with open("grey16.png.expect", "wb") as f:
    for y in range(H):
        for x in range(W):
            g = ((x * 4099 + y * 257) % 65536) >> 8
            f.write(bytes((g, g, g, 255)))
im = "/usr/bin/convert"
subprocess.run([im, "grey8.png", "-colorspace", "gray", "-depth", "2", "-define", "png:bit-depth=2", "grey2.png"], check=True)
subprocess.run([im, "grey8.png", "-colorspace", "gray", "-depth", "4", "-define", "png:bit-depth=4", "grey4.png"], check=True)
with open("rgba16.raw", "wb") as raw, open("rgba16.png.expect", "wb") as expect:
    for y in range(H):
        for x in range(W):
            for k in range(4):
                s = (x * 4099 + y * 257 * (k + 1) + k * 9000) % 65536
                raw.write(bytes((s >> 8, s & 0xFF)))
                expect.write(bytes((s >> 8,)))
subprocess.run([im, "-size", "%dx%d" % (W, H), "-depth", "16", "-endian", "MSB", "rgba:rgba16.raw", "-define", "png:color-type=6", "rgba16.png"], check=True)
subprocess.run([im, "rgba8.png", "-interlace", "PNG", "-define", "png:color-type=6", "adam7.png"], check=True)
)";

// Returns 0 past the end, so header checks on a short file fail as assertions instead of reading
// out of range. Offsets 24, 25 and 28 are the IHDR bit depth, colour type and interlace fields,
// after the 8-byte signature and the chunk's length and type.
uint8_t Byte(const std::string& bytes, size_t offset)
{
    return offset < bytes.size() ? static_cast<uint8_t>(bytes[offset]) : 0;
}

// A PNG of the picture as this policy writes it (the tests that need no oracle run on every
// platform).
std::string EncodedPng(const FileTree& tree, const Rgba& picture)
{
    // Writes the picture through the PNG policy into the tree's folder as encoded.png and returns
    // the bytes written.
    zelImage image;
    imagekit::FillImage(image, picture);
    return codectest::WriteThrough(g_imagePolicyPNG, image, codectest::FolderOf(tree), "encoded.png");
}

// The file with another width in its header, the header's CRC made to match.
std::string WithWidth(std::string file, uint32_t dwWidth)
{
    // The IHDR width is big-endian at bytes 16 to 19. The CRC covers bytes 12 to 28 (4 type bytes
    // and 13 data bytes) and is stored at 29 to 32. This relies on IHDR being the first chunk, as
    // PNG requires.
    for (int i = 0; i < 4; ++i)
        file[16 + i] = static_cast<char>(dwWidth >> (24 - 8 * i));
    const uint32_t crc = pngkit::Crc32(file.substr(12, 17));  // type and data of IHDR
    for (int i = 0; i < 4; ++i)
        file[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    return file;
}

bool MatchesLibraryCode(const std::string& printed, const std::string& messageStart)
{
    // The message with libspng's code, a non-zero decimal number (-1 for input that ends early).
    return std::regex_search(printed, std::regex(messageStart + R"( \((-?[1-9][0-9]*)\)\n)"));
}

}  // namespace

TEST(ZelImagePolicyPNGOracle, ReadsEveryColourTypeAndDepthAsPillowDecodesThem)
{
    FileTree tree;
    const std::string folder = codectest::FolderOf(tree);
    // The script writes every fixture and every .expect file. An empty result means it ran to the
    // end.
    const std::string reason = imagekit::RunPython(folder, kPngFixtures, {});
    ASSERT_TRUE(reason.empty()) << "the fixture script (Pillow, ImageMagick) failed: " << reason;

    struct Case
    {
        const char* m_pszFile;
        uint8_t m_bitDepth;   // the IHDR fields the tool wrote, checked so that each case
        uint8_t m_colourType; // tests what it names
        uint8_t m_interlace;
    };
    const Case cases[] = {
        {"rgba8.png", 8, 6, 0},         {"rgb8.png", 8, 2, 0},         {"grey8.png", 8, 0, 0},
        {"greyalpha8.png", 8, 4, 0},    {"rgb_key.png", 8, 2, 0},      {"grey_key.png", 8, 0, 0},
        {"grey1.png", 1, 0, 0},         {"grey2.png", 2, 0, 0},        {"grey4.png", 4, 0, 0},
        {"grey16.png", 16, 0, 0},       {"palette.png", 8, 3, 0},      {"palette_trns.png", 8, 3, 0},
        {"palette_alphas.png", 8, 3, 0}, {"rgba16.png", 16, 6, 0},     {"adam7.png", 8, 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszFile);
        const std::string file = imagekit::ReadFileBytes(folder + "/" + c.m_pszFile);
        // Checks that the tool really wrote the depth, colour type and interlace the case names. A
        // tool that chose otherwise would make the pixel comparison test something else.
        ASSERT_EQ(Byte(file, 24), c.m_bitDepth);
        ASSERT_EQ(Byte(file, 25), c.m_colourType);
        ASSERT_EQ(Byte(file, 28), c.m_interlace);

        Rgba expected;
        const std::string expectFile = imagekit::ReadFileBytes(folder + "/" + c.m_pszFile + ".expect");
        // Only the 16-bit fixtures have an .expect file. A non-empty read selects it, and
        // otherwise Pillow's decode is the reference.
        if (!expectFile.empty()) {
            // 16 x 9 RGBA makes 576 bytes, which the .expect file must match exactly.
            expected = Rgba(16, 9);
            ASSERT_EQ(expectFile.size(), expected.m_bytes.size());
            std::copy(expectFile.begin(), expectFile.end(), expected.m_bytes.begin());
        } else {
            std::string oracle;
            expected = imagekit::PillowDecode(folder, c.m_pszFile, oracle);
            ASSERT_TRUE(oracle.empty()) << oracle;
        }

        zelImage image;
        imagekit::CapturedOutput output;
        ASSERT_TRUE(imagekit::ReadInto(g_imagePolicyPNG, image, file));
        EXPECT_EQ(output.Take(), "");
        EXPECT_EQ(image.m_eFormat, PIXFMT_RGBA8);
        EXPECT_EQ(image.m_dwMipCount, 1u);
        EXPECT_TRUE(imagekit::LevelOf(image, 0) == expected);
    }

    // The edge the transparency chunk makes: index 255 transparent, everything else opaque;
    // without the chunk everything is opaque.
    zelImage keyed;
    zelImage plain;
    // transparency=255 marks only index 255 transparent. (x * 17 + y * 3) % 256 equals 255 only at
    // (15, 0) within 16 x 9, so exactly one pixel must have alpha 0.
    ASSERT_TRUE(imagekit::ReadInto(g_imagePolicyPNG, keyed, imagekit::ReadFileBytes(folder + "/palette_trns.png")));
    ASSERT_TRUE(imagekit::ReadInto(g_imagePolicyPNG, plain, imagekit::ReadFileBytes(folder + "/palette.png")));
    const Rgba keyedPixels = imagekit::LevelOf(keyed, 0);
    const Rgba plainPixels = imagekit::LevelOf(plain, 0);
    for (uint32_t y = 0; y < 9; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            const bool bIndex255 = (x * 17 + y * 3) % 256 == 255;
            EXPECT_EQ(keyedPixels.At(x, y)[3], bIndex255 ? 0 : 255) << x << "," << y;
            EXPECT_EQ(plainPixels.At(x, y)[3], 255) << x << "," << y;
        }
    }
}

TEST(ZelImagePolicyPNG, CheckSignatureWantsAllEightSignatureBytes)
{
    struct Case
    {
        const char* m_pszWhat;
        std::string m_bytes;
        bool m_bExpected;
    };
    const std::string signature("\x89PNG\r\n\x1a\n", 8);
    // All 8 bytes are compared: cutting the last byte, or turning the CR at byte 4 into LF, is
    // refused, as is empty input.
    const Case cases[] = {
        {"the signature alone", signature, true},
        {"seven bytes of it", signature.substr(0, 7), false},
        {"line ends turned into LF", std::string("\x89PNG\n\n\x1a\n", 8), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        EXPECT_EQ(g_imagePolicyPNG.CheckSignature(reinterpret_cast<const uint8_t*>(c.m_bytes.data()), c.m_bytes.size()),
                  c.m_bExpected);
    }
}

TEST(ZelImagePolicyPNG, FailedReadsNameTheLibraryCode)
{
    FileTree tree;
    const std::string good = EncodedPng(tree, imagekit::MakeGradient(8, 8));
    // The cut points and the flipped byte below must lie inside the file.
    ASSERT_GT(good.size(), 57u);
    // Rewriting the same width reproduces the file exactly, which shows WithWidth changes nothing
    // but the width and its CRC.
    ASSERT_EQ(WithWidth(good, 8), good);  // the header's CRC is made as the encoder made it
    std::string badCrc = good;
    // The IDAT chunk's data starts at byte 41, so byte 45 lies inside the compressed image data.
    badCrc[45] = static_cast<char>(badCrc[45] ^ 0x55);  // inside the first IDAT (from byte 33)

    struct Case
    {
        const char* m_pszWhat;
        std::string m_bytes;
        const char* m_pszMessage;
        uint32_t m_dwWidthAfter;  // a failed header leaves the image alone, a failed decode has the size
    };
    // 32769 is refused while the header is read, so the width stays 0. 32768 is accepted and sets
    // the width, then decoding fails because the 8 x 8 image's data is far too short for
    // 32768-wide rows.
    const Case cases[] = {
        {"the signature alone", good.substr(0, 8), "zelImagePolicyPNG::Read: Failed to get IHDR", 0},
        {"cut inside the header", good.substr(0, 20), "zelImagePolicyPNG::Read: Failed to get IHDR", 0},
        {"one wider than the cap", WithWidth(good, 32769), "zelImagePolicyPNG::Read: Failed to get IHDR", 0},
        {"as wide as the cap, rows too short", WithWidth(good, 32768), "zelImagePolicyPNG::Read: Failed to decode image",
         32768},
        {"image data damaged", badCrc, "zelImagePolicyPNG::Read: Failed to decode image", 8},
        {"cut inside the image data", good.substr(0, 40), "zelImagePolicyPNG::Read: Failed to decode image", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        zelImage image;
        imagekit::CapturedOutput output;
        EXPECT_FALSE(imagekit::ReadInto(g_imagePolicyPNG, image, c.m_bytes));
        const std::string printed = output.Take();
        EXPECT_TRUE(MatchesLibraryCode(printed, c.m_pszMessage)) << printed;
        EXPECT_EQ(image.m_dwWidth, c.m_dwWidthAfter);
    }
}

TEST(ZelImagePolicyPNG, ImageDataTooShortForTheHeaderIsRefusedBeforeAnyBuffer)
{
    // However the bytes after the header are split into chunks, deflate gives at most
    // 1,032 bytes for each: fewer than the image's rows (with their filter bytes) need.
    const std::string tooShort =
        "zelImagePolicyPNG::Read: Failed to decode image (" + std::to_string(SPNG_EIDAT_TOO_SHORT) + ")\n";
    // A whole compressed stream with no image bytes in it, passed as the only IDAT data.
    const std::string emptyStream("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    struct Case
    {
        const char* m_pszWhat;
        std::string m_bytes;
        std::string m_warning;
    };
    // PngHeader fields in order: width, height, depth, colour type, interlace. The last case takes
    // the defaults of depth 8 and colour type 6, and its warning comes from
    // zelImage::AllocatePixels, not the PNG policy.
    const Case cases[] = {
        {"16384 x 16384 1-bit grey, no image data", pngkit::BuildPng({16384, 16384, 1, 0, 0}), tooShort},
        {"16384 x 16384 RGBA, an empty stream", pngkit::BuildPng({16384, 16384, 8, 6, 0}, emptyStream), tooShort},
        {"4096 x 4096 grey, interlaced, no image data", pngkit::BuildPng({4096, 4096, 8, 0, 1}), tooShort},
        {"beyond the image class's cap, which speaks first", pngkit::BuildPng({32768, 32768}),
         "zelImage::AllocatePixels: 32768 x 32768 with 1 levels is too large (test)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        imagekit::ExpectRefusedBeforeAllocating(g_imagePolicyPNG, c.m_bytes, c.m_warning);
    }
}

TEST(ZelImagePolicyPNG, TheMostCompressibleImageStillLoads)
{
    // Zero pixels compress close to deflate's greatest ratio, and the file is whole.
    FileTree tree;
    const Rgba zeros(1024, 1024);
    const std::string file = EncodedPng(tree, zeros);
    // 1024 rows of one filter byte plus 4096 pixel bytes make 4,195,328 bytes once inflated. A
    // ratio above 900 means the file is under about 4,662 bytes.
    const uint64_t qwInflated = 1024 * (1 + 1024 * 4);
    ASSERT_GT(qwInflated / file.size(), 900u) << "the encoder compresses less: this case no longer tests the bound";
    zelImage image;
    imagekit::CapturedOutput output;
    EXPECT_TRUE(imagekit::ReadInto(g_imagePolicyPNG, image, file));
    EXPECT_EQ(output.Take(), "");
    EXPECT_TRUE(imagekit::LevelOf(image, 0) == zeros);
}

TEST(ZelImagePolicyPNGOracle, WritesRgbRgbaAndPalettedImagesThatPngcheckAndPillowRead)
{
    FileTree tree;
    const std::string folder = codectest::FolderOf(tree);
    const Rgba picture = imagekit::MakeNoise(13, 7, 5);

    // RGB8: the first three bytes of each pixel.
    std::string rgb;
    // Drops every fourth byte, so each pixel keeps only R, G and B.
    for (size_t i = 0; i < picture.m_bytes.size(); i += 4)
        rgb.append(reinterpret_cast<const char*>(&picture.m_bytes[i]), 3);
    // R8 indices over a 5-entry override palette, entries R, G, B and an ignored fourth byte.
    const uint32_t palette[5] = {0x7F030201, 0x00FFFFFF, 0x11000000, 0x22808080, 0x33C00040};
    std::string indices;
    for (size_t i = 0; i < size_t{13} * 7; ++i)
        indices.push_back(static_cast<char>(i * 7 % 5));

    struct Case
    {
        const char* m_pszFile;
        zelPixelFormat m_eFormat;
        uint8_t m_colourType;
    };
    const Case cases[] = {
        {"rgba.png", PIXFMT_RGBA8, 6},
        {"rgb.png", PIXFMT_RGB8, 2},
        {"indexed.png", PIXFMT_R8, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszFile);
        zelImage image;
        Rgba expected(13, 7);
        if (c.m_eFormat == PIXFMT_RGBA8) {
            imagekit::FillImage(image, picture);
            expected = picture;
        } else if (c.m_eFormat == PIXFMT_RGB8) {
            codectest::FillRaw(image, PIXFMT_RGB8, 13, 7, rgb);
            expected = picture;
            for (size_t i = 3; i < expected.m_bytes.size(); i += 4)
                expected.m_bytes[i] = 255;
        } else {
            codectest::FillRaw(image, PIXFMT_R8, 13, 7, indices);
            ASSERT_TRUE(zelResizePalette(image.m_overridePalette, 5));
            std::memcpy(image.m_overridePalette.m_pData, palette, sizeof palette);
            image.m_bUseOverridePalette = true;
            for (size_t i = 0; i < indices.size(); ++i) {
                const uint32_t entry = palette[static_cast<uint8_t>(indices[i])];
                // The expected colour is taken with shifts while the palette is copied with
                // memcpy, so the two agree when the low byte of each word comes first in memory.
                const uint8_t rgbaEntry[4] = {static_cast<uint8_t>(entry), static_cast<uint8_t>(entry >> 8),
                                              static_cast<uint8_t>(entry >> 16), 255};
                std::memcpy(&expected.m_bytes[i * 4], rgbaEntry, 4);
            }
        }
        std::string printed;
        const std::string file = codectest::WriteThrough(g_imagePolicyPNG, image, folder, c.m_pszFile, &printed);
        EXPECT_EQ(printed, "");
        // The writer must choose colour type 6, 2 or 3 for RGBA8, RGB8 and R8 with an override
        // palette, always at depth 8.
        EXPECT_EQ(Byte(file, 25), c.m_colourType);
        EXPECT_EQ(Byte(file, 24), 8);

        // pngcheck with -q prints nothing for a valid file, so any output is a failure.
        const std::string check = imagekit::RunCommand("pngcheck -q '" + folder + "/" + c.m_pszFile + "'");
        EXPECT_TRUE(check.empty()) << check;
        std::string oracle;
        const Rgba decoded = imagekit::PillowDecode(folder, c.m_pszFile, oracle);
        ASSERT_TRUE(oracle.empty()) << oracle;
        EXPECT_TRUE(decoded == expected);

        // And back through the reader.
        zelImage back;
        ASSERT_TRUE(imagekit::ReadInto(g_imagePolicyPNG, back, file));
        EXPECT_TRUE(imagekit::LevelOf(back, 0) == expected);
    }
}

TEST(ZelImagePolicyPNG, RefusedWritesLeaveTheStreamEmpty)
{
    FileTree tree;
    const std::string folder = codectest::FolderOf(tree);
    struct Case
    {
        const char* m_pszWhat;
        zelPixelFormat m_eFormat;
        bool m_bUseOverride;
        uint32_t m_dwOverrideEntries;
        bool m_bPixels;
        const char* m_pszMessage;
    };
    // R8 is written only with the override flag and at least one entry. RG8 is refused even with
    // the flag and 4 entries. RGBA8 with no buffer fails on its pixels instead of its format.
    const Case cases[] = {
        {"R8 without the override flag", PIXFMT_R8, false, 4, true,
         "zelImagePolicyPNG::Write: Only RGB and RGBA pixel formats are supported\n"},
        {"R8 with an empty override palette", PIXFMT_R8, true, 0, true, "zelImagePolicyPNG::Write: Palette is empty\n"},
        {"DXT1", PIXFMT_DXT1, false, 0, true, "zelImagePolicyPNG::Write: Only RGB and RGBA pixel formats are supported\n"},
        {"RG8", PIXFMT_RG8, true, 4, true, "zelImagePolicyPNG::Write: Only RGB and RGBA pixel formats are supported\n"},
        {"RGBA8 without pixels", PIXFMT_RGBA8, false, 0, false, "zelImagePolicyPNG::Write: Image has no pixel data\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        zelImage image;
        image.m_eFormat = c.m_eFormat;
        image.m_dwWidth = 8;
        image.m_dwHeight = 8;
        if (c.m_bPixels) {
            ASSERT_TRUE(image.AllocatePixels());
        }
        // The override palette is resized in every case, to 0 entries where the case asks for it,
        // and the resize must succeed even then.
        ASSERT_TRUE(zelResizePalette(image.m_overridePalette, c.m_dwOverrideEntries));
        image.m_bUseOverridePalette = c.m_bUseOverride;
        std::string printed;
        EXPECT_EQ(codectest::WriteThrough(g_imagePolicyPNG, image, folder, "refused.png", &printed), "");
        EXPECT_EQ(printed, imagekit::Warned(c.m_pszMessage));
    }
}

TEST(ZelImagePolicyPNG, MipMappedImageFailsInTheEncoderWithItsCode)
{
    FileTree tree;
    zelImage image;
    imagekit::FillImage(image, imagekit::MakeGradient(16, 16));
    image.GenerateMipmaps();
    // 16 x 16 gives three levels here. The policy passes them on, and the encoder's failure is
    // reported with the library's code.
    ASSERT_EQ(image.m_dwMipCount, 3u);
    std::string printed;
    codectest::WriteThrough(g_imagePolicyPNG, image, codectest::FolderOf(tree), "mips.png", &printed);
    EXPECT_TRUE(MatchesLibraryCode(printed, R"(zelImagePolicyPNG::Write: Failed to encode image)")) << printed;
}

TEST(ZelImagePolicyPNG, SweepOfDamagedFilesGivesFalseOrAWholeImage)
{
    FileTree tree;
    const std::string file = EncodedPng(tree, imagekit::MakeNoise(7, 5, 3));
    // Any read, successful or not, may use up to the image class's own buffer cap.
    const auto bound = [](const std::string&, const zelImage&, bool) { return zelImage::kMaxBufferBytes; };
    EXPECT_GT(imagekit::SweepReader(g_imagePolicyPNG, file, 33, bound), file.size());
}

TEST(ZelImageLoad, PicksThePngJpegAndDdsPoliciesByTheirExtensionInAnyCase)
{
    FileTree tree;
    const std::string folder = codectest::FolderOf(tree);
    const Rgba picture = imagekit::MakeRgb565Tiles(8, 4);
    zelImage source;
    imagekit::FillImage(source, picture);
    const std::string png = codectest::WriteThrough(g_imagePolicyPNG, source, folder, "written.png");
    const std::string jpg = codectest::WriteThrough(g_imagePolicyJPG, source, folder, "written.jpg");
    // Compress turns the source into DXT5, so the PNG and JPEG files are written from its RGBA
    // pixels first.
    ASSERT_TRUE(source.Compress(PIXFMT_DXT5));
    const std::string dds = codectest::WriteThrough(g_imagePolicyDDS, source, folder, "written.dds");

    struct Case
    {
        const char* m_pszName;
        // A reference to the local strings above, which outlive the case array.
        const std::string& m_bytes;
        zelPixelFormat m_eFormat;
    };
    const Case cases[] = {
        {"X.PNG", png, PIXFMT_RGBA8},
        {"y.Jpg", jpg, PIXFMT_RGBA8},
        {"z.dDs", dds, PIXFMT_DXT5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszName);
        tree.Write(c.m_pszName, c.m_bytes);
        zelImage image;
        imagekit::CapturedOutput output;
        // Only the mixed-case extension tells the loader which policy to use. PNG and JPEG load as
        // RGBA8, while DDS keeps DXT5, all at the source's 8 x 4.
        ASSERT_TRUE(image.LoadFromPlatformFile(tree.Path(c.m_pszName).c_str()));
        EXPECT_EQ(output.Take(), "");
        EXPECT_EQ(image.m_eFormat, c.m_eFormat);
        EXPECT_EQ(image.m_dwWidth, 8u);
        EXPECT_EQ(image.m_dwHeight, 4u);
    }
}
