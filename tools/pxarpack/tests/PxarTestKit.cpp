/*
 * Builds the inputs for the pxarpack tests and reads back their outputs. Fixed generators make
 * pictures, and the engine's PNG policy turns them into PNG bytes through a temporary file. A few
 * formats are assembled byte by byte, and FillHostileTree writes damaged variants into a ScanTree.
 * Each ScanTree owns a uniquely named folder under the temporary directory for its lifetime, and
 * its Write creates any missing parent folders. BuildAndCapture points the builder's globals at a
 * tree and an archive path before running it. ReadArchiveFile then decodes the result at fixed
 * little-endian offsets for ExpectDataBackToBack and the tests to check.
 */
#include "PxarTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include "BuildArchive.h"
#include "image/PngBuilder.h"
#include "reduda/image/image.h"
#include "reduda/image/imageFormats/imagePolicyPNG.h"

namespace pxartest
{
namespace fs = std::filesystem;

// Red rises from 0 in the first column to 255 in the last, and green does the same down the rows;
// for a width of 8, column 7 gives 7 * 255 / 7 = 255. A side of 1 divides by 1 instead of 0, so
// that channel stays 0. Blue is (x + y) * 4 cut to its low 8 bits, so it wraps every 64 steps.
Picture MakeGradient(uint32_t dwWidth, uint32_t dwHeight)
{
    Picture picture(dwWidth, dwHeight);
    for (uint32_t y = 0; y < dwHeight; ++y)
        for (uint32_t x = 0; x < dwWidth; ++x)
            picture.Set(x, y, static_cast<uint8_t>(x * 255 / (dwWidth > 1 ? dwWidth - 1 : 1)),
                        static_cast<uint8_t>(y * 255 / (dwHeight > 1 ? dwHeight - 1 : 1)),
                        static_cast<uint8_t>((x + y) * 4), 255);
    return picture;
}

// The generator is seeded with dwSeed and drawn three times per pixel in row order, so the same
// size and seed always give the same picture; each draw keeps only its low 8 bits.
Picture MakeNoise(uint32_t dwWidth, uint32_t dwHeight, uint32_t dwSeed)
{
    Picture picture(dwWidth, dwHeight);
    std::mt19937 random(dwSeed);
    for (uint32_t y = 0; y < dwHeight; ++y)
        for (uint32_t x = 0; x < dwWidth; ++x)
            picture.Set(x, y, static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                        static_cast<uint8_t>(random()), 255);
    return picture;
}

Picture MakeRgb565Tiles(uint32_t dwWidth, uint32_t dwHeight)
{
    Picture picture(dwWidth, dwHeight);
    for (uint32_t y = 0; y < dwHeight; ++y)
        for (uint32_t x = 0; x < dwWidth; ++x) {
            // The tile index comes from the 4 x 4 cell, and the 5-, 6- and 5-bit channel values
            // are taken from it, so all pixels of a cell share one colour.
            const uint32_t tile = (y / 4) * 7 + (x / 4) * 3;
            const uint32_t r5 = (tile * 5) & 31, g6 = (tile * 11) & 63, b5 = (tile * 13 + 7) & 31;
            // Each channel is widened by repeating its top bits in the low ones, so it survives a
            // round trip through RGB565 unchanged: r5 = 31 gives 248 | 7 = 255, and r5 = 1 gives 8
            // | 0 = 8.
            picture.Set(x, y, static_cast<uint8_t>(r5 << 3 | r5 >> 2), static_cast<uint8_t>(g6 << 2 | g6 >> 4),
                        static_cast<uint8_t>(b5 << 3 | b5 >> 2), 255);
        }
    return picture;
}

Picture MakeSprite(uint32_t dwWidth, uint32_t dwHeight, uint32_t dwSeed)
{
    // Starts from noise with the same seed, then clears every pixel outside an ellipse centred on
    // the picture to 0, 0, 0, 0.
    Picture picture = MakeNoise(dwWidth, dwHeight, dwSeed);
    const double cx = dwWidth / 2.0, cy = dwHeight / 2.0;
    for (uint32_t y = 0; y < dwHeight; ++y)
        for (uint32_t x = 0; x < dwWidth; ++x) {
            // Distances are measured from pixel centres and scaled by radii of 0.4 of the width
            // and 0.35 of the height. In a 24 x 20 sprite, pixel (0, y) has dx = (0.5 - 12) / 9.6,
            // about -1.2, so it is outside whatever dy is.
            const double dx = (x + 0.5 - cx) / (dwWidth * 0.4), dy = (y + 0.5 - cy) / (dwHeight * 0.35);
            if (dx * dx + dy * dy > 1.0)
                picture.Set(x, y, 0, 0, 0, 0);
        }
    return picture;
}

Picture MakeVisibleRect(uint32_t dwWidth, uint32_t dwHeight, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
{
    // The constructor's vector is zero-filled, so every pixel outside the rectangle is 0, 0, 0, 0.
    // Set does no bounds check, so the rectangle must lie within the picture. Red 40 * x and green
    // 30 * y keep only their low 8 bits.
    Picture picture(dwWidth, dwHeight);
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            picture.Set(x, y, static_cast<uint8_t>(40 * x), static_cast<uint8_t>(30 * y), 200, 255);
    return picture;
}

std::string EncodePng(const Picture& picture)
{
    // Describes a single-level RGBA8 image of the picture's size, so the policy writes one PNG of
    // it; the picture's bytes are copied into it as they are.
    zelImage image;
    image.m_dwWidth = picture.m_dwWidth;
    image.m_dwHeight = picture.m_dwHeight;
    image.m_eFormat = PIXFMT_RGBA8;
    image.m_dwMipCount = 1;
    EXPECT_TRUE(image.AllocatePixels());
    // An empty picture has nothing to copy, and data() of an empty vector may be null.
    if (!picture.m_bytes.empty())
        std::memcpy(image.m_pixels.Bytes(), picture.m_bytes.data(), picture.m_bytes.size());
    // The policy writes to a FILE, so the PNG goes to an anonymous temporary file, which is
    // flushed and then read back from its start.
    FILE* pFile = std::tmpfile();
    EXPECT_NE(pFile, nullptr);
    if (pFile == nullptr)
        return {};
    zelImageLoadParams params = image.MakeLoadParams();
    g_imagePolicyPNG.Write(params, pFile);
    std::fflush(pFile);
    std::string bytes;
    std::rewind(pFile);
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pFile)) > 0)
        bytes.append(buffer, got);
    std::fclose(pFile);
    // The PNG signature alone is 8 bytes, so any output no longer than that holds no chunk.
    EXPECT_GT(bytes.size(), 8u) << "the PNG policy wrote nothing";
    return bytes;
}

namespace
{
void PutLe32(std::string& out, uint32_t value)
{
    // Writes the least significant byte first: 0x12345678 appends 78 56 34 12.
    for (int shift = 0; shift <= 24; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}
}

std::string PngHeaderOnly(uint32_t dwWidth, uint32_t dwHeight)
{
    return pngkit::BuildPng({dwWidth, dwHeight});
}

std::string DdsDxt1(uint32_t dwWidth, uint32_t dwHeight, uint32_t dwMipCount, const std::string& payload)
{
    // After the 4-byte magic come little-endian 32-bit header words: header size 124, flags,
    // height, width, level 0's byte size, depth 0 and the level count, then 11 reserved words.
    std::string dds = "DDS ";
    PutLe32(dds, 124);
    PutLe32(dds, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000);
    PutLe32(dds, dwHeight);
    PutLe32(dds, dwWidth);
    // DXT1 takes 8 bytes per 4 x 4 block, with each side rounded up to whole blocks: 10 x 6 gives
    // 3 * 2 * 8 = 48.
    PutLe32(dds, ((dwWidth + 3) / 4) * ((dwHeight + 3) / 4) * 8);
    PutLe32(dds, 0);
    PutLe32(dds, dwMipCount);
    dds.append(44, '\0');
    // The pixel-format block holds its size 32, a flag, the FourCC DXT1, and 20 zero bytes for the
    // bit count and masks.
    PutLe32(dds, 32);
    PutLe32(dds, 0x4);
    dds += "DXT1";
    dds.append(20, '\0');
    // The caps word and 16 more zero bytes complete 128 bytes before the payload, which is
    // appended unchanged.
    PutLe32(dds, 0x1000 | 0x400000 | 0x8);
    dds.append(16, '\0');
    return dds + payload;
}

ScanTree::ScanTree()
{
    // The random number keeps separate runs apart, and the counter keeps trees within one process
    // apart even if the random device repeats a value. Leftovers of an earlier folder with the
    // same name are removed before it is created afresh.
    static std::atomic<int> s_counter{0};
    std::random_device seed;
    m_root = fs::temp_directory_path() /
             ("pxarpack-" + std::to_string(seed()) + "-" + std::to_string(s_counter++));
    fs::remove_all(m_root);
    fs::create_directories(m_root);
}

ScanTree::~ScanTree()
{
    // Uses the non-throwing overload, because a throwing destructor during unwinding would end the
    // program; a folder that cannot be removed is simply left behind.
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
}

fs::path ScanTree::Native(const std::string& relative) const
{
    // The relative name is taken as UTF-8 bytes through std::u8string, so non-ASCII names reach
    // the file system the same way whatever the narrow encoding is. An empty name gives the root
    // itself.
    return relative.empty() ? m_root : m_root / fs::path(std::u8string(relative.begin(), relative.end()));
}

std::string ScanTree::Path() const
{
    // Gives the root back as UTF-8 bytes, the reverse of the conversion in Native.
    const std::u8string text = m_root.u8string();
    return std::string(text.begin(), text.end());
}

void ScanTree::Write(const std::string& relative, const std::string& bytes) const
{
    // Missing folders are created first, so nested names need no setup; an existing file is
    // replaced, not appended to.
    const fs::path path = Native(relative);
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    EXPECT_TRUE(out.good()) << "could not write " << relative;
}

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file in binary mode; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string BuildAndCapture(const std::string& scan, const std::string& archivePath)
{
    // The builder reads its paths from these globals, which keep pointers into the caller's
    // strings, so both strings must outlive the call.
    scanDirectory = scan.c_str();
    outputFile = archivePath.c_str();
    // Flushing before the capture keeps earlier buffered output out of the result, and flushing
    // after it brings in whatever the builder left in the buffer.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    BuildArchive();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

namespace
{
template <typename T>
T Field(const std::string& bytes, size_t offset)
{
    // Reads sizeof(T) bytes little-endian. A field running past the end reads as zero instead of
    // throwing. For int16_t, the raw value 0xFFFE becomes -2.
    T value{};
    if (offset + sizeof(T) > bytes.size())
        return value;
    uint64_t raw = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        raw |= uint64_t{static_cast<unsigned char>(bytes[offset + i])} << (8 * i);
    return static_cast<T>(raw);
}
}

ReadArchive ReadArchiveFile(const fs::path& path)
{
    ReadArchive archive;
    archive.m_bytes = ReadBytes(path);
    const std::string& b = archive.m_bytes;
    // The header is 20 bytes: magic 4, version 4, entry count 4 and pixel data start 8.
    EXPECT_GE(b.size(), 20u) << "no header in " << path;
    if (b.size() < 20)
        return archive;
    archive.m_magic = b.substr(0, 4);
    archive.m_dwVersion = Field<uint32_t>(b, 4);
    archive.m_dwNumEntries = Field<uint32_t>(b, 8);
    archive.m_qwPixelDataStart = Field<uint64_t>(b, 12);
    // Each entry takes 96 bytes in a table right after the header. The count is widened to 64 bits
    // so the product cannot wrap. Two entries end the table at 212.
    EXPECT_GE(b.size(), 20 + 96 * uint64_t{archive.m_dwNumEntries}) << "table cut short in " << path;
    if (b.size() < 20 + 96 * uint64_t{archive.m_dwNumEntries})
        return archive;
    for (uint32_t i = 0; i < archive.m_dwNumEntries; ++i) {
        const size_t at = 20 + 96 * size_t{i};
        ReadEntry e;
        // The name field is 64 bytes; the name runs to the first zero or, failing that, to the
        // field's end.
        e.m_nameField = b.substr(at, 64);
        e.m_name = e.m_nameField.substr(0, e.m_nameField.find('\0'));
        // Offsets within the entry: data offset at 64, size at 72, then 16-bit crop, size, mip
        // count, format and source size from 76 to 90, and signed offsets at 92 and 94.
        e.m_qwDataOffset = Field<uint64_t>(b, at + 64);
        e.m_dwDataSize = Field<uint32_t>(b, at + 72);
        e.m_wCropX = Field<uint16_t>(b, at + 76);
        e.m_wCropY = Field<uint16_t>(b, at + 78);
        e.m_wWidth = Field<uint16_t>(b, at + 80);
        e.m_wHeight = Field<uint16_t>(b, at + 82);
        e.m_wMipCount = Field<uint16_t>(b, at + 84);
        e.m_wFormat = Field<uint16_t>(b, at + 86);
        e.m_wSourceWidth = Field<uint16_t>(b, at + 88);
        e.m_wSourceHeight = Field<uint16_t>(b, at + 90);
        e.m_sOffsetX = Field<int16_t>(b, at + 92);
        e.m_sOffsetY = Field<int16_t>(b, at + 94);
        // Data offsets are relative to the pixel data start. A start past the end leaves m_data
        // empty, since substr would throw there; a size running past the end is cut short by
        // substr.
        const uint64_t qwStart = archive.m_qwPixelDataStart + e.m_qwDataOffset;
        if (qwStart <= b.size())
            e.m_data = b.substr(static_cast<size_t>(qwStart), e.m_dwDataSize);
        archive.m_entries.push_back(e);
    }
    return archive;
}

void ExpectDataBackToBack(const ReadArchive& archive)
{
    // The layout expected is version 2, pixel data right after the table, each entry's data at the
    // running sum of the earlier sizes, and nothing after the last data. With sizes 64 and 5456,
    // the offsets must be 0 and 64 and the two-entry file 212 + 5520 bytes long.
    EXPECT_EQ(archive.m_magic, "PXAR");
    EXPECT_EQ(archive.m_dwVersion, 2u);
    EXPECT_EQ(archive.m_qwPixelDataStart, 20 + 96 * uint64_t{archive.m_dwNumEntries});
    uint64_t qwNext = 0;
    for (const ReadEntry& e : archive.m_entries) {
        SCOPED_TRACE(e.m_name);
        EXPECT_EQ(e.m_qwDataOffset, qwNext);
        // Every byte after the name in its 64-byte field must be zero.
        EXPECT_EQ(e.m_nameField.find_first_not_of('\0', e.m_name.size()), std::string::npos)
            << "bytes after the name are not zero";
        qwNext += e.m_dwDataSize;
    }
    EXPECT_EQ(archive.m_bytes.size(), archive.m_qwPixelDataStart + qwNext);
}

}  // namespace pxartest

namespace pxartest
{
namespace
{
// The PNG with its image data spread over IDAT chunks of at most n bytes.
std::string SplitImageData(const std::string& png, size_t n)
{
    // Walks the chunks after the 8-byte signature; each wraps its data in 12 bytes of big-endian
    // length, type and CRC. All IDAT data is joined in order, chunks before the first IDAT go to
    // head, and later ones go to tail.
    std::string head, data, tail;
    size_t at = 8;
    // The walk stops once fewer than 12 bytes remain, too few for even an empty chunk.
    while (at + 12 <= png.size()) {
        const uint32_t length = (uint32_t{static_cast<unsigned char>(png[at])} << 24) |
                                (uint32_t{static_cast<unsigned char>(png[at + 1])} << 16) |
                                (uint32_t{static_cast<unsigned char>(png[at + 2])} << 8) |
                                uint32_t{static_cast<unsigned char>(png[at + 3])};
        const std::string type = png.substr(at + 4, 4);
        const std::string chunk = png.substr(at, 12 + length);
        if (type == "IDAT")
            data += png.substr(at + 8, length);
        else if (data.empty())
            head += chunk;
        else
            tail += chunk;
        at += 12 + length;
    }
    std::string out = png.substr(0, 8) + head;
    // Splits the data into pieces of n bytes: 150 bytes with n = 64 give IDATs of 64, 64 and 22.
    for (size_t i = 0; i < data.size(); i += n)
        out += pngkit::Chunk("IDAT", data.substr(i, n));
    return out + tail;
}
}

size_t FillHostileTree(const ScanTree& tree)
{
    size_t images = 0;
    const std::string sprite = EncodePng(MakeSprite(24, 20, 11));
    // Cut inside the image data, held in many small chunks: the rows decoded before the
    // cut stay.
    const std::string split = SplitImageData(EncodePng(MakeNoise(24, 20, 12)), 64);
    // Keeps the first two thirds of the re-chunked file.
    tree.Write("sprites/cut_in_data.png", split.substr(0, split.size() * 2 / 3));
    ++images;
    std::string badCrc = sprite;
    // Offset 29 is past the 8-byte signature, IHDR's length and type (8 bytes) and its 13 data
    // bytes, so this flips the first byte of IHDR's CRC.
    badCrc[8 + 8 + 13] ^= 0x5a;
    tree.Write("sprites/bad_crc.png", badCrc);
    ++images;
    tree.Write("sprites/huge_buffer.png", PngHeaderOnly(32768, 32768));
    tree.Write("sprites/huge_side.png", PngHeaderOnly(100000, 4));
    tree.Write("sprites/zero_side.png", PngHeaderOnly(0, 16));
    images += 3;
    const std::string small = EncodePng(MakeNoise(6, 5, 4));
    // Writes every strict prefix, from the empty file to one byte short, each as its own image, so
    // a PNG of s bytes adds s images.
    for (size_t n = 0; n < small.size(); ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "graphics/prefix_%03zu.png", n);
        tree.Write(name, small.substr(0, n));
        ++images;
    }
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    // Seven offsets files, each beside its own copy of the same sprite: nesting 5000 deep, an
    // array, a nested object, a number beyond any integer, bytes that are not text, an unclosed
    // object, and a value below the 32-bit range.
    const char* const offsets[] = {deep.c_str(), "[]", "{\"offset_x\": {\"a\": 1}}", "{\"offset_y\": 1e300}",
                                   "\xff\xfe\x00garbage", "{\"offset_x\": 5", "{\"offset_x\": -2147483649}"};
    for (size_t i = 0; i < std::size(offsets); ++i) {
        const std::string name = "sprites/offsets_" + std::to_string(i) + ".png";
        tree.Write(name, sprite);
        tree.Write(name + ".json", offsets[i]);
        ++images;
    }
    // The count is 2 + 3 + small.size() + 7.
    return images;
}
}  // namespace pxartest
