// The DDS policy: reads against Pillow on files ImageMagick and Pillow wrote (every level
// checked as a one-level file of its own), DX10 payloads, the layouts and refusals of the
// header, the writer read by Pillow, ImageMagick and this reader, compression through DDS,
// and the damaged-input sweep with its allocation bound.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "image/CodecTestSupport.h"
#include "reduda/image/imageFormats/imagePolicyDDS.h"

using imagekit::DdsSpec;
using imagekit::Rgba;

namespace
{

// The 4-byte magic plus the 124-byte header that the writer test finds at offset 4. Pixel data
// starts here unless a DX10 header adds 20 more bytes.
constexpr size_t kHeaderBytes = 128;

uint32_t U32At(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes.at(offset + i));
    return value;
}

// Writes the value low byte first, the inverse of U32At. Each shift is cut to one char, and at()
// throws if the string ends before offset + 4.
void PutU32At(std::string& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<char>(value >> (8 * i));
}

// The bytes of a level of a surface laid out as a file stores it: blocks of 4 x 4 for the
// compressed formats, whole pixels otherwise.
uint64_t LevelBytes(uint32_t dwWidth, uint32_t dwHeight, uint32_t dwLevel, uint32_t dwBlockBytes, bool bBlocks)
{
    // Each level halves the size but never goes below 1. For 16 x 8, level 3 is 2 x 1 and level 4
    // is 1 x 1.
    const uint64_t w = std::max<uint32_t>(dwWidth >> dwLevel, 1);
    const uint64_t h = std::max<uint32_t>(dwHeight >> dwLevel, 1);
    // For block formats a partial block still costs a whole one: DXT1 at 16 x 8, level 2 (4 x 2)
    // is 1 x 1 blocks of 8 bytes. Otherwise dwBlockBytes is bytes per pixel: 24-bit level 1 (8 x
    // 4) is 8 * 4 * 3 = 96.
    return bBlocks ? ((w + 3) / 4) * ((h + 3) / 4) * dwBlockBytes : w * h * dwBlockBytes;
}

// A blue-first 32-bit surface (flags 0x41) of a picture's pixels, as the common tools write it.
std::string Bgra(const Rgba& picture)
{
    std::string out;
    // Steps one RGBA pixel of 4 bytes at a time.
    for (size_t i = 0; i < picture.m_bytes.size(); i += 4) {
        const uint8_t* p = &picture.m_bytes[i];
        // Red and blue trade places and alpha stays last, matching the red mask 0xFF0000 and blue
        // mask 0xFF that the writer test expects for RGBA8.
        out += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0]), static_cast<char>(p[3])};
    }
    return out;
}

// Builds an uncompressed header from a pixel-flag value and a bit count. Only the red and blue
// masks depend on the byte order, and green stays in the second byte.
DdsSpec RgbSpec(uint32_t dwWidth, uint32_t dwHeight, uint32_t dwFlags, uint32_t dwBits, bool bBlueFirst)
{
    DdsSpec spec;
    spec.m_dwWidth = dwWidth;
    spec.m_dwHeight = dwHeight;
    spec.m_dwPixelFlags = dwFlags;
    // A zero FourCC keeps the reader from taking a compressed format out of the default spec.
    std::memset(spec.m_fourCC, 0, 4);
    spec.m_dwRgbBits = dwBits;
    // Blue first puts red in the third byte of the little-endian pixel (0xFF0000) and blue in the
    // first (0xFF).
    spec.m_masks[0] = bBlueFirst ? 0xFF0000 : 0xFF;
    spec.m_masks[1] = 0xFF00;
    spec.m_masks[2] = bBlueFirst ? 0xFF : 0xFF0000;
    // The alpha mask is set only when flag bit 0x1 is present, so 0x40 headers carry none.
    spec.m_masks[3] = (dwFlags & 1) ? 0xFF000000 : 0;
    return spec;
}

// Files that ImageMagick and Pillow write, from one 16 x 8 picture with an alpha ramp.
const char* const kDdsFixtures = R"(import subprocess
from PIL import Image
W, H = 16, 8
rgba = Image.new("RGBA", (W, H))
rgba.putdata([((x * 37 + y * 11) % 256, (x * 5 + y * 40) % 256, (x * 90 + y) % 256, (x * 16 + y * 30) % 256)
              for y in range(H) for x in range(W)])
rgba.save("src.png")
rgba.convert("RGB").save("src_rgb.png")
rgba.save("pillow_rgba.dds")
rgba.convert("RGB").save("pillow_rgb.dds")
im = "/usr/bin/convert"
subprocess.run([im, "src_rgb.png", "-define", "dds:compression=dxt1", "-define", "dds:mipmaps=3", "im_dxt1.dds"], check=True)
subprocess.run([im, "src.png", "-define", "dds:compression=dxt5", "-define", "dds:mipmaps=3", "im_dxt5.dds"], check=True)
subprocess.run([im, "src_rgb.png", "-define", "dds:compression=none", "-define", "dds:mipmaps=3", "im_rgb.dds"], check=True)
subprocess.run([im, "src.png", "-define", "dds:compression=none", "-define", "dds:mipmaps=3", "im_rgba.dds"], check=True)
)";

// The level of a read image as RGBA pixels: decoded for DXT1/DXT5, as it is for RGBA8.
Rgba LevelPixels(const zelImage& image, uint32_t dwLevel)
{
    // Level sizes come from the image's own LevelDimension and LevelOffset, so the comparison
    // follows the reader's layout, not the file's.
    const uint32_t w = zelImage::LevelDimension(image.m_dwWidth, dwLevel);
    const uint32_t h = zelImage::LevelDimension(image.m_dwHeight, dwLevel);
    const uint8_t* pLevel = image.m_pixels.Bytes() + image.LevelOffset(dwLevel);
    // The block formats go through the kit's decoders so both sides of the comparison are RGBA
    // pixels.
    if (image.m_eFormat == PIXFMT_DXT1)
        return imagekit::DecodeBc1(pLevel, w, h);
    if (image.m_eFormat == PIXFMT_DXT5)
        return imagekit::DecodeBc3(pLevel, w, h);
    // Any other format is taken from the level as stored; the callers only reach this with RGBA8.
    return imagekit::LevelOf(image, dwLevel);
}

}  // namespace

TEST(ZelImagePolicyDDSOracle, ReadsWhatImageMagickAndPillowWriteLevelByLevel)
{
    FileTree tree;
    const std::string folder = codectest::FolderOf(tree);
    // The fixture script writes the PNG sources and the six DDS files into the test's folder. Any
    // text it gives back fails the test with that text.
    const std::string reason = imagekit::RunPython(folder, kDdsFixtures, {});
    ASSERT_TRUE(reason.empty()) << "the fixture script (Pillow, ImageMagick) failed: " << reason;

    struct Case
    {
        const char* m_pszFile;
        zelPixelFormat m_eFormat;
        // m_dwFileBytesPerBlock is bytes per 4 x 4 block for DXT and bytes per pixel otherwise.
        // The 24-bit files use 3 even though the reader gives RGBA8.
        uint32_t m_dwPixelFlags;  // what the tool wrote, checked so that each case tests what it names
        uint32_t m_dwFileBytesPerBlock;
        uint32_t m_dwMipCount;
    };
    // With mipmaps=3 the ImageMagick files have four levels (16 x 8 down to 2 x 1). The Pillow
    // files have one.
    const Case cases[] = {
        {"im_dxt1.dds", PIXFMT_DXT1, 0x4, 8, 4},
        {"im_dxt5.dds", PIXFMT_DXT5, 0x4, 16, 4},
        {"im_rgb.dds", PIXFMT_RGBA8, 0x40, 3, 4},
        {"im_rgba.dds", PIXFMT_RGBA8, 0x41, 4, 4},
        {"pillow_rgba.dds", PIXFMT_RGBA8, 0x41, 4, 1},  // mip count 0 in the file
        {"pillow_rgb.dds", PIXFMT_RGBA8, 0x40, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszFile);
        const std::string file = imagekit::ReadFileBytes(folder + "/" + c.m_pszFile);
        // The pixel flags at offset 80 lie inside the header, so the whole header must be present
        // first.
        ASSERT_GE(file.size(), kHeaderBytes);
        ASSERT_EQ(U32At(file, 80), c.m_dwPixelFlags);
        zelImage image;
        imagekit::CapturedOutput output;
        ASSERT_TRUE(imagekit::ReadInto(g_imagePolicyDDS, image, file));
        // An accepted file prints nothing.
        EXPECT_EQ(output.Take(), "");
        EXPECT_EQ(image.m_eFormat, c.m_eFormat);
        EXPECT_EQ(image.m_dwMipCount, c.m_dwMipCount);
        ASSERT_EQ(image.m_dwWidth, 16u);
        ASSERT_EQ(image.m_dwHeight, 8u);

        // Level 0 against Pillow's decode of the file; each deeper level against Pillow's
        // decode of that level cut out of the file as a one-level file of its own (both
        // tools read level 0 only).
        const bool bBlocks = g_zelPixelFormats[c.m_eFormat].m_bCompressed != 0;
        // Levels follow the header back to back, largest first; none of these files has a DX10
        // header.
        uint64_t qwOffset = kHeaderBytes;
        for (uint32_t dwLevel = 0; dwLevel < c.m_dwMipCount; ++dwLevel) {
            SCOPED_TRACE("level " + std::to_string(dwLevel));
            // For the DXT1 file the levels are 64, 16, 8 and 8 bytes (4 x 2, 2 x 1, 1 x 1 and 1 x
            // 1 blocks).
            const uint64_t qwBytes = LevelBytes(16, 8, dwLevel, c.m_dwFileBytesPerBlock, bBlocks);
            ASSERT_LE(qwOffset + qwBytes, file.size());
            // The original header followed by this level's bytes alone.
            std::string single = file.substr(0, kHeaderBytes) + file.substr(qwOffset, qwBytes);
            // Height goes at offset 12, width at 16 and the mip count at 28. These are rewritten
            // so a tool reading only the first level sees this level as the whole file.
            PutU32At(single, 12, zelImage::LevelDimension(8, dwLevel));
            PutU32At(single, 16, zelImage::LevelDimension(16, dwLevel));
            PutU32At(single, 28, 1);
            const std::string name = "level" + std::to_string(dwLevel) + ".dds";
            imagekit::WriteFileBytes(folder + "/" + name, single);
            std::string oracle;
            const Rgba expected = imagekit::PillowDecode(folder, name, oracle);
            ASSERT_TRUE(oracle.empty()) << oracle;
            // The reader's level, decoded where it is compressed, must match Pillow pixel for
            // pixel.
            EXPECT_TRUE(LevelPixels(image, dwLevel) == expected);
            qwOffset += qwBytes;
        }
        // The levels must use up the file exactly, so the mip count read covers every byte the
        // tool wrote.
        EXPECT_EQ(qwOffset, file.size());
    }
}

TEST(ZelImagePolicyDDS, Dx10PayloadsAreKeptByteForByte)
{
    struct Case
    {
        // The DXGI value the spec places in the DX10 header; m_dwBlockBytes is the size of one 4 x
        // 4 block.
        uint32_t m_dwDxgiFormat;
        zelPixelFormat m_eFormat;
        uint32_t m_dwBlockBytes;
    };
    const Case cases[] = {
        {80, PIXFMT_BC4, 8},
        {83, PIXFMT_BC5, 16},
        {95, PIXFMT_BC6H, 16},
        {98, PIXFMT_BC7, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(g_zelPixelFormats[c.m_eFormat].m_pszName);
        DdsSpec spec;
        spec.m_dwWidth = 16;
        spec.m_dwHeight = 8;
        spec.m_dwMipCount = 3;  // 16 x 8, 8 x 4, 4 x 2: 8 + 2 + 1 blocks
        spec.m_dwDxgiFormat = c.m_dwDxgiFormat;
        // 11 x 4 pixels give 176 bytes, enough for the 11 blocks of 16 bytes. The seed differs by
        // format so each case has its own payload.
        const Rgba noise = imagekit::MakeNoise(11, 4, c.m_dwDxgiFormat);
        spec.m_payload.assign(noise.m_bytes.begin(), noise.m_bytes.begin() + 11 * c.m_dwBlockBytes);
        zelImage image;
        imagekit::CapturedOutput output;
        ASSERT_TRUE(imagekit::ReadInto(g_imagePolicyDDS, image, imagekit::BuildDds(spec)));
        EXPECT_EQ(output.Take(), "");
        EXPECT_EQ(image.m_eFormat, c.m_eFormat);
        EXPECT_EQ(image.m_dwMipCount, 3u);
        // The DX10 block data must come out unchanged, all three levels in file order.
        EXPECT_EQ(codectest::PixelBytes(image), spec.m_payload);
    }
}

TEST(ZelImagePolicyDDS, RgbSurfacesTakeTheirByteOrderFromTheMasksLevelByLevel)
{
    // Three levels, 4 x 2, 2 x 1, 1 x 1, each addressed with its own size.
    const Rgba levels[3] = {imagekit::MakeNoise(4, 2, 1), imagekit::MakeNoise(2, 1, 2), imagekit::MakeNoise(1, 1, 3)};
    struct Case
    {
        const char* m_pszWhat;
        uint32_t m_dwFlags;
        uint32_t m_dwBits;
        bool m_bBlueFirst;
    };
    // The same stored bytes are read under masks for either byte order, with or without an alpha
    // flag, at 24 and 32 bits.
    const Case cases[] = {
        {"32-bit with alpha, blue first", 0x41, 32, true},
        {"32-bit with alpha, red first", 0x41, 32, false},
        {"32-bit without alpha, blue first", 0x40, 32, true},
        {"24-bit, blue first", 0x40, 24, true},
        {"24-bit, red first", 0x40, 24, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        DdsSpec spec = RgbSpec(4, 2, c.m_dwFlags, c.m_dwBits, c.m_bBlueFirst);
        spec.m_dwMipCount = 3;
        std::string expected;
        // The payload and the expectation are built level after level, in the order the file
        // stores them.
        for (const Rgba& level : levels) {
            for (size_t i = 0; i < level.m_bytes.size(); i += 4) {
                const uint8_t* p = &level.m_bytes[i];
                // The stored bytes are always p[0], p[1], p[2]. With blue first the first one is
                // blue, so the red the reader must give is p[2].
                const uint8_t red = c.m_bBlueFirst ? p[2] : p[0];
                const uint8_t blue = c.m_bBlueFirst ? p[0] : p[2];
                spec.m_payload += {static_cast<char>(p[0]), static_cast<char>(p[1]), static_cast<char>(p[2])};
                // Only 32-bit pixels carry a fourth byte; 24-bit rows hold three bytes a pixel.
                if (c.m_dwBits == 32)
                    spec.m_payload += static_cast<char>(p[3]);
                // The fourth byte counts as alpha only when the 0x41 flags ask for it. A 32-bit
                // surface without the alpha flag and any 24-bit surface must read as opaque 255.
                const uint8_t alpha = c.m_dwFlags == 0x41 ? p[3] : 255;
                expected += {static_cast<char>(red), static_cast<char>(p[1]), static_cast<char>(blue),
                             static_cast<char>(alpha)};
            }
        }
        zelImage image;
        imagekit::CapturedOutput output;
        ASSERT_TRUE(imagekit::ReadInto(g_imagePolicyDDS, image, imagekit::BuildDds(spec)));
        EXPECT_EQ(output.Take(), "");
        EXPECT_EQ(image.m_eFormat, PIXFMT_RGBA8);
        EXPECT_EQ(image.m_dwMipCount, 3u);
        EXPECT_EQ(codectest::PixelBytes(image), expected);
    }
}

TEST(ZelImagePolicyDDS, HeadersItCannotTakeAreRefusedWithTheirMessage)
{
    // 8 x 8 in DXT1 is 2 x 2 blocks of 8 bytes, so 32 bytes.
    const std::string dxt1_8x8(8 * 4, '\x5A');  // 2 x 2 blocks
    DdsSpec dxt1;
    dxt1.m_dwWidth = 8;
    dxt1.m_dwHeight = 8;
    dxt1.m_payload = dxt1_8x8;

    struct Case
    {
        const char* m_pszWhat;
        std::string m_file;
        const char* m_pszMessage;
    };
    std::vector<Case> cases;
    // Each case copies the valid DXT1 spec and changes one thing, so each refusal follows from
    // that change alone.
    const auto withSpec = [&](const char* pszWhat, auto change, const char* pszMessage) {
        DdsSpec spec = dxt1;
        change(spec);
        cases.push_back({pszWhat, imagekit::BuildDds(spec), pszMessage});
    };
    // The message states the width and height the reader saw.
    withSpec("DXT1 of 6 x 6", [](DdsSpec& s) { s.m_dwWidth = 6; s.m_dwHeight = 6; },
             "zelImagePolicyDDS::Read: Compressed image width/height not in multiples of 4 (file=test, width=6, height=6)\n");
    withSpec("unknown FourCC", [](DdsSpec& s) { std::memcpy(s.m_fourCC, "ATI2", 4); },
             "zelImagePolicyDDS::Read: Unsupported format (pHeader->ddspf.fourCC=843666497)\n");
    withSpec("DX10 with BC1", [](DdsSpec& s) { s.m_dwDxgiFormat = 71; },
             "zelImagePolicyDDS::Read: Unsupported dx10 format (pDx10Header->dxgiFormat=71)\n");
    withSpec("luminance", [](DdsSpec& s) { s.m_dwPixelFlags = 0x20000; },
             "zelImagePolicyDDS::Read: Luminance format is not yet supported (file=test)\n");
    withSpec("luminance with alpha", [](DdsSpec& s) { s.m_dwPixelFlags = 0x20001; },
             "zelImagePolicyDDS::Read: Luminance format is not yet supported (file=test)\n");
    withSpec("palette", [](DdsSpec& s) { s.m_dwPixelFlags = 0x20; },
             "zelImagePolicyDDS::Read: Pal8 format is not yet supported (file=test)\n");
    withSpec("bump du/dv", [](DdsSpec& s) { s.m_dwPixelFlags = 0x80000; },
             "zelImagePolicyDDS::Read: BumpUDV format is not yet supported (file=test)\n");
    withSpec("alpha bit alone", [](DdsSpec& s) { s.m_dwPixelFlags = 0x1; },
             "zelImagePolicyDDS::Read: Unsupported format (pHeader->ddspf.fourCC=827611204)\n");
    withSpec("no pixel-format bit", [](DdsSpec& s) { s.m_dwPixelFlags = 0; },
             "zelImagePolicyDDS::Read: Unsupported format (pHeader->ddspf.fourCC=827611204)\n");
    // 8 * 8 * 2 = 128 bytes is the right size, so the refusal comes from the 16-bit layout, not
    // from truncation.
    withSpec("16-bit RGB", [](DdsSpec& s) { s = RgbSpec(8, 8, 0x40, 16, true); s.m_payload.assign(128, 'x'); },
             "zelImagePolicyDDS::Read: Unsupported RGB layout (bits=16, file=test)\n");
    // 192 = 8 * 8 * 3, so the payload is complete.
    withSpec("24-bit RGB with alpha", [](DdsSpec& s) { s = RgbSpec(8, 8, 0x41, 24, true); s.m_payload.assign(192, 'x'); },
             "zelImagePolicyDDS::Read: Unsupported RGB layout (bits=24, file=test)\n");
    // Green moved to the low byte and blue to the second. Neither mask order the reader takes
    // fits, even though 256 = 8 * 8 * 4 bytes are present.
    withSpec("32-bit RGB with green in the low byte",
             [](DdsSpec& s) { s = RgbSpec(8, 8, 0x41, 32, true); s.m_masks[1] = 0xFF; s.m_masks[2] = 0xFF00; s.m_payload.assign(256, 'x'); },
             "zelImagePolicyDDS::Read: Unsupported RGB layout (bits=32, file=test)\n");
    // 8 x 8 has four levels (8, 4, 2, 1). The 24 extra bytes make 7 blocks, enough for those four,
    // and a fifth level is refused as a bad count.
    withSpec("more levels than the size has", [](DdsSpec& s) { s.m_dwMipCount = 5; s.m_payload.append(24, 'x'); },
             "zelImagePolicyDDS::Read: Bad mip-map count 5 (file=test)\n");
    // Two levels need 32 + 8 bytes, and 7 extra leave the second level one byte short.
    withSpec("a level missing its last byte", [](DdsSpec& s) { s.m_dwMipCount = 2; s.m_payload.append(7, 'x'); },
             "zelImagePolicyDDS::Read: File is truncated (file=test)\n");
    // 4 x 4 with three levels at 3 bytes a pixel needs (16 + 4 + 1) * 3 = 63 bytes; 62 are given.
    withSpec("24-bit levels missing their last byte",
             [](DdsSpec& s) { s = RgbSpec(4, 4, 0x40, 24, true); s.m_dwMipCount = 3; s.m_payload.assign(16 * 3 + 4 * 3 + 3 - 1, 'x'); },
             "zelImagePolicyDDS::Read: File is truncated (file=test)\n");
    // A DX10 surface with its payload cleared must be reported as truncated.
    withSpec("DX10 header cut", [](DdsSpec& s) { s.m_dwDxgiFormat = 98; s.m_payload.clear(); },
             "zelImagePolicyDDS::Read: File is truncated (file=test)\n");

    std::string cube = imagekit::BuildDds(dxt1);
    // Offset 112 is the second caps field. Five more faces of data are appended so the refusal
    // comes from the cube flag, not from a short file.
    PutU32At(cube, 112, 0xFE00);  // cube map with all six faces
    cube += std::string(5 * dxt1_8x8.size(), '\x5A');
    cases.push_back({"cube map", cube, "zelImagePolicyDDS::Read: Cubemaps are not yet supported (file=test)\n"});
    std::string volume = imagekit::BuildDds(dxt1);
    // The volume flag alone, with the data of one surface.
    PutU32At(volume, 112, 0x200000);
    cases.push_back({"volume", volume, "zelImagePolicyDDS::Read: Volumes are not yet supported (file=test)\n"});
    std::string hugeHeader = imagekit::BuildDds(dxt1);
    // A header size at offset 4 of the largest 32-bit value must count as truncation instead of
    // moving the read past the file.
    PutU32At(hugeHeader, 4, 0xFFFFFFFF);
    cases.push_back({"header size beyond the file", hugeHeader, "zelImagePolicyDDS::Read: File is truncated (file=test)\n"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        // Each damaged file goes through the kit's check named for refusal before allocating, with
        // exactly the message of its case.
        imagekit::ExpectRefusedBeforeAllocating(g_imagePolicyDDS, c.m_file, c.m_pszMessage);
    }
}

TEST(ZelImagePolicyDDS, MipCountZeroReadsOneLevelAndTheLastLevelsAreOneBlock)
{
    struct Case
    {
        uint32_t m_dwWidth;
        uint32_t m_dwHeight;
        uint32_t m_dwMipCountField;
        uint32_t m_dwLevels;
        // m_dwBlocks is the total of 8-byte DXT1 blocks over all levels.
        uint32_t m_dwBlocks;
    };
    const Case cases[] = {
        {8, 8, 0, 1, 4},
        {8, 8, 4, 4, 4 + 1 + 1 + 1},  // 8 x 8, 4 x 4, 2 x 2, 1 x 1
        {16, 4, 5, 5, 4 + 2 + 1 + 1 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.m_dwWidth) + " x " + std::to_string(c.m_dwHeight) + " mips " +
                     std::to_string(c.m_dwMipCountField));
        DdsSpec spec;
        spec.m_dwWidth = c.m_dwWidth;
        spec.m_dwHeight = c.m_dwHeight;
        spec.m_dwMipCount = c.m_dwMipCountField;
        // c.m_dwBlocks x 2 pixels of 4 bytes is exactly blocks * 8 bytes.
        const Rgba noise = imagekit::MakeNoise(c.m_dwBlocks, 2, 9);
        spec.m_payload.assign(noise.m_bytes.begin(), noise.m_bytes.begin() + c.m_dwBlocks * 8);
        zelImage image;
        ASSERT_TRUE(imagekit::ReadInto(g_imagePolicyDDS, image, imagekit::BuildDds(spec)));
        EXPECT_EQ(image.m_dwMipCount, c.m_dwLevels);
        EXPECT_EQ(codectest::PixelBytes(image), spec.m_payload);
    }
}

TEST(ZelImagePolicyDDS, WriterHeadersHoldEveryLevel)
{
    FileTree tree;
    const std::string folder = codectest::FolderOf(tree);
    struct Case
    {
        const char* m_pszWhat;
        zelPixelFormat m_eFormat;
        uint32_t m_dwMipCount;
        uint32_t m_dwPixelFlags;
        const char* m_pszFourCC;
        uint32_t m_dwDxgiFormat;  // 0: no DX10 header
    };
    const Case cases[] = {
        {"one-level RGBA8", PIXFMT_RGBA8, 1, 0x41, "\0\0\0\0", 0},
        {"RGBA8 with mips", PIXFMT_RGBA8, 3, 0x41, "\0\0\0\0", 0},
        {"DXT1 with mips", PIXFMT_DXT1, 4, 0x4, "DXT1", 0},
        {"DXT3", PIXFMT_DXT3, 1, 0x4, "DXT3", 0},
        {"DXT5 with mips", PIXFMT_DXT5, 4, 0x4, "DXT5", 0},
        {"BC4", PIXFMT_BC4, 2, 0x4, "DX10", 80},
        {"BC5", PIXFMT_BC5, 1, 0x4, "DX10", 83},
        {"BC6H", PIXFMT_BC6H, 1, 0x4, "DX10", 95},
        {"BC7", PIXFMT_BC7, 1, 0x4, "DX10", 98},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        zelImage image;
        image.m_eFormat = c.m_eFormat;
        image.m_dwWidth = 16;
        image.m_dwHeight = 8;
        image.m_dwMipCount = c.m_dwMipCount;
        ASSERT_TRUE(image.AllocatePixels());
        // DataSize covers every level, so the noise fills the whole chain.
        const uint64_t qwDataSize = image.DataSize();
        // DataSize / 4 pixels of 4 bytes each give exactly DataSize bytes; every size here is a
        // multiple of 4.
        const Rgba noise = imagekit::MakeNoise(static_cast<uint32_t>(qwDataSize / 4), 1, 4);
        std::memcpy(image.m_pixels.Bytes(), noise.m_bytes.data(), qwDataSize);

        std::string printed;
        const std::string file = codectest::WriteThrough(g_imagePolicyDDS, image, folder, "written.dds", &printed);
        EXPECT_EQ(printed, "");
        // For BC4 to BC7 a 20-byte DX10 header sits between the standard header and the data.
        const size_t start = kHeaderBytes + (c.m_dwDxgiFormat != 0 ? 20 : 0);
        ASSERT_EQ(file.size(), start + qwDataSize);
        EXPECT_EQ(file.substr(0, 4), "DDS ");
        // The header size field, 124, matching the CheckSignature case.
        EXPECT_EQ(U32At(file, 4), 124u);
        EXPECT_EQ(U32At(file, 8), 0xA1007u);
        // Height 8 at offset 12 and width 16 at offset 16, the order the level cutter above relies
        // on.
        EXPECT_EQ(U32At(file, 12), 8u);
        EXPECT_EQ(U32At(file, 16), 16u);
        // The DX10 cases must carry 16 * 4 = 64, and the others the total of all levels. For DXT1
        // with four levels that is 64 + 16 + 8 + 8 = 96.
        EXPECT_EQ(U32At(file, 20), c.m_dwDxgiFormat != 0 ? 16u * 4 : static_cast<uint32_t>(qwDataSize));
        EXPECT_EQ(U32At(file, 28), c.m_dwMipCount);
        // The pixel format structure's size field, 32.
        EXPECT_EQ(U32At(file, 76), 32u);
        EXPECT_EQ(U32At(file, 80), c.m_dwPixelFlags);
        // Four zero bytes for RGBA8 and the format's name otherwise, so the DX10 formats are named
        // only through the DXGI field.
        EXPECT_EQ(file.substr(84, 4), std::string(c.m_pszFourCC, 4));
        const bool bRgba = c.m_eFormat == PIXFMT_RGBA8;
        // RGBA8 alone gets 32 bits and the blue-first masks; every compressed format leaves the
        // bit count and masks zero.
        EXPECT_EQ(U32At(file, 88), bRgba ? 32u : 0u);
        EXPECT_EQ(U32At(file, 92), bRgba ? 0xFF0000u : 0u);
        EXPECT_EQ(U32At(file, 96), bRgba ? 0xFF00u : 0u);
        EXPECT_EQ(U32At(file, 100), bRgba ? 0xFFu : 0u);
        EXPECT_EQ(U32At(file, 104), bRgba ? 0xFF000000u : 0u);
        EXPECT_EQ(U32At(file, 108), 0x401008u);
        // These fields must stay zero for every format written.
        for (size_t offset : {24, 112, 116, 120, 124})
            EXPECT_EQ(U32At(file, offset), 0u) << offset;
        if (c.m_dwDxgiFormat != 0) {
            // The DX10 header begins right after the standard header, with the DXGI value of the
            // case first.
            EXPECT_EQ(U32At(file, 128), c.m_dwDxgiFormat);
            EXPECT_EQ(U32At(file, 132), 3u);
            EXPECT_EQ(U32At(file, 136), 0u);
            EXPECT_EQ(U32At(file, 140), 1u);
            EXPECT_EQ(U32At(file, 144), 0u);
        }
        const std::string pixels = codectest::PixelBytes(image);
        // RGBA8 goes out blue first, as its masks say; everything else unchanged.
        std::string expectedData;
        // For RGBA8 the expected data is each level turned blue first, in level order. For other
        // formats the loop does not run and the pixels are compared as stored.
        for (uint32_t dwLevel = 0; bRgba && dwLevel < c.m_dwMipCount; ++dwLevel)
            expectedData += Bgra(imagekit::LevelOf(image, dwLevel));
        EXPECT_EQ(file.substr(start), bRgba ? expectedData : pixels);

        // Back through this reader: the same image.
        zelImage back;
        // Reading the file back must give the same format, level count and RGBA-ordered pixels, so
        // the writer's swap is undone by this reader.
        ASSERT_TRUE(imagekit::ReadInto(g_imagePolicyDDS, back, file));
        EXPECT_EQ(back.m_eFormat, c.m_eFormat);
        EXPECT_EQ(back.m_dwMipCount, c.m_dwMipCount);
        EXPECT_EQ(codectest::PixelBytes(back), pixels);
    }
}

TEST(ZelImagePolicyDDSOracle, WrittenFilesReadInPillowAndImageMagick)
{
    FileTree tree;
    const std::string folder = codectest::FolderOf(tree);
    const Rgba picture = imagekit::MakeNoise(16, 8, 21);

    // RGBA8: exact in both tools.
    zelImage rgba;
    imagekit::FillImage(rgba, picture);
    codectest::WriteThrough(g_imagePolicyDDS, rgba, folder, "rgba.dds");
    std::string oracle;
    EXPECT_TRUE(imagekit::PillowDecode(folder, "rgba.dds", oracle) == picture);
    EXPECT_TRUE(oracle.empty()) << oracle;
    // ImageMagick writes raw 8-bit RGBA, which must equal the picture byte for byte.
    const std::string run = imagekit::RunCommand("/usr/bin/convert '" + folder + "/rgba.dds' -depth 8 'rgba:" + folder +
                                                 "/rgba.raw'");
    ASSERT_TRUE(run.empty()) << run;
    const std::string magick = imagekit::ReadFileBytes(folder + "/rgba.raw");
    EXPECT_TRUE(magick == std::string(picture.m_bytes.begin(), picture.m_bytes.end()));

    // DXT1 and DXT5 with every level: Pillow's level 0 equals this decoder's.
    for (const zelPixelFormat eTarget : {PIXFMT_DXT1, PIXFMT_DXT5}) {
        SCOPED_TRACE(g_zelPixelFormats[eTarget].m_pszName);
        zelImage image;
        imagekit::FillImage(image, picture);
        image.GenerateMipmaps();
        // The assertion fixes the level count so that every level of a known chain is written.
        ASSERT_EQ(image.m_dwMipCount, 2u);
        ASSERT_TRUE(image.Compress(eTarget));
        codectest::WriteThrough(g_imagePolicyDDS, image, folder, "compressed.dds");
        const Rgba decoded = imagekit::PillowDecode(folder, "compressed.dds", oracle);
        ASSERT_TRUE(oracle.empty()) << oracle;
        // Pillow reads the first level only, so that level is compared with this decoder's own
        // decode of it.
        EXPECT_TRUE(decoded == LevelPixels(image, 0));
    }
}

TEST(ZelImagePolicyDDSOracle, CompressedImagesThroughDdsDecodeInPillowWithinTheirBounds)
{
    FileTree tree;
    const std::string folder = codectest::FolderOf(tree);
    struct Case
    {
        const char* m_pszWhat;
        Rgba m_picture;
        zelPixelFormat m_eTarget;
        double m_dMinPsnr;  // infinity: exact
    };
    // Infinity marks the cases that must decode exactly; the others have a PSNR floor.
    const double kExact = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"RGB565-exact tiles, DXT1", imagekit::MakeRgb565Tiles(32, 16), PIXFMT_DXT1, kExact},
        {"RGB565-exact tiles, DXT5", imagekit::MakeRgb565Tiles(32, 16), PIXFMT_DXT5, kExact},
        {"binary-alpha sprite, DXT5", imagekit::MakeBinaryAlphaSprite(32, 16), PIXFMT_DXT5, kExact},
        {"smooth gradient, DXT1", imagekit::MakeGradient(64, 64), PIXFMT_DXT1, 38.0},
        {"smooth gradient with alpha ramp, DXT5", imagekit::MakeGradient(64, 64, true), PIXFMT_DXT5, 38.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        zelImage image;
        imagekit::FillImage(image, c.m_picture);
        ASSERT_TRUE(image.Compress(c.m_eTarget));
        codectest::WriteThrough(g_imagePolicyDDS, image, folder, "compressed.dds");
        std::string oracle;
        const Rgba decoded = imagekit::PillowDecode(folder, "compressed.dds", oracle);
        ASSERT_TRUE(oracle.empty()) << oracle;
        const bool bAlpha = c.m_eTarget == PIXFMT_DXT5;
        // Exact cases compare whole pictures. The others need at least 38 dB, with alpha in the
        // measure only for DXT5.
        if (c.m_dMinPsnr == kExact) {
            EXPECT_TRUE(decoded == c.m_picture);
        } else {
            EXPECT_GE(imagekit::Psnr(decoded, c.m_picture, bAlpha), c.m_dMinPsnr);
        }
    }
}

TEST(ZelImagePolicyDDS, RefusedWritesWriteNothing)
{
    FileTree tree;
    const std::string folder = codectest::FolderOf(tree);
    struct Case
    {
        const char* m_pszWhat;
        zelPixelFormat m_eFormat;
        // When false no pixels are allocated, which gives the "no pixel data" refusal.
        bool m_bPixels;
        const char* m_pszMessage;
    };
    // The refusals for unsupported formats print the format's enum value.
    const Case cases[] = {
        {"RGB8", PIXFMT_RGB8, true, "zelImagePolicyDDS::Write: Unsupported pixel format: 0\n"},
        {"R8", PIXFMT_R8, true, "zelImagePolicyDDS::Write: Unsupported pixel format: 2\n"},
        {"RGBA16F", PIXFMT_RGBA16F, true, "zelImagePolicyDDS::Write: Unsupported pixel format: 4\n"},
        {"DXT5 without pixels", PIXFMT_DXT5, false, "zelImagePolicyDDS::Write: Image has no pixel data\n"},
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
        std::string printed;
        // An empty result means the file stays empty, and the message comes out in the kit's
        // warning form.
        EXPECT_EQ(codectest::WriteThrough(g_imagePolicyDDS, image, folder, "refused.dds", &printed), "");
        EXPECT_EQ(printed, imagekit::Warned(c.m_pszMessage));
    }
}

TEST(ZelImagePolicyDDS, CheckSignatureWantsTheMagicAndAWholeHeader)
{
    std::string header = "DDS " + std::string(124, '\0');
    std::string wrongMagic = header;
    wrongMagic[3] = '_';
    struct Case
    {
        const char* m_pszWhat;
        std::string m_bytes;
        bool m_bExpected;
    };
    // The zeroed header with the magic is accepted. One byte fewer, or a changed fourth magic
    // byte, is refused.
    const Case cases[] = {
        {"128 bytes", header, true},
        {"127 bytes", header.substr(0, 127), false},
        {"wrong magic", wrongMagic, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        EXPECT_EQ(g_imagePolicyDDS.CheckSignature(reinterpret_cast<const uint8_t*>(c.m_bytes.data()), c.m_bytes.size()),
                  c.m_bExpected);
    }
}

TEST(ZelImagePolicyDDS, SweepOfDamagedFilesAllocatesNoMoreThanTheFileHolds)
{
    // Nothing is allocated before every byte the header implies is found in the file, so no
    // request exceeds 8 times the input (a 24-bit surface grows by 4/3 into RGBA8).
    const auto bound = [](const std::string& input, const zelImage&, bool) { return uint64_t{8} * input.size(); };
    DdsSpec dxt5;
    dxt5.m_dwWidth = 8;
    dxt5.m_dwHeight = 8;
    dxt5.m_dwMipCount = 2;
    dxt5.m_fourCC[3] = '5';
    // Five blocks of 16 bytes: four for the 8 x 8 level and one for 4 x 4.
    dxt5.m_payload.assign(5 * 16, '\x33');
    DdsSpec rgb = RgbSpec(4, 4, 0x40, 24, true);
    rgb.m_dwMipCount = 3;
    // (16 + 4 + 1) pixels at 3 bytes each, 63 bytes for three 24-bit levels.
    rgb.m_payload.assign((16 + 4 + 1) * 3, '\x44');
    DdsSpec bc7;
    bc7.m_dwWidth = 4;
    bc7.m_dwHeight = 4;
    bc7.m_dwDxgiFormat = 98;
    // One 16-byte block for a single 4 x 4 BC7 surface.
    bc7.m_payload.assign(16, '\x55');
    for (const DdsSpec& spec : {dxt5, rgb, bc7}) {
        const std::string file = imagekit::BuildDds(spec);
        SCOPED_TRACE(std::to_string(file.size()) + "-byte file");
        // File size minus payload size is where the payload begins, the header length including
        // any DX10 header. The sweep's returned value must exceed the file's length.
        EXPECT_GT(imagekit::SweepReader(g_imagePolicyDDS, file, file.size() - spec.m_payload.size(), bound), file.size());
    }
}
