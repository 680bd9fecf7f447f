// The PCX reader and writer. Every header field goes through the byte reader; the bounds,
// the depth and the size the header claims are checked against the file before anything
// is allocated, and the decoder never writes outside its buffer.
#include "reduda/image/imageFormats/imagePolicyPCX.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/platformApp.h"
#include "reduda/image/imageFormats/byteReader.h"
#include "reduda/memory/taggedMemory.h"

// The single PCX policy object, constant-initialised so it exists before any dynamic initialiser
// runs.
constinit zelImagePolicyPCX g_imagePolicyPCX;

namespace
{
#pragma pack(push, 1)
// The 128-byte PCX file header; packing to one byte puts every field at its offset in the file, so
// offsetof can address the file's bytes. Only ReadHeader fills it.
struct zelPcxHeader
{
    uint8_t m_byManufacturer;
    uint8_t m_byVersion;
    uint8_t m_byEncoding;
    uint8_t m_byBitsPerPixel;
    uint16_t m_wMinX;
    uint16_t m_wMinY;
    uint16_t m_wMaxX;
    uint16_t m_wMaxY;
    uint16_t m_wResolutionX;
    uint16_t m_wResolutionY;
    uint8_t m_headerPalette[48];
    uint8_t m_byReserved;
    uint8_t m_byPlanes;
    uint16_t m_wBytesPerLine;
    uint16_t m_wPaletteInfo;
    uint16_t m_wScreenWidth;
    uint16_t m_wScreenHeight;
    uint8_t m_filler[54];
};
#pragma pack(pop)
// If the size drifted from 128, every offsetof used in ReadHeader would point at the wrong file
// bytes.
static_assert(sizeof(zelPcxHeader) == 128, "the PCX header is 128 bytes");

constexpr uint8_t kManufacturer = 10;
constexpr uint8_t kEncodingRle = 1;
constexpr uint8_t kPaletteMarker = 12;
constexpr uint64_t kPaletteBytes = 768;
// A run of 63 bytes costs two bytes of input.
constexpr uint64_t kMaxExpansion = 32;

// The 16-colour palette used for version 3 files, which carry no palette of their own; each entry
// gets alpha 255 when copied.
constexpr uint8_t kFixedPalette[16][3] = {
    {0, 0, 0},     {0, 0, 128},   {0, 128, 0},   {0, 128, 128}, {128, 0, 0},   {128, 0, 128},
    {128, 128, 0}, {128, 128, 128}, {192, 192, 192}, {0, 0, 255}, {0, 255, 0},   {0, 255, 255},
    {255, 0, 0},   {255, 0, 255}, {255, 255, 0}, {255, 255, 255},
};

// Reads each field through the byte reader at its offsetof position rather than casting the raw
// data, so the header's alignment in memory does not matter. The header palette and filler are
// left zero.
zelPcxHeader ReadHeader(zelByteReader& reader)
{
    zelPcxHeader header{};
    header.m_byManufacturer = reader.U8(offsetof(zelPcxHeader, m_byManufacturer));
    header.m_byVersion = reader.U8(offsetof(zelPcxHeader, m_byVersion));
    header.m_byEncoding = reader.U8(offsetof(zelPcxHeader, m_byEncoding));
    header.m_byBitsPerPixel = reader.U8(offsetof(zelPcxHeader, m_byBitsPerPixel));
    header.m_wMinX = reader.U16(offsetof(zelPcxHeader, m_wMinX));
    header.m_wMinY = reader.U16(offsetof(zelPcxHeader, m_wMinY));
    header.m_wMaxX = reader.U16(offsetof(zelPcxHeader, m_wMaxX));
    header.m_wMaxY = reader.U16(offsetof(zelPcxHeader, m_wMaxY));
    header.m_wResolutionX = reader.U16(offsetof(zelPcxHeader, m_wResolutionX));
    header.m_wResolutionY = reader.U16(offsetof(zelPcxHeader, m_wResolutionY));
    header.m_byReserved = reader.U8(offsetof(zelPcxHeader, m_byReserved));
    header.m_byPlanes = reader.U8(offsetof(zelPcxHeader, m_byPlanes));
    header.m_wBytesPerLine = reader.U16(offsetof(zelPcxHeader, m_wBytesPerLine));
    header.m_wPaletteInfo = reader.U16(offsetof(zelPcxHeader, m_wPaletteInfo));
    header.m_wScreenWidth = reader.U16(offsetof(zelPcxHeader, m_wScreenWidth));
    header.m_wScreenHeight = reader.U16(offsetof(zelPcxHeader, m_wScreenHeight));
    return header;
}

// Writes the low byte only; PutU16 relies on this to split a value.
void PutU8(FILE* pFile, uint32_t dwValue)
{
    std::fputc(static_cast<int>(dwValue & 0xFF), pFile);
}

// Low byte first: a width of 640 is written as 0x80, 0x02.
void PutU16(FILE* pFile, uint32_t dwValue)
{
    PutU8(pFile, dwValue);
    PutU8(pFile, dwValue >> 8);
}

void PutZeros(FILE* pFile, uint32_t dwCount)
{
    for (uint32_t i = 0; i < dwCount; ++i)
        PutU8(pFile, 0);
}

// Run-length encodes one plane line into the stream; runs never cross it.
void EncodeLine(const uint8_t* pLine, uint32_t dwLength, FILE* pFile)
{
    // Greedy runs of at most 63 equal bytes. A run of 100 equal bytes goes out as 0xFF b (63) then
    // 0xE5 b (37).
    for (uint32_t i = 0; i < dwLength;) {
        const uint8_t b = pLine[i];
        uint32_t n = 1;
        while (n < 63 && i + n < dwLength && pLine[i + n] == b)
            ++n;
        // A single byte of 64 or more goes out as a count-of-one pair, so no literal ever has both
        // top bits set and reads back as a run code; 0xC8 alone is written 0xC1 0xC8.
        if (n >= 2 || b >= 64) {
            PutU8(pFile, 0xC0u | n);
            PutU8(pFile, b);
        } else {
            PutU8(pFile, b);
        }
        i += n;
    }
}
}

bool zelImagePolicyPCX::CheckSignature(const uint8_t* pData, uint64_t qwSize)
{
    // Tests only the manufacturer byte, the encoding byte and that a whole header fits; Read
    // repeats this test before anything else.
    return pData != nullptr && qwSize >= sizeof(zelPcxHeader) && pData[0] == kManufacturer &&
           pData[2] == kEncodingRle;
}

bool zelImagePolicyPCX::Read(zelImageLoadParams& params, const uint8_t* pData, uint64_t qwSize)
{
    const char* pszName = params.pszName;
    if (!CheckSignature(pData, qwSize)) {
        zelPlatformApp::WarningFmt("zelImagePolicyPCX::Read: Not a PCX file (file={})\n", pszName);
        return false;
    }
    zelByteReader reader(pData, qwSize);
    const zelPcxHeader header = ReadHeader(reader);

    // Bounds are inclusive, so max below min is the only impossible case; equal values give a side
    // of one.
    if (header.m_wMaxX < header.m_wMinX || header.m_wMaxY < header.m_wMinY) {
        zelPlatformApp::WarningFmt("zelImagePolicyPCX::Read: Bad image bounds ({},{},{},{}) (file={})\n",
                                   header.m_wMinX, header.m_wMinY, header.m_wMaxX, header.m_wMaxY, pszName);
        return false;
    }
    // Only 8-bit planes are decoded, whatever the plane count.
    if (header.m_byBitsPerPixel != 8 || header.m_byPlanes == 0) {
        zelPlatformApp::WarningFmt("zelImagePolicyPCX::Read: {} bits a pixel in {} planes is not supported (file={})\n",
                                   header.m_byBitsPerPixel, header.m_byPlanes, pszName);
        return false;
    }

    // The 256-colour palette at the file's end, when it is there, is no run-length input.
    const bool bFixedPalette = header.m_byVersion == 3;
    // The end palette is one marker byte followed by 768 colour bytes; for a file of size S the
    // marker sits at S-769 and the colours start at S-768.
    const bool bEndPalette = !bFixedPalette && qwSize >= kPaletteBytes + 1 &&
                             reader.U8(qwSize - kPaletteBytes - 1) == kPaletteMarker;
    const uint64_t qwInputEnd = bEndPalette ? qwSize - kPaletteBytes - 1 : qwSize;
    // A file that ends at its header gives 0 here, so the claimed-size test below refuses it,
    // since the claimed size is at least one.
    const uint64_t qwInputBytes = qwInputEnd > sizeof(zelPcxHeader) ? qwInputEnd - sizeof(zelPcxHeader) : 0;

    // Widening before the subtraction keeps the largest bounds exact: MinX 0 and MaxX 65535 give
    // 65536, not 0.
    const uint32_t dwWidth = uint32_t{header.m_wMaxX} - header.m_wMinX + 1;
    const uint32_t dwHeight = uint32_t{header.m_wMaxY} - header.m_wMinY + 1;
    const uint32_t dwLine = header.m_wBytesPerLine;
    const uint64_t qwTotal = uint64_t{dwHeight} * header.m_byPlanes * dwLine;
    // The rows' pixels count too: a width above the bytes per line would make an image
    // that no byte of the file fills.
    const uint64_t qwClaimed = uint64_t{dwHeight} * header.m_byPlanes * (dwWidth > dwLine ? dwWidth : dwLine);
    // Example: 480 rows of 3 planes with 640 bytes a line claim 921600 bytes, which needs at least
    // 28800 bytes of run-length input.
    if (qwClaimed > kMaxExpansion * qwInputBytes) {
        zelPlatformApp::WarningFmt("zelImagePolicyPCX::Read: Image is larger than the file can hold (file={})\n",
                                   pszName);
        return false;
    }

    // The palette is given 256 entries even for true-colour files; only the version 3 and
    // end-palette cases fill it here.
    if (!zelResizePalette(*params.pPalette, 256)) {
        zelPlatformApp::WarningFmt("zelImagePolicyPCX::Read: No memory for the palette (file={})\n", pszName);
        return false;
    }
    uint8_t* pPalette = static_cast<uint8_t*>(params.pPalette->m_pData);
    if (bFixedPalette) {
        for (uint32_t i = 0; i < 16; ++i) {
            std::memcpy(pPalette + i * 4, kFixedPalette[i], 3);
            pPalette[i * 4 + 3] = 255;
        }
    } else if (bEndPalette) {
        const uint8_t* pColours = reader.Bytes(qwSize - kPaletteBytes, kPaletteBytes);
        for (uint32_t i = 0; i < 256; ++i) {
            std::memcpy(pPalette + i * 4, pColours + i * 3, 3);
            pPalette[i * 4 + 3] = 255;
        }
    }

    *params.pWidth = dwWidth;
    *params.pHeight = dwHeight;
    *params.pFormat = PIXFMT_RGBA8;
    *params.pMipCount = 1;
    if (!params.pTarget->AllocatePixels())
        return false;

    // Decode into a zero-filled buffer; a run is cut at the buffer's end.
    uint8_t* pDecoded = static_cast<uint8_t*>(std::calloc(qwTotal != 0 ? static_cast<size_t>(qwTotal) : 1, 1));
    if (pDecoded == nullptr) {
        zelPlatformApp::WarningFmt("zelImagePolicyPCX::Read: No memory to decode the image (file={})\n", pszName);
        return false;
    }
    uint64_t qwOut = 0;
    uint64_t qwIn = sizeof(zelPcxHeader);
    // A code with both top bits set is a run whose count is its low six bits; any other byte is
    // one literal. 0xC5 0x20 gives five 0x20 bytes, while 0x41 is the literal 0x41.
    while (qwOut < qwTotal && qwIn < qwInputEnd) {
        const uint8_t byCode = pData[qwIn++];
        if ((byCode & 0xC0) != 0xC0) {
            pDecoded[qwOut++] = byCode;
            continue;
        }
        // A run code in the last input byte has no value byte and ends the decode.
        if (qwIn >= qwInputEnd)
            break;
        const uint8_t byValue = pData[qwIn++];
        // A code of 0xC0 has count zero and writes nothing.
        uint64_t qwCount = byCode & 0x3Fu;
        if (qwCount > qwTotal - qwOut)
            qwCount = qwTotal - qwOut;
        std::memset(pDecoded + qwOut, byValue, static_cast<size_t>(qwCount));
        qwOut += qwCount;
    }
    // A short file is still loaded: the unfilled bytes stay zero and read as palette index 0 or
    // black.
    if (qwOut < qwTotal)
        zelPlatformApp::WarningFmt("zelImagePolicyPCX::Read: File is truncated (file={})\n", pszName);

    // Single-plane pixels are indices looked up as 4-byte entries of this table.
    const zelImageBuffer& table = params.ColourTable();
    const uint8_t* pTable = static_cast<const uint8_t*>(table.m_pData);
    const uint32_t dwRowPixels = dwLine < dwWidth ? dwLine : dwWidth;
    const uint32_t dwPlanes = header.m_byPlanes;
    uint8_t* pOut = params.pImage->m_pixels.Bytes();
    const uint8_t* pIn = pDecoded;
    for (uint32_t y = 0; y < dwHeight; ++y) {
        if (dwPlanes == 1) {
            for (uint32_t x = 0; x < dwRowPixels; ++x)
                std::memcpy(pOut + uint64_t{x} * 4, pTable + uint64_t{pIn[x]} * 4, 4);
        } else {
            // Each row holds its planes one after another, each dwLine bytes long. Planes 0 to 2
            // fill red, green and blue; any later plane is skipped, and alpha is set to 255.
            for (uint32_t p = 0; p < dwPlanes; ++p) {
                const uint8_t* pPlane = pIn + uint64_t{p} * dwLine;
                for (uint32_t x = 0; x < dwRowPixels; ++x) {
                    if (p < 3)
                        pOut[uint64_t{x} * 4 + p] = pPlane[x];
                    pOut[uint64_t{x} * 4 + 3] = 255;
                }
            }
        }
        // Moves to the next row's planes, skipping any padding between the row's pixels and the
        // line length.
        pIn += uint64_t{dwPlanes} * dwLine;
        pOut += uint64_t{dwRowPixels} * 4;
    }
    std::free(pDecoded);
    return true;
}

void zelImagePolicyPCX::Write(zelImageLoadParams& params, FILE* pFile)
{
    if (*params.pFormat != PIXFMT_RGBA8) {
        zelPlatformApp::WarningFmt("zelImagePolicyPCX::Write: Only RGBA is supported\n");
        return;
    }
    const uint32_t dwWidth = *params.pWidth;
    const uint32_t dwHeight = *params.pHeight;
    // The header stores max = size - 1 in 16 bits, so a zero size would wrap and a side above
    // 65535 cannot be stored.
    if (dwWidth == 0 || dwHeight == 0 || dwWidth > 65535 || dwHeight > 65535) {
        zelPlatformApp::WarningFmt("zelImagePolicyPCX::Write: Image size {} x {} does not fit a PCX file\n", dwWidth,
                                   dwHeight);
        return;
    }
    if (!params.pImage->HasPixelData()) {
        zelPlatformApp::WarningFmt("zelImagePolicyPCX::Write: Image has no pixel data\n");
        return;
    }

    // Three plane lines a row: the red bytes, the green bytes, the blue bytes.
    const uint64_t qwPlanes = uint64_t{dwHeight} * dwWidth * 3;
    uint8_t* pPlanes = static_cast<uint8_t*>(zelTaggedMemory::Malloc(qwPlanes, g_heapAuto, __FILE__, __LINE__));
    std::memset(pPlanes, 0, static_cast<size_t>(qwPlanes));
    const uint8_t* pPixels = params.pImage->m_pixels.Bytes();
    for (uint32_t y = 0; y < dwHeight; ++y) {
        // Reorders each RGBA row into three plane lines; channel c of pixel x goes to c * width +
        // x, so with width 4 red fills bytes 0 to 3, green 4 to 7 and blue 8 to 11. Alpha is
        // dropped.
        uint8_t* pRow = pPlanes + uint64_t{y} * dwWidth * 3;
        const uint8_t* pIn = pPixels + uint64_t{y} * dwWidth * 4;
        for (uint32_t x = 0; x < dwWidth; ++x)
            for (uint32_t c = 0; c < 3; ++c)
                pRow[uint64_t{c} * dwWidth + x] = pIn[uint64_t{x} * 4 + c];
    }

    PutU8(pFile, kManufacturer);
    // Version 5 keeps Read from applying the fixed 16-colour palette; no end palette is written.
    PutU8(pFile, 5);             // version
    PutU8(pFile, kEncodingRle);
    PutU8(pFile, 8);             // bits per pixel of a plane
    PutU16(pFile, 0);            // x min
    PutU16(pFile, 0);            // y min
    PutU16(pFile, dwWidth - 1);  // x max
    PutU16(pFile, dwHeight - 1); // y max
    PutU16(pFile, 72);           // resolution
    PutU16(pFile, 72);
    PutZeros(pFile, 48);         // header palette
    PutU8(pFile, 0);             // reserved
    PutU8(pFile, 3);             // planes
    // The bytes per line equal the width, so Read finds no padding between plane lines.
    PutU16(pFile, dwWidth);      // bytes per line, odd or not
    PutU16(pFile, 1);            // palette information
    PutU16(pFile, dwWidth);      // screen size
    PutU16(pFile, dwHeight);
    PutZeros(pFile, 54);

    // Encoded plane lines follow in order R, G, B for each row, the layout that Read's planar loop
    // expects.
    for (uint32_t y = 0; y < dwHeight; ++y)
        for (uint32_t c = 0; c < 3; ++c)
            EncodeLine(pPlanes + (uint64_t{y} * 3 + c) * dwWidth, dwWidth, pFile);
    zelTaggedMemory::Free(pPlanes, __FILE__, __LINE__);
}
