#pragma once
// The image test kit, shared by the tests of the image class and of every format policy:
// generated pictures, builders for files no tool writes (BMP variants, DDS with or without
// the DX10 header), a small BC1/BC3 decoder, a probe on the image-allocator hook, a
// capture of the engine's warnings, the sweep harness that feeds a reader damaged inputs,
// and the runner of the Linux oracles (Pillow through /usr/bin/python3, ImageMagick).

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "reduda/image/image.h"
#include "reduda/image/imageFormats/imagePolicy.h"

namespace imagekit
{

// An RGBA8 picture: bytes red, green, blue, alpha; row 0 the top row.
struct Rgba
{
    uint32_t m_dwWidth = 0;
    uint32_t m_dwHeight = 0;
    std::vector<uint8_t> m_bytes;

    Rgba() = default;
    Rgba(uint32_t dwWidth, uint32_t dwHeight) : m_dwWidth(dwWidth), m_dwHeight(dwHeight), m_bytes(size_t{dwWidth} * dwHeight * 4) {}
    uint8_t* At(uint32_t x, uint32_t y) { return &m_bytes[(size_t{y} * m_dwWidth + x) * 4]; }
    const uint8_t* At(uint32_t x, uint32_t y) const { return &m_bytes[(size_t{y} * m_dwWidth + x) * 4]; }
    bool operator==(const Rgba&) const = default;
};

// Generators.
// Smooth ramps in every channel (alpha 255, or a ramp too when bAlphaRamp).
Rgba MakeGradient(uint32_t dwWidth, uint32_t dwHeight, bool bAlphaRamp = false);
// Fixed-seed noise in every channel.
Rgba MakeNoise(uint32_t dwWidth, uint32_t dwHeight, uint32_t dwSeed, bool bOpaque = false);
// One colour per 4 x 4 tile, every channel exact in RGB565 (and alpha 255).
Rgba MakeRgb565Tiles(uint32_t dwWidth, uint32_t dwHeight);
// A sprite whose alpha is 0 or 255 only, over RGB565-exact colours per 4 x 4 tile.
Rgba MakeBinaryAlphaSprite(uint32_t dwWidth, uint32_t dwHeight);

// An RGBA8 zelImage holding the picture (one level).
void FillImage(zelImage& image, const Rgba& picture);
// Level i of an RGBA8 image as a picture.
Rgba LevelOf(const zelImage& image, uint32_t dwLevel);
// The picture with every alpha byte 255.
Rgba Opaque(Rgba picture);

// One pixel of an RGBA8 image: red, green, blue, alpha.
using Pixel = std::vector<uint8_t>;
// The pixels of an RGBA8 image's first level, row by row.
std::vector<Pixel> PixelsOf(const zelImage& image);

// BMP files as no tool writes them. Rows are given top row first, unpadded; the builder
// pads them to 4 bytes and stores them bottom-up, or top-down for a negative height.
struct BmpSpec
{
    uint16_t m_wBits = 24;
    int32_t m_iWidth = 0;
    int32_t m_iHeight = 0;             // negative: stored top row first
    std::vector<uint32_t> m_palette;   // entries as the file holds them: 0xRRGGBB read B, G, R, 0
    uint32_t m_dwColoursUsed = 0;
    uint32_t m_dwInfoSize = 40;        // the header-size field; the header is padded to it
    int64_t m_iPixelOffset = -1;       // -1: right after the palette
    uint32_t m_dwCompression = 0;
    std::vector<std::vector<uint8_t>> m_rows;
};
std::string BuildBmp(const BmpSpec& spec);
// Sets a little-endian 32-bit field of a built file (for values the builder cannot lay out).
void PatchU32(std::string& file, size_t offset, uint32_t value);
// The rows of a picture at 16, 24 or 32 bits (16: five bits a channel, the top bits).
std::vector<std::vector<uint8_t>> BmpRowsFromRgba(const Rgba& picture, uint16_t wBits);
// The rows of an index picture at 4 or 8 bits.
std::vector<std::vector<uint8_t>> BmpRowsFromIndices(const std::vector<uint8_t>& indices, uint32_t dwWidth,
                                                    uint32_t dwHeight, uint16_t wBits);

// DDS files: the 124-byte header (flags as given) and, when m_dwDxgiFormat is set, the
// 20-byte DX10 header, then the payload.
struct DdsSpec
{
    uint32_t m_dwWidth = 0;
    uint32_t m_dwHeight = 0;
    uint32_t m_dwMipCount = 0;
    uint32_t m_dwHeaderFlags = 0x1007;   // caps, height, width, pixel format
    uint32_t m_dwPitchOrLinearSize = 0;
    uint32_t m_dwPixelFlags = 0x4;       // FourCC
    char m_fourCC[4] = {'D', 'X', 'T', '1'};
    uint32_t m_dwRgbBits = 0;
    uint32_t m_masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    uint32_t m_dwCaps = 0x1000;
    uint32_t m_dwDxgiFormat = 0;         // non-zero: FourCC "DX10" and the DX10 header
    std::string m_payload;
};
std::string BuildDds(const DdsSpec& spec);

// BC1 (DXT1) and BC3 (DXT5) decoding of a whole level, w x h pixels.
Rgba DecodeBc1(const uint8_t* pBlocks, uint32_t dwWidth, uint32_t dwHeight);
Rgba DecodeBc3(const uint8_t* pBlocks, uint32_t dwWidth, uint32_t dwHeight);
void DecodeBc1Block(const uint8_t* pBlock, bool bFourColourOnly, uint8_t (&out)[16 * 4]);
void DecodeBc3AlphaBlock(const uint8_t* pBlock, uint8_t (&alpha)[16]);

// Peak signal-to-noise ratio over the RGB (or RGBA) bytes of two pictures.
double Psnr(const Rgba& a, const Rgba& b, bool bWithAlpha);

// The image allocator that records every request, can refuse requests, and counts what
// is still held.
class AllocatorProbe final : public zelImageAllocator
{
public:
    AllocatorProbe();
    ~AllocatorProbe();
    AllocatorProbe(const AllocatorProbe&) = delete;
    AllocatorProbe& operator=(const AllocatorProbe&) = delete;

    void* Allocate(uint64_t qwBytes) override;
    void Free(void* pData) override;

    uint64_t m_qwLargest = 0;
    uint64_t m_qwRequests = 0;
    int64_t m_iHeld = 0;
    // The most bytes its blocks held at one time.
    uint64_t m_qwPeakBytes = 0;
    // Requests of at least this many bytes are refused.
    uint64_t m_qwRefuseFrom = UINT64_MAX;
    // From 0 to 255: every block handed out holds this byte throughout, as a reused block
    // holds what was there before.
    int m_iFill = -1;
    std::vector<uint64_t> m_requests;

private:
    zelImageAllocator* m_pPrevious;
    std::unordered_map<void*, uint64_t> m_sizes;
    uint64_t m_qwHeldBytes = 0;
};

// Captures what the engine prints (standard output) while in scope.
class CapturedOutput
{
public:
    CapturedOutput();
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;
    // Ends the capture and gives the text.
    std::string Take();

private:
    bool m_bCapturing = true;
};
// How a warning reaches standard output.
inline std::string Warned(const std::string& text)
{
    return "!!! " + text;
}

// A policy's Read on a fresh image with the given bytes.
bool ReadInto(zelImagePolicy& policy, zelImage& image, const std::string& bytes, const char* pszName = "test");
// Expects the policy to refuse the bytes with exactly one warning, `warning`, before it
// asks for any image buffer (a hostile size must cost nothing).
void ExpectRefusedBeforeAllocating(zelImagePolicy& policy, const std::string& bytes, const std::string& warning);
// What loading a file through the image class by its extension (as pxarpack loads) gave:
// the result, whether a true result came with the whole pixel buffer, the engine
// assertions raised, and the processor time of the load. What it printed is dropped.
struct FileLoad
{
    bool m_bResult = false;
    bool m_bConsistent = false;
    std::vector<std::string> m_asserts;
    double m_dCpuSeconds = 0;
};
FileLoad LoadFile(const std::string& path);

// What a policy's Write puts in a stream (a temporary file opened in binary mode); with
// pPrinted, what the engine printed meanwhile is captured there.
std::string WriteToBytes(zelImagePolicy& policy, zelImage& image, std::string* pPrinted = nullptr);

// The sweep: every truncated prefix, every header byte flipped, huge values in every
// 16- and 32-bit header field, and a fixed-seed mutation run. Each input goes to Read on
// a fresh image: the result must be false or an image whose buffer holds DataSize bytes;
// no allocation may exceed 1 GiB, nor the bound that allocationBound gives for the input
// and the image it produced. Gives the number of inputs read.
using AllocationBound = std::function<uint64_t(const std::string& input, const zelImage& image, bool bResult)>;
size_t SweepReader(zelImagePolicy& policy, const std::string& file, size_t headerBytes,
                   const AllocationBound& allocationBound);

// The Linux oracles. RunPython runs /usr/bin/python3 on the script with the arguments in
// the folder; the result is empty on success, else the reason (status and output).
std::string RunPython(const std::string& folder, const std::string& script, const std::vector<std::string>& args);
std::string RunCommand(const std::string& command);
// A picture Pillow decodes from a file: the file converted to RGBA, written raw by the
// oracle next to it. The reason is set when Pillow failed.
Rgba PillowDecode(const std::string& folder, const std::string& file, std::string& reason);
// Writes a picture as a PNG (through Pillow), for tools that convert from it.
std::string PillowWritePng(const std::string& folder, const std::string& file, const Rgba& picture);

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

}
