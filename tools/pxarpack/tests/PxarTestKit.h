#pragma once
// What the pxarpack tests share: scan trees in a folder of their own, generated pictures
// written as PNG through the engine's PNG policy, the few files no tool writes (a PNG
// header alone, a DDS with mip maps), a build run in-process with its console output
// captured, and the archive read back field by field at the offsets of the format.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pxartest
{

// An RGBA8 picture: bytes red, green, blue, alpha; row 0 the top row.
struct Picture
{
    uint32_t m_dwWidth = 0;
    uint32_t m_dwHeight = 0;
    std::vector<uint8_t> m_bytes;

    Picture() = default;
    Picture(uint32_t dwWidth, uint32_t dwHeight) : m_dwWidth(dwWidth), m_dwHeight(dwHeight), m_bytes(size_t{dwWidth} * dwHeight * 4) {}
    uint8_t* At(uint32_t x, uint32_t y) { return &m_bytes[(size_t{y} * m_dwWidth + x) * 4]; }
    void Set(uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        uint8_t* p = At(x, y);
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = a;
    }
};

// Generators. Every pixel opaque unless said otherwise.
Picture MakeGradient(uint32_t dwWidth, uint32_t dwHeight);
Picture MakeNoise(uint32_t dwWidth, uint32_t dwHeight, uint32_t dwSeed);
// One colour per 4 x 4 tile, each channel exact in RGB565.
Picture MakeRgb565Tiles(uint32_t dwWidth, uint32_t dwHeight);
// Alpha 0 or 255 in blobs, over noisy colours: a sprite.
Picture MakeSprite(uint32_t dwWidth, uint32_t dwHeight, uint32_t dwSeed);
// Transparent everywhere except the rectangle [x0, x1) x [y0, y1), which is opaque.
Picture MakeVisibleRect(uint32_t dwWidth, uint32_t dwHeight, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);

// The PNG file of a picture, written by the engine's PNG policy.
std::string EncodePng(const Picture& picture);
// The signature and an IHDR chunk claiming the size (8-bit RGBA), and IEND: no pixels.
std::string PngHeaderOnly(uint32_t dwWidth, uint32_t dwHeight);
// A DXT1 DDS file of the given size and level count; each level's blocks as given.
std::string DdsDxt1(uint32_t dwWidth, uint32_t dwHeight, uint32_t dwMipCount, const std::string& payload);

// A folder of the test's own, removed with everything in it when the object goes.
class ScanTree
{
public:
    ScanTree();
    ~ScanTree();
    ScanTree(const ScanTree&) = delete;
    ScanTree& operator=(const ScanTree&) = delete;

    std::filesystem::path Native(const std::string& relative = "") const;
    // The folder as the engine takes it (UTF-8).
    std::string Path() const;
    void Write(const std::string& relative, const std::string& bytes) const;
    void WritePng(const std::string& relative, const Picture& picture) const { Write(relative, EncodePng(picture)); }

private:
    std::filesystem::path m_root;
};

std::string ReadBytes(const std::filesystem::path& path);

// Runs BuildArchive in-process on the scan folder, writing the archive to archivePath,
// and gives what it printed.
std::string BuildAndCapture(const std::string& scanDirectory, const std::string& archivePath);

// A PXAR archive read back at the format's offsets, with no use of the builder's records.
struct ReadEntry
{
    std::string m_name;
    std::string m_nameField;  // all 64 bytes
    uint64_t m_qwDataOffset = 0;
    uint32_t m_dwDataSize = 0;
    uint16_t m_wCropX = 0, m_wCropY = 0, m_wWidth = 0, m_wHeight = 0, m_wMipCount = 0, m_wFormat = 0;
    uint16_t m_wSourceWidth = 0, m_wSourceHeight = 0;
    int16_t m_sOffsetX = 0, m_sOffsetY = 0;
    std::string m_data;
};
struct ReadArchive
{
    std::string m_bytes;
    std::string m_magic;
    uint32_t m_dwVersion = 0;
    uint32_t m_dwNumEntries = 0;
    uint64_t m_qwPixelDataStart = 0;
    std::vector<ReadEntry> m_entries;
};
// Fails the test (and gives what could be read) when the file is too short for its table.
ReadArchive ReadArchiveFile(const std::filesystem::path& path);

// Every entry's data lies right after the previous one's and the file ends with the last.
void ExpectDataBackToBack(const ReadArchive& archive);

}  // namespace pxartest

namespace pxartest
{
// A scan tree of damaged input: PNGs cut inside their data, with a bad checksum, with
// headers claiming sides or buffers beyond the engine's caps, every prefix of a valid PNG,
// and offsets files of every bad shape beside valid images. Gives the number of images.
size_t FillHostileTree(const ScanTree& tree);
}  // namespace pxartest
