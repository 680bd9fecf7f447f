/*
 * Helpers for the image tests. Generators build RGBA8 pictures in memory, and FillImage, LevelOf
 * and PixelsOf move them into and out of a zelImage. BuildBmp and BuildDds lay out hand-made files
 * byte by byte with the little-endian writers PutU16 and PutU32. A reference BC1/BC3 decoder and
 * Psnr let tests measure compressed output against its source. AllocatorProbe installs itself as
 * the image allocator for its lifetime and restores what it replaced, so nested probes must end in
 * reverse order of creation; CapturedOutput wraps gtest's stdout capture. SweepReader runs each
 * damaged input under a fresh probe and capture, and the oracle helpers run python3 through popen,
 * exchanging raw files in a folder.
 */
#include "image/ImageTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>

#include "RecordedAsserts.h"
#include "ThreadCpuTime.h"

#ifdef _WIN32
// Maps the POSIX pipe calls used by RunCommand to their MSVC names.
#define popen _popen
#define pclose _pclose
#endif

namespace imagekit
{
namespace
{
// Low byte first: 0x1234 appends 0x34 then 0x12.
void PutU16(std::string& out, uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
// Appends four bytes, least significant first, as every BMP and DDS field here needs.
void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A channel value that RGB565 holds exactly: the top bits repeated into the low ones.
uint8_t Exact5(uint32_t v5)
{
    // Example: 31 gives 248|7 = 255 and 16 gives 128|4 = 132; taking the top five bits of either
    // returns the input.
    return static_cast<uint8_t>((v5 << 3) | (v5 >> 2));
}
// Example: 63 gives 252|3 = 255 and 32 gives 128|2 = 130.
uint8_t Exact6(uint32_t v6)
{
    return static_cast<uint8_t>((v6 << 2) | (v6 >> 4));
}

// Wraps text in single quotes for a POSIX shell, closing, escaping and reopening around each
// embedded quote, so it's becomes 'it'\''s'.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}
}

// Red rises with x, green with y and blue with x + y, each from 0 to 255. dwW and dwH are clamped
// to 1 so a width or height of 1 does not divide by zero. Example: width 5 gives dwW 4, so x = 2
// maps to 2*255/4 = 127.
Rgba MakeGradient(uint32_t dwWidth, uint32_t dwHeight, bool bAlphaRamp)
{
    Rgba picture(dwWidth, dwHeight);
    const uint32_t dwW = std::max<uint32_t>(dwWidth - 1, 1);
    const uint32_t dwH = std::max<uint32_t>(dwHeight - 1, 1);
    for (uint32_t y = 0; y < dwHeight; ++y) {
        for (uint32_t x = 0; x < dwWidth; ++x) {
            uint8_t* p = picture.At(x, y);
            p[0] = static_cast<uint8_t>(x * 255 / dwW);
            p[1] = static_cast<uint8_t>(y * 255 / dwH);
            p[2] = static_cast<uint8_t>((x + y) * 255 / (dwW + dwH));
            // The alpha ramp runs against red: 255 in column 0, down to 0 in the last column.
            p[3] = bAlphaRamp ? static_cast<uint8_t>(255 - (x * 255 / dwW)) : 255;
        }
    }
    return picture;
}

Rgba MakeNoise(uint32_t dwWidth, uint32_t dwHeight, uint32_t dwSeed, bool bOpaque)
{
    Rgba picture(dwWidth, dwHeight);
    std::mt19937 random(dwSeed);
    // One draw per byte in order, so a seed and size always give the same picture. With bOpaque
    // the alpha byte takes no draw, so the opaque and translucent pictures of one seed also differ
    // in colour.
    for (size_t i = 0; i < picture.m_bytes.size(); ++i)
        picture.m_bytes[i] = (bOpaque && i % 4 == 3) ? 255 : static_cast<uint8_t>(random() & 0xFF);
    return picture;
}

Rgba MakeRgb565Tiles(uint32_t dwWidth, uint32_t dwHeight)
{
    Rgba picture(dwWidth, dwHeight);
    for (uint32_t y = 0; y < dwHeight; ++y) {
        for (uint32_t x = 0; x < dwWidth; ++x) {
            // All pixels of a 4 x 4 tile share dwTile. Example: x = 5, y = 9 gives 2*131 + 1*17 =
            // 279; red is Exact5(1953 % 32) = Exact5(1) = 8.
            const uint32_t dwTile = (y / 4) * 131 + (x / 4) * 17;
            uint8_t* p = picture.At(x, y);
            p[0] = Exact5((dwTile * 7) % 32);
            p[1] = Exact6((dwTile * 13 + 5) % 64);
            p[2] = Exact5((dwTile * 3 + 11) % 32);
            p[3] = 255;
        }
    }
    return picture;
}

Rgba MakeBinaryAlphaSprite(uint32_t dwWidth, uint32_t dwHeight)
{
    // Keeps the tile colours and rewrites only alpha: 255 inside a centred disc whose radius is
    // 0.4 of the smaller side, tested at pixel centres. Example: 10 x 10 has centre (5, 5) and
    // radius 4; pixel (1, 5) gives 12.25 <= 16 and is opaque, while pixel (0, 0) gives 40.5 and is
    // transparent.
    Rgba picture = MakeRgb565Tiles(dwWidth, dwHeight);
    const double cx = dwWidth / 2.0;
    const double cy = dwHeight / 2.0;
    const double radius = std::min(dwWidth, dwHeight) * 0.4;
    for (uint32_t y = 0; y < dwHeight; ++y) {
        for (uint32_t x = 0; x < dwWidth; ++x) {
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            picture.At(x, y)[3] = (dx * dx + dy * dy <= radius * radius) ? 255 : 0;
        }
    }
    return picture;
}

// Size, format and a single level are set before the buffer is allocated, then the picture is
// copied unchanged in row order. ASSERT_TRUE returns only from this void helper, so callers
// continue after a failed allocation unless they check HasFatalFailure.
void FillImage(zelImage& image, const Rgba& picture)
{
    image.m_dwWidth = picture.m_dwWidth;
    image.m_dwHeight = picture.m_dwHeight;
    image.m_eFormat = PIXFMT_RGBA8;
    image.m_dwMipCount = 1;
    ASSERT_TRUE(image.AllocatePixels());
    std::memcpy(image.m_pixels.m_pData, picture.m_bytes.data(), picture.m_bytes.size());
}

// The picture takes the level's dimensions from LevelDimension. Bytes are copied from LevelOffset
// only when the image is RGBA8 and the whole level lies inside the buffer; otherwise the picture
// keeps those dimensions with all bytes zero.
Rgba LevelOf(const zelImage& image, uint32_t dwLevel)
{
    Rgba picture(zelImage::LevelDimension(image.m_dwWidth, dwLevel), zelImage::LevelDimension(image.m_dwHeight, dwLevel));
    const uint64_t qwOffset = image.LevelOffset(dwLevel);
    if (image.m_eFormat == PIXFMT_RGBA8 && qwOffset + picture.m_bytes.size() <= image.m_pixels.m_qwSize)
        std::memcpy(picture.m_bytes.data(), image.m_pixels.Bytes() + qwOffset, picture.m_bytes.size());
    return picture;
}

// Takes its argument by value and returns the changed copy; starting at 3 and stepping 4 hits each
// alpha byte.
Rgba Opaque(Rgba picture)
{
    for (size_t i = 3; i < picture.m_bytes.size(); i += 4)
        picture.m_bytes[i] = 255;
    return picture;
}

// Reads Width()*Height() four-byte groups from the start of the buffer, which is level 0. The
// image must be RGBA8 with that many bytes. The product is widened to 64 bits before multiplying.
std::vector<Pixel> PixelsOf(const zelImage& image)
{
    std::vector<Pixel> pixels;
    const uint8_t* p = image.m_pixels.Bytes();
    for (uint64_t i = 0; i < uint64_t{image.Width()} * image.Height(); ++i)
        pixels.push_back(Pixel(p + i * 4, p + i * 4 + 4));
    return pixels;
}

std::string BuildBmp(const BmpSpec& spec)
{
    const uint64_t qwWidth = static_cast<uint64_t>(std::llabs(spec.m_iWidth));
    // Row stride rounded up to a multiple of 4 bytes: width 3 at 24 bits is (72+31)/32*4 = 12, and
    // width 5 at 4 bits is (20+31)/32*4 = 4.
    const uint64_t qwStride = (uint64_t{spec.m_wBits} * qwWidth + 31) / 32 * 4;
    // The 40 info bytes are always written, so an info size below 40 still places the palette
    // after them, while the size field records the value as given.
    const uint64_t qwPaletteOffset = 14 + std::max<uint32_t>(spec.m_dwInfoSize, 40);
    const uint64_t qwPaletteEnd = qwPaletteOffset + spec.m_palette.size() * 4;
    // A given offset below the palette's end does not move anything: rows still follow the
    // palette, and the offset field then points inside it.
    const uint64_t qwPixelOffset = spec.m_iPixelOffset >= 0 ? static_cast<uint64_t>(spec.m_iPixelOffset) : qwPaletteEnd;

    std::string out = "BM";
    PutU32(out, 0); // file size, patched below
    PutU32(out, 0);
    PutU32(out, static_cast<uint32_t>(qwPixelOffset));
    PutU32(out, spec.m_dwInfoSize);
    // Width and height go through two's complement, so a negative height keeps its sign in the
    // file.
    PutU32(out, static_cast<uint32_t>(spec.m_iWidth));
    PutU32(out, static_cast<uint32_t>(spec.m_iHeight));
    PutU16(out, 1);
    PutU16(out, spec.m_wBits);
    PutU32(out, spec.m_dwCompression);
    // The image-size field uses the number of rows given, not the height field.
    PutU32(out, static_cast<uint32_t>(qwStride * spec.m_rows.size()));
    PutU32(out, 2835);
    PutU32(out, 2835);
    PutU32(out, spec.m_dwColoursUsed);
    PutU32(out, 0);
    // 54 bytes are written by now; this zero-fills up to the palette offset when the info size
    // exceeds 40.
    out.resize(qwPaletteOffset, '\0');
    for (uint32_t entry : spec.m_palette)
        PutU32(out, entry);
    if (out.size() < qwPixelOffset)
        out.resize(qwPixelOffset, '\0');
    // Stored bottom row first unless the height is negative.
    const size_t rows = spec.m_rows.size();
    for (size_t i = 0; i < rows; ++i) {
        // Example: three rows with a positive height are written as rows 2, 1, 0.
        const std::vector<uint8_t>& row = spec.m_iHeight < 0 ? spec.m_rows[i] : spec.m_rows[rows - 1 - i];
        std::string stored(row.begin(), row.end());
        // Rows shorter than the stride are zero-padded, and longer ones are cut to it.
        stored.resize(qwStride, '\0');
        out += stored;
    }
    // The file size is known only after the rows, so bytes 2 to 5 are patched last.
    const uint32_t dwSize = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i)
        out[2 + i] = static_cast<char>((dwSize >> (8 * i)) & 0xFF);
    return out;
}

// Writes only the bytes inside the file, never growing it, so a field near the end is partly
// written and one past it is ignored.
void PatchU32(std::string& file, size_t offset, uint32_t value)
{
    for (size_t i = 0; i < 4 && offset + i < file.size(); ++i)
        file[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// At 16 bits, channels pack 5-5-5 with red at bit 10, low byte first: red 255, green 128, blue 0
// gives 0x7C00|0x0200 = 0x7E00, stored 0x00 0x7E. Any other depth stores blue, green, red, adding
// alpha at 32.
std::vector<std::vector<uint8_t>> BmpRowsFromRgba(const Rgba& picture, uint16_t wBits)
{
    std::vector<std::vector<uint8_t>> rows;
    for (uint32_t y = 0; y < picture.m_dwHeight; ++y) {
        std::vector<uint8_t> row;
        for (uint32_t x = 0; x < picture.m_dwWidth; ++x) {
            const uint8_t* p = picture.At(x, y);
            if (wBits == 16) {
                const uint16_t v = static_cast<uint16_t>(((p[0] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[2] >> 3));
                row.push_back(static_cast<uint8_t>(v & 0xFF));
                row.push_back(static_cast<uint8_t>(v >> 8));
            } else {
                row.push_back(p[2]);
                row.push_back(p[1]);
                row.push_back(p[0]);
                if (wBits == 32)
                    row.push_back(p[3]);
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Indices are read row-major, dwWidth*dwHeight of them. At 8 bits each is one byte; otherwise an
// even x opens a byte with its index in the high nibble and an odd x fills the low nibble, so
// indices 3 and 10 give 0x3A, and an odd width leaves the last low nibble 0.
std::vector<std::vector<uint8_t>> BmpRowsFromIndices(const std::vector<uint8_t>& indices, uint32_t dwWidth,
                                                    uint32_t dwHeight, uint16_t wBits)
{
    std::vector<std::vector<uint8_t>> rows;
    for (uint32_t y = 0; y < dwHeight; ++y) {
        std::vector<uint8_t> row;
        for (uint32_t x = 0; x < dwWidth; ++x) {
            const uint8_t index = indices[size_t{y} * dwWidth + x];
            if (wBits == 8)
                row.push_back(index);
            else if (x % 2 == 0)
                row.push_back(static_cast<uint8_t>(index << 4));
            else
                row.back() = static_cast<uint8_t>(row.back() | (index & 0x0F));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Fields follow the DDS order: magic, size 124, flags, height before width, pitch, depth, mip
// count and eleven reserved words, then the 32-byte pixel format and the caps words. Everything is
// written as given, so inconsistent flags and sizes reach the reader unchanged.
std::string BuildDds(const DdsSpec& spec)
{
    std::string out = "DDS ";
    PutU32(out, 124);
    PutU32(out, spec.m_dwHeaderFlags);
    PutU32(out, spec.m_dwHeight);
    PutU32(out, spec.m_dwWidth);
    PutU32(out, spec.m_dwPitchOrLinearSize);
    PutU32(out, 0); // depth
    PutU32(out, spec.m_dwMipCount);
    for (int i = 0; i < 11; ++i)
        PutU32(out, 0);
    // Pixel format.
    PutU32(out, 32);
    PutU32(out, spec.m_dwPixelFlags);
    // A non-zero DXGI format replaces the FourCC with DX10 and adds the 20-byte extension after
    // the main header.
    if (spec.m_dwDxgiFormat != 0)
        out += "DX10";
    else
        out.append(spec.m_fourCC, 4);
    PutU32(out, spec.m_dwRgbBits);
    for (uint32_t mask : spec.m_masks)
        PutU32(out, mask);
    PutU32(out, spec.m_dwCaps);
    // Caps2, caps3, caps4 and the last reserved word, all zero.
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 0);
    if (spec.m_dwDxgiFormat != 0) {
        PutU32(out, spec.m_dwDxgiFormat);
        PutU32(out, 3); // two-dimensional texture
        PutU32(out, 0);
        PutU32(out, 1); // array size
        PutU32(out, 0);
    }
    return out + spec.m_payload;
}

// Endpoints are RGB565 expanded as in Exact5 and Exact6. c0 > c1, or bFourColourOnly as in BC3
// colour halves, gives two colours at thirds between them; otherwise the third colour is the
// midpoint and the fourth is transparent black. Each texel takes two bits of the index word, texel
// 0 lowest, in row order.
void DecodeBc1Block(const uint8_t* pBlock, bool bFourColourOnly, uint8_t (&out)[16 * 4])
{
    const uint32_t c0 = pBlock[0] | (pBlock[1] << 8);
    const uint32_t c1 = pBlock[2] | (pBlock[3] << 8);
    uint8_t colours[4][4];
    for (int i = 0; i < 2; ++i) {
        const uint32_t c = i == 0 ? c0 : c1;
        colours[i][0] = Exact5((c >> 11) & 31);
        colours[i][1] = Exact6((c >> 5) & 63);
        colours[i][2] = Exact5(c & 31);
        colours[i][3] = 255;
    }
    for (int ch = 0; ch < 3; ++ch) {
        if (c0 > c1 || bFourColourOnly) {
            // Example: red endpoints 255 and 0 give 510/3 = 170 and 255/3 = 85.
            colours[2][ch] = static_cast<uint8_t>((2 * colours[0][ch] + colours[1][ch]) / 3);
            colours[3][ch] = static_cast<uint8_t>((colours[0][ch] + 2 * colours[1][ch]) / 3);
        } else {
            colours[2][ch] = static_cast<uint8_t>((colours[0][ch] + colours[1][ch]) / 2);
            colours[3][ch] = 0;
        }
    }
    colours[2][3] = 255;
    colours[3][3] = (c0 > c1 || bFourColourOnly) ? 255 : 0;
    // The top byte is widened before the 24-bit shift, so a byte of 0x80 or more is not shifted
    // into an int's sign bit.
    const uint32_t indices = pBlock[4] | (pBlock[5] << 8) | (pBlock[6] << 16) | (static_cast<uint32_t>(pBlock[7]) << 24);
    for (int i = 0; i < 16; ++i)
        std::memcpy(out + i * 4, colours[(indices >> (2 * i)) & 3], 4);
}

// With a0 > a1, six values are interpolated in sevenths; otherwise four in fifths, then 0 and 255.
// Example: a0 = 255, a1 = 0 gives values[2] = 6*255/7 = 218. The six index bytes form 48 bits,
// three per texel, texel 0 lowest.
void DecodeBc3AlphaBlock(const uint8_t* pBlock, uint8_t (&alpha)[16])
{
    const uint32_t a0 = pBlock[0];
    const uint32_t a1 = pBlock[1];
    uint32_t values[8] = {a0, a1};
    if (a0 > a1) {
        for (uint32_t i = 1; i < 7; ++i)
            values[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (uint32_t i = 1; i < 5; ++i)
            values[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        values[6] = 0;
        values[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= static_cast<uint64_t>(pBlock[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        alpha[i] = static_cast<uint8_t>(values[(bits >> (3 * i)) & 7]);
}

namespace
{
// Blocks are row-major, ceil(width/4) per row, 8 bytes each for BC1 and 16 for BC3. A BC3 block
// holds alpha first and colour at +8; the colour is decoded in four-colour mode, then its alpha is
// overwritten.
Rgba DecodeBlocks(const uint8_t* pBlocks, uint32_t dwWidth, uint32_t dwHeight, bool bBc3)
{
    Rgba picture(dwWidth, dwHeight);
    const uint32_t dwBlocksX = (dwWidth + 3) / 4;
    const uint32_t dwBlocksY = (dwHeight + 3) / 4;
    const size_t blockBytes = bBc3 ? 16 : 8;
    for (uint32_t by = 0; by < dwBlocksY; ++by) {
        for (uint32_t bx = 0; bx < dwBlocksX; ++bx) {
            const uint8_t* pBlock = pBlocks + (size_t{by} * dwBlocksX + bx) * blockBytes;
            uint8_t texels[16 * 4];
            DecodeBc1Block(bBc3 ? pBlock + 8 : pBlock, bBc3, texels);
            if (bBc3) {
                uint8_t alpha[16];
                DecodeBc3AlphaBlock(pBlock, alpha);
                for (int i = 0; i < 16; ++i)
                    texels[i * 4 + 3] = alpha[i];
            }
            // Edge texels beyond the picture are dropped. Example: 6 x 5 has 2 x 2 blocks, and
            // block (1, 1) writes only columns 4 and 5 of row 4.
            for (uint32_t r = 0; r < 4; ++r)
                for (uint32_t c = 0; c < 4; ++c)
                    if (bx * 4 + c < dwWidth && by * 4 + r < dwHeight)
                        std::memcpy(picture.At(bx * 4 + c, by * 4 + r), texels + (r * 4 + c) * 4, 4);
        }
    }
    return picture;
}
}

Rgba DecodeBc1(const uint8_t* pBlocks, uint32_t dwWidth, uint32_t dwHeight)
{
    return DecodeBlocks(pBlocks, dwWidth, dwHeight, false);
}

Rgba DecodeBc3(const uint8_t* pBlocks, uint32_t dwWidth, uint32_t dwHeight)
{
    return DecodeBlocks(pBlocks, dwWidth, dwHeight, true);
}

// Mean squared error over the bytes both pictures have, skipping alpha unless bWithAlpha;
// dimensions are not compared. Example: one byte off by 255 among three compared gives MSE 21675
// and 10*log10(3) ≈ 4.77.
double Psnr(const Rgba& a, const Rgba& b, bool bWithAlpha)
{
    double sum = 0.0;
    size_t count = 0;
    for (size_t i = 0; i < a.m_bytes.size() && i < b.m_bytes.size(); ++i) {
        if (!bWithAlpha && i % 4 == 3)
            continue;
        const double d = static_cast<double>(a.m_bytes[i]) - static_cast<double>(b.m_bytes[i]);
        sum += d * d;
        ++count;
    }
    // Identical bytes, or nothing compared, give 99 instead of an infinite ratio.
    if (count == 0 || sum == 0.0)
        return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(count)));
}

// Keeps what zelSetImageAllocator returns and hands it back in the destructor, so probes must be
// destroyed in reverse order of creation.
AllocatorProbe::AllocatorProbe() : m_pPrevious(zelSetImageAllocator(this)) {}

AllocatorProbe::~AllocatorProbe()
{
    zelSetImageAllocator(m_pPrevious);
}

// Each request is counted, logged and folded into m_qwLargest before the refusal test, so a
// refused request still shows. Sizes at or above m_qwRefuseFrom, or beyond size_t, return null
// without calling malloc.
void* AllocatorProbe::Allocate(uint64_t qwBytes)
{
    ++m_qwRequests;
    m_requests.push_back(qwBytes);
    m_qwLargest = std::max(m_qwLargest, qwBytes);
    if (qwBytes >= m_qwRefuseFrom || qwBytes > SIZE_MAX)
        return nullptr;
    void* p = std::malloc(static_cast<size_t>(qwBytes));
    if (p != nullptr) {
        ++m_iHeld;
        // Blocks are recorded by address so Free can subtract their size from the bytes held.
        m_sizes[p] = qwBytes;
        m_qwHeldBytes += qwBytes;
        m_qwPeakBytes = std::max(m_qwPeakBytes, m_qwHeldBytes);
        if (m_iFill >= 0)
            std::memset(p, m_iFill, static_cast<size_t>(qwBytes));
    }
    return p;
}

void AllocatorProbe::Free(void* pData)
{
    // The count drops on every call, known block or not, so freeing a block taken before the probe
    // takes m_iHeld below zero.
    --m_iHeld;
    // A block taken before the probe came is given back without a size.
    const auto it = m_sizes.find(pData);
    if (it != m_sizes.end()) {
        m_qwHeldBytes -= it->second;
        m_sizes.erase(it);
    }
    std::free(pData);
}

CapturedOutput::CapturedOutput()
{
    // Flushing first keeps stdio text buffered earlier out of the capture.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
}

CapturedOutput::~CapturedOutput()
{
    // A capture not yet taken is ended here, so the redirection does not outlive the object.
    if (m_bCapturing)
        Take();
}

std::string CapturedOutput::Take()
{
    // A second Take gives an empty string.
    if (!m_bCapturing)
        return {};
    m_bCapturing = false;
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

bool ReadInto(zelImagePolicy& policy, zelImage& image, const std::string& bytes, const char* pszName)
{
    // The name is set before the load parameters are made from the image. The byte pointer is
    // valid only during the call.
    image.SetFileName(pszName);
    zelImageLoadParams params = image.MakeLoadParams();
    return policy.Read(params, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void ExpectRefusedBeforeAllocating(zelImagePolicy& policy, const std::string& bytes, const std::string& warning)
{
    // The probe is made before the image, so the image's buffer, if any, is freed through the
    // probe. Because refused requests are counted too, any allocation attempt breaks the last
    // expectation.
    AllocatorProbe probe;
    zelImage image;
    CapturedOutput output;
    EXPECT_FALSE(ReadInto(policy, image, bytes));
    EXPECT_EQ(output.Take(), Warned(warning));
    EXPECT_EQ(probe.m_qwRequests, 0u) << "refused only after allocating";
}

FileLoad LoadFile(const std::string& path)
{
    FileLoad load;
    RecordedAsserts asserts;
    CapturedOutput quiet;
    zelImage image;
    // Only LoadFromPlatformFile is timed. A false result counts as consistent, so only a true
    // result without pixel data is flagged.
    const double dStart = ThreadCpuSeconds();
    load.m_bResult = image.LoadFromPlatformFile(path.c_str());
    load.m_dCpuSeconds = ThreadCpuSeconds() - dStart;
    load.m_bConsistent = !load.m_bResult || image.HasPixelData();
    load.m_asserts = asserts.Conditions();
    return load;
}

std::string WriteToBytes(zelImagePolicy& policy, zelImage& image, std::string* pPrinted)
{
    std::FILE* pFile = std::tmpfile();
    EXPECT_NE(pFile, nullptr);
    // EXPECT_NE records the failure but continues, so the null case returns here explicitly.
    if (pFile == nullptr)
        return "";
    zelImageLoadParams params = image.MakeLoadParams();
    std::optional<CapturedOutput> captured;
    // Output is captured only when asked; otherwise it passes through.
    if (pPrinted != nullptr)
        captured.emplace();
    policy.Write(params, pFile);
    if (captured)
        *pPrinted = captured->Take();
    // ftell gives the current position, taken as the bytes written, so Write must leave the
    // position at the end of its output.
    std::string bytes(static_cast<size_t>(std::ftell(pFile)), '\0');
    std::rewind(pFile);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), pFile), bytes.size());
    std::fclose(pFile);
    return bytes;
}

size_t SweepReader(zelImagePolicy& policy, const std::string& file, size_t headerBytes,
                   const AllocationBound& allocationBound)
{
    size_t runs = 0;
    // The image and capture sit in an inner scope, so the image's buffers are freed through this
    // run's probe before m_iHeld is checked, while the bound is taken while the image still
    // exists.
    const auto run = [&](const std::string& input, const std::string& what) {
        AllocatorProbe probe;
        bool bResult = false;
        uint64_t qwDataSize = 0;
        uint64_t qwBuffer = 0;
        uint64_t qwBound = 0;
        {
            zelImage image;
            CapturedOutput quiet;
            bResult = ReadInto(policy, image, input);
            qwDataSize = image.DataSize();
            qwBuffer = image.m_pixels.m_qwSize;
            qwBound = allocationBound(input, image, bResult);
        }
        ++runs;
        if (bResult) {
            EXPECT_EQ(qwBuffer, qwDataSize) << what << ": a true result with a buffer that does not hold the image";
        }
        EXPECT_LE(probe.m_qwLargest, zelImage::kMaxBufferBytes) << what;
        EXPECT_LE(probe.m_qwLargest, qwBound) << what << " (input of " << input.size() << " bytes)";
        EXPECT_EQ(probe.m_iHeld, 0) << what << ": buffers left behind";
    };

    // Prefixes of 0 to size-1 bytes; the whole file itself is not read here.
    for (size_t length = 0; length < file.size(); ++length)
        run(file.substr(0, length), "prefix of " + std::to_string(length) + " bytes");

    const size_t header = std::min(headerBytes, file.size());
    for (size_t i = 0; i < header; ++i) {
        for (uint8_t value : {uint8_t{0xFF}, uint8_t{0x00}, uint8_t{0x80}}) {
            std::string damaged = file;
            // 0xFF flips every bit, 0x42 becoming 0xBD, while 0x00 and 0x80 replace the byte.
            damaged[i] = static_cast<char>(value == 0xFF ? static_cast<uint8_t>(damaged[i]) ^ 0xFF : value);
            run(damaged, "header byte " + std::to_string(i) + " set from " + std::to_string(value));
        }
    }

    static constexpr uint32_t kHuge[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x00008000u, 0x00008001u, 0x40000000u};
    for (size_t i = 0; i + 2 <= header; i += 2) {
        for (uint32_t value : kHuge) {
            std::string damaged = file;
            // Fields start at even offsets, 4 bytes wide at multiples of 4 when they fit, else 2,
            // holding the value's low bytes little-endian. Example: with a 10-byte header, offset
            // 8 gets 2 bytes since 12 > 10.
            const size_t width = (i % 4 == 0 && i + 4 <= header) ? 4 : 2;
            for (size_t k = 0; k < width; ++k)
                damaged[i + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
            run(damaged, "field at " + std::to_string(i) + " set to " + std::to_string(value));
        }
    }

    // A fixed seed makes the 600 mutations the same on every run.
    std::mt19937 random(0x5EED1234u);
    for (int n = 0; n < 600; ++n) {
        std::string damaged = file;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < changes && !damaged.empty(); ++k) {
            // Half the changes fall in the header, half anywhere; max(header, 1) keeps the modulus
            // non-zero when headerBytes is 0.
            const size_t limit = (random() % 2 == 0) ? std::max<size_t>(header, 1) : damaged.size();
            damaged[random() % std::min(limit, damaged.size())] = static_cast<char>(random() & 0xFF);
        }
        // One mutation in five is cut to a random length from 0 to its full size; the +1 keeps the
        // modulus non-zero.
        if (random() % 5 == 0)
            damaged.resize(random() % (damaged.size() + 1));
        run(damaged, "mutation " + std::to_string(n));
    }
    return runs;
}

std::string RunCommand(const std::string& command)
{
    // stderr is merged so a failure message carries everything the command printed. Success gives
    // an empty string.
    const std::string full = command + " 2>&1";
    FILE* pipe = popen(full.c_str(), "r");
    if (pipe == nullptr)
        return "could not start: " + command;
    std::string output;
    char buffer[512];
    size_t n = 0;
    // Reads until end of stream, so pclose runs after the command has closed its output.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = pclose(pipe);
    if (status != 0)
        return "'" + command + "' failed (status " + std::to_string(status) + "): " + output;
    return {};
}

std::string RunPython(const std::string& folder, const std::string& script, const std::vector<std::string>& args)
{
    // The script is rewritten into oracle.py on every call, and the command changes into the
    // folder so relative arguments resolve there.
    const std::string scriptPath = folder + "/oracle.py";
    WriteFileBytes(scriptPath, script);
    std::string command = "cd " + Quote(folder) + " && /usr/bin/python3 " + Quote(scriptPath);
    for (const std::string& arg : args)
        command += " " + Quote(arg);
    return RunCommand(command);
}

Rgba PillowDecode(const std::string& folder, const std::string& file, std::string& reason)
{
    static const char* const kScript = R"(import sys
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
rgba = im.convert("RGBA")
with open(sys.argv[2], "wb") as f:
    f.write(b"%d %d\n" % rgba.size)
    f.write(rgba.tobytes())
)";
    // The script writes "w h", a newline, then the RGBA bytes into file.rgba beside the input.
    reason = RunPython(folder, kScript, {file, file + ".rgba"});
    Rgba picture;
    if (!reason.empty())
        return picture;
    const std::string raw = ReadFileBytes(folder + "/" + file + ".rgba");
    const size_t newline = raw.find('\n');
    unsigned w = 0, h = 0;
    if (newline == std::string::npos || std::sscanf(raw.c_str(), "%u %u", &w, &h) != 2) {
        reason = "unreadable oracle output for " + file;
        return picture;
    }
    picture = Rgba(w, h);
    // The body must be exactly w*h*4 bytes, 24 for 2 x 3; on a mismatch the reason is set and the
    // picture keeps the parsed size with all bytes zero.
    if (raw.size() - newline - 1 != picture.m_bytes.size()) {
        reason = "oracle output of the wrong size for " + file;
        return picture;
    }
    std::memcpy(picture.m_bytes.data(), raw.data() + newline + 1, picture.m_bytes.size());
    return picture;
}

std::string PillowWritePng(const std::string& folder, const std::string& file, const Rgba& picture)
{
    static const char* const kScript = R"(import sys
from PIL import Image
w, h = int(sys.argv[2]), int(sys.argv[3])
with open(sys.argv[1] + ".raw", "rb") as f:
    data = f.read()
Image.frombytes("RGBA", (w, h), data).save(sys.argv[1])
)";
    // The raw bytes go to file.raw, which the script reads back with the width and height given as
    // arguments to save file as PNG.
    WriteFileBytes(folder + "/" + file + ".raw",
                   std::string(picture.m_bytes.begin(), picture.m_bytes.end()));
    return RunPython(folder, kScript, {file, std::to_string(picture.m_dwWidth), std::to_string(picture.m_dwHeight)});
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing file gives an empty string, since the iterators start equal.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // ASSERT_TRUE returns only from this helper; the caller continues unless it checks for a fatal
    // failure.
    ASSERT_TRUE(out.good()) << "could not write " << path;
}

}
