// The TGA reader and writer. Every header field goes through the byte reader, and the
// data start and the bytes the pixels need are checked against the file before the image
// is allocated.
#include "reduda/image/imageFormats/imagePolicyTGA.h"

#include <cstddef>
#include <vector>

#include "platform/platformApp.h"
#include "reduda/image/imageFormats/byteReader.h"

constinit zelImagePolicyTGA g_imagePolicyTGA;

namespace
{
#pragma pack(push, 1)
struct zelTgaHeader
{
    uint8_t m_byIdLength;
    uint8_t m_byColourMapType;
    uint8_t m_byImageType;
    uint16_t m_wFirstEntry;
    uint16_t m_wColourMapLength;
    uint8_t m_byEntrySize;
    uint16_t m_wOriginX;
    uint16_t m_wOriginY;
    uint16_t m_wWidth;
    uint16_t m_wHeight;
    uint8_t m_byPixelDepth;
    uint8_t m_byDescriptor;
};
#pragma pack(pop)
static_assert(sizeof(zelTgaHeader) == 18, "the TGA header is 18 bytes");

constexpr uint8_t kDescriptorRightToLeft = 0x10;
constexpr uint8_t kDescriptorTopToBottom = 0x20;

zelTgaHeader ReadHeader(zelByteReader& reader)
{
    zelTgaHeader header{};
    header.m_byIdLength = reader.U8(offsetof(zelTgaHeader, m_byIdLength));
    header.m_byColourMapType = reader.U8(offsetof(zelTgaHeader, m_byColourMapType));
    header.m_byImageType = reader.U8(offsetof(zelTgaHeader, m_byImageType));
    header.m_wFirstEntry = reader.U16(offsetof(zelTgaHeader, m_wFirstEntry));
    header.m_wColourMapLength = reader.U16(offsetof(zelTgaHeader, m_wColourMapLength));
    header.m_byEntrySize = reader.U8(offsetof(zelTgaHeader, m_byEntrySize));
    header.m_wOriginX = reader.U16(offsetof(zelTgaHeader, m_wOriginX));
    header.m_wOriginY = reader.U16(offsetof(zelTgaHeader, m_wOriginY));
    header.m_wWidth = reader.U16(offsetof(zelTgaHeader, m_wWidth));
    header.m_wHeight = reader.U16(offsetof(zelTgaHeader, m_wHeight));
    header.m_byPixelDepth = reader.U8(offsetof(zelTgaHeader, m_byPixelDepth));
    header.m_byDescriptor = reader.U8(offsetof(zelTgaHeader, m_byDescriptor));
    return header;
}

// The mask 0xF4 lets through only bits 0, 1 and 3, so types 0 to 3 and their run-length forms 8 to
// 11 pass; type 10 (0b1010) passes, 32 fails. Type 8 is refused because it would be run-length
// data with no image.
bool HeaderTest(uint64_t qwSize, uint8_t byColourMapType, uint8_t byImageType)
{
    return qwSize >= sizeof(zelTgaHeader) && byColourMapType <= 1 && (byImageType & 0xF4) == 0 && byImageType != 8;
}

bool IsDepth(uint8_t byBits)
{
    return byBits == 8 || byBits == 16 || byBits == 24 || byBits == 32;
}

// Scales a 5-bit channel to 8 bits so that 0 stays 0 and 31 becomes 255; 16 gives 4080 / 31 = 131.
uint8_t Expand5(uint32_t dwValue)
{
    return static_cast<uint8_t>((dwValue & 0x1F) * 255 / 31);
}

// A stored colour of 2, 3 or 4 bytes as red, green, blue, alpha. bAlphaBit: a 16-bit
// colour's bit 15 gives the alpha; else it is opaque.
void ConvertColour(const uint8_t* pIn, uint32_t dwBytes, bool bAlphaBit, uint8_t* pOut)
{
    // A 16-bit colour is little-endian with red in bits 10 to 14, green in 5 to 9 and blue in 0 to
    // 4. For example, 0x7C00 gives red 255, green 0 and blue 0, with alpha 0 when bAlphaBit is
    // set, because bit 15 is clear.
    if (dwBytes == 2) {
        const uint32_t v = pIn[0] | (pIn[1] << 8);
        pOut[0] = Expand5(v >> 10);
        pOut[1] = Expand5(v >> 5);
        pOut[2] = Expand5(v);
        pOut[3] = !bAlphaBit || (v & 0x8000) ? 255 : 0;
        return;
    }
    // A 24- or 32-bit colour is stored blue, green, red (then alpha), so the first and third bytes
    // swap places.
    pOut[0] = pIn[2];
    pOut[1] = pIn[1];
    pOut[2] = pIn[0];
    pOut[3] = dwBytes == 4 ? pIn[3] : 255;
}

// Run-length packets into qwPixels stored pixels of dwBytes each; false when a packet
// would overflow the output or the input ends first.
bool DecodeRuns(const uint8_t* pIn, uint64_t qwIn, uint64_t qwPixels, uint32_t dwBytes, std::vector<uint8_t>& out)
{
    // A packet's low 7 bits plus one give 1 to 128 pixels. With bit 7 set, one stored pixel
    // repeats that many times; without it, that many pixels follow literally.
    out.resize(static_cast<size_t>(qwPixels * dwBytes));
    uint64_t qwDone = 0;
    uint64_t qwPos = 0;
    while (qwPos < qwIn) {
        // Decoding stops as soon as every pixel is filled, so any bytes after the last needed
        // packet are ignored.
        if (qwDone == qwPixels)
            return true;
        const uint8_t byHeader = pIn[qwPos++];
        const uint64_t qwCount = (byHeader & 0x7Fu) + 1;
        // A packet that would run past the last pixel fails the whole decode instead of being cut
        // short.
        if (qwCount > qwPixels - qwDone)
            return false;
        uint8_t* pOut = out.data() + qwDone * dwBytes;
        if (byHeader & 0x80) {
            if (qwIn - qwPos < dwBytes)
                return false;
            for (uint64_t i = 0; i < qwCount; ++i)
                for (uint32_t b = 0; b < dwBytes; ++b)
                    pOut[i * dwBytes + b] = pIn[qwPos + b];
            qwPos += dwBytes;
        } else {
            if (qwIn - qwPos < qwCount * dwBytes)
                return false;
            for (uint64_t i = 0; i < qwCount * dwBytes; ++i)
                pOut[i] = pIn[qwPos + i];
            qwPos += qwCount * dwBytes;
        }
        qwDone += qwCount;
    }
    // Reached when the input runs out; this succeeds only if the pixels were filled exactly at
    // that point.
    return qwDone == qwPixels;
}

// Writes the low byte first, as every 16-bit header field in the file is little-endian.
void PutU16(FILE* pFile, uint32_t dwValue)
{
    std::fputc(static_cast<int>(dwValue & 0xFF), pFile);
    std::fputc(static_cast<int>((dwValue >> 8) & 0xFF), pFile);
}
}

bool zelImagePolicyTGA::CheckSignature(const uint8_t* pData, uint64_t qwSize)
{
    zelByteReader reader(pData, qwSize);
    const zelTgaHeader header = ReadHeader(reader);
    return HeaderTest(reader.Size(), header.m_byColourMapType, header.m_byImageType);
}

bool zelImagePolicyTGA::Read(zelImageLoadParams& params, const uint8_t* pData, uint64_t qwSize)
{
    *params.pFormat = PIXFMT_RGBA8;
    zelByteReader reader(pData, qwSize);
    const zelTgaHeader header = ReadHeader(reader);
    if (!HeaderTest(reader.Size(), header.m_byColourMapType, header.m_byImageType))
        return false;
    const bool bHasMap = header.m_byColourMapType == 1;
    // Colour-map entries may be 15, 16, 24 or 32 bits; ConvertColour later reads 15 and 16 bits as
    // two bytes each.
    if (bHasMap && header.m_byEntrySize != 15 && header.m_byEntrySize != 16 && header.m_byEntrySize != 24 &&
        header.m_byEntrySize != 32)
        return false;
    if (!IsDepth(header.m_byPixelDepth))
        return false;

    *params.pMipCount = 1;
    // Bit 3 of the image type marks run-length data and is tested separately below.
    const uint32_t dwType = header.m_byImageType & 3u;  // 0 none, 1 mapped, 2 truecolour, 3 grey
    if (dwType == 0) {
        // No image: 0 x 0, with the buffer the image class gives such an image, so that
        // what works on a loaded image finds one that holds its DataSize.
        *params.pWidth = 0;
        *params.pHeight = 0;
        return params.pTarget->AllocatePixels();
    }
    const uint32_t dwBytes = header.m_byPixelDepth / 8u;
    // Truecolour needs more than one byte per pixel and greyscale exactly one. A mapped image
    // needs a map, but its index may be 1 to 4 bytes wide.
    if ((dwType == 2 && dwBytes == 1) || (dwType == 3 && dwBytes != 1) || (dwType == 1 && !bHasMap))
        return false;

    // The data start and the bytes the pixels need, against the file.
    const uint32_t dwEntryBytes = (header.m_byEntrySize + 7u) / 8u;
    // The entry size is rounded up to whole bytes, so 15 bits take 2 bytes; the map follows the
    // header and the ID field.
    const uint64_t qwMapBytes = bHasMap ? uint64_t{header.m_wColourMapLength} * dwEntryBytes : 0;
    const uint64_t qwMapStart = sizeof(zelTgaHeader) + uint64_t{header.m_byIdLength};
    const uint64_t qwDataStart = qwMapStart + qwMapBytes;
    if (!reader.Has(qwMapStart, qwMapBytes))
        return false;
    // This subtraction relies on the map check above having kept qwDataStart within the file.
    const uint64_t qwLeft = reader.Size() - qwDataStart;
    const uint64_t qwPixels = uint64_t{header.m_wWidth} * header.m_wHeight;
    const bool bRunLength = (header.m_byImageType & 8) != 0;
    // A run-length packet takes at least 1 + dwBytes bytes and yields at most 128 pixels. For
    // example, 300 bytes left with 3-byte pixels allow 75 packets, so at most 9600 pixels.
    // Uncompressed data must hold every pixel's bytes exactly.
    if (bRunLength ? qwPixels > 128 * (qwLeft / (1 + dwBytes)) : qwPixels * dwBytes > qwLeft)
        return false;

    *params.pWidth = header.m_wWidth;
    *params.pHeight = header.m_wHeight;
    if (!params.pTarget->AllocatePixels())
        return false;
    // A width or height of zero still gets the target's allocation, but nothing is read.
    if (qwPixels == 0)
        return true;

    std::vector<uint8_t> scratch;
    // For uncompressed data, the size check above guarantees this range; for run-length data the
    // pointer is replaced by the decoded scratch copy.
    const uint8_t* pStored = reader.Bytes(qwDataStart, qwPixels * dwBytes);
    if (bRunLength) {
        if (!DecodeRuns(pData + qwDataStart, qwLeft, qwPixels, dwBytes, scratch))
            return false;
        pStored = scratch.data();
    }

    const uint8_t* pMap = bHasMap ? reader.Bytes(qwMapStart, qwMapBytes) : nullptr;
    // The palette is sized to the map length, and each entry is written as 4 bytes below.
    if (dwType == 1 && !zelResizePalette(*params.pPalette, header.m_wColourMapLength))
        return false;

    const uint32_t dwWidth = header.m_wWidth;
    const uint32_t dwHeight = header.m_wHeight;
    uint8_t* pPixels = params.pImage->m_pixels.Bytes();
    for (uint32_t y = 0; y < dwHeight; ++y) {
        // y walks the stored order; TGA rows run bottom-first unless descriptor bit 0x20 is set,
        // and bit 0x10 mirrors the columns.
        const uint32_t dwRow = (header.m_byDescriptor & kDescriptorTopToBottom) ? y : dwHeight - 1 - y;
        for (uint32_t x = 0; x < dwWidth; ++x) {
            const uint32_t dwColumn = (header.m_byDescriptor & kDescriptorRightToLeft) ? dwWidth - 1 - x : x;
            const uint8_t* pIn = pStored + (uint64_t{y} * dwWidth + x) * dwBytes;
            uint8_t* pOut = pPixels + (uint64_t{dwRow} * dwWidth + dwColumn) * 4;
            if (dwType == 3) {
                pOut[0] = pOut[1] = pOut[2] = pIn[0];
                pOut[3] = 255;
            } else if (dwType == 2) {
                ConvertColour(pIn, dwBytes, true, pOut);
            } else {
                // The index is little-endian over the pixel's 1 to 4 bytes.
                uint32_t dwIndex = 0;
                for (uint32_t b = 0; b < dwBytes; ++b)
                    dwIndex |= static_cast<uint32_t>(pIn[b]) << (8 * b);
                // Indices count from m_wFirstEntry. With first entry 16 and length 256, indices 16
                // to 271 are valid, so 10 or 272 fails the read, leaving the pixels written so far
                // in place.
                if (dwIndex < header.m_wFirstEntry ||
                    dwIndex - header.m_wFirstEntry >= header.m_wColourMapLength)
                    return false;
                const uint32_t dwEntry = dwIndex - header.m_wFirstEntry;
                uint8_t* pPaletteEntry = static_cast<uint8_t*>(params.pPalette->m_pData) + uint64_t{dwEntry} * 4;
                // The map entry is converted into the palette each time a pixel uses it. Only
                // 16-bit entries take their alpha from bit 15; 15-bit entries are opaque.
                ConvertColour(pMap + uint64_t{dwEntry} * dwEntryBytes, dwEntryBytes, header.m_byEntrySize == 16,
                              pPaletteEntry);
                // The output colour is read back from params.ColourTable() at the same entry, not
                // copied from the conversion just made.
                const zelImageBuffer& table = params.ColourTable();
                const uint8_t* pColour = static_cast<const uint8_t*>(table.m_pData) + uint64_t{dwEntry} * 4;
                for (uint32_t c = 0; c < 4; ++c)
                    pOut[c] = pColour[c];
            }
        }
    }
    return true;
}

void zelImagePolicyTGA::Write(zelImageLoadParams& params, FILE* pFile)
{
    // The source pixels must already be 3 or 4 bytes each; the same byte count is stored per
    // pixel.
    const zelPixelFormat eFormat = *params.pFormat;
    if (eFormat != PIXFMT_RGBA8 && eFormat != PIXFMT_RGB8) {
        zelPlatformApp::WarningFmt("zelImagePolicyTGA::Write: Only RGB and RGBA pixel formats are supported\n");
        return;
    }
    const uint32_t dwWidth = *params.pWidth;
    const uint32_t dwHeight = *params.pHeight;
    // The header holds width and height as 16-bit fields, so larger images cannot be written.
    if (dwWidth > 0xFFFF || dwHeight > 0xFFFF) {
        zelPlatformApp::WarningFmt("zelImagePolicyTGA::Write: Image size {} x {} does not fit a TGA file\n", dwWidth,
                                   dwHeight);
        return;
    }
    if (!params.pImage->HasPixelData() || dwWidth == 0 || dwHeight == 0) {
        zelPlatformApp::WarningFmt("zelImagePolicyTGA::Write: Image has no pixel data\n");
        return;
    }
    const uint32_t dwBytes = eFormat == PIXFMT_RGBA8 ? 4 : 3;

    std::fputc(0, pFile);  // ID length
    std::fputc(0, pFile);  // colour-map type
    std::fputc(2, pFile);  // uncompressed truecolour
    PutU16(pFile, 0);      // first entry
    PutU16(pFile, 0);      // colour-map length
    std::fputc(0, pFile);  // entry size
    PutU16(pFile, 0);      // x origin
    PutU16(pFile, 0);      // y origin
    PutU16(pFile, dwWidth);
    PutU16(pFile, dwHeight);
    std::fputc(static_cast<int>(dwBytes * 8), pFile);
    std::fputc(8, pFile);  // descriptor: 8 alpha bits, rows bottom first

    // Bottom row first, as the descriptor declares; blue, green, red (, alpha).
    const uint8_t* pPixels = params.pImage->m_pixels.Bytes();
    std::vector<uint8_t> row(size_t{dwWidth} * dwBytes);
    // Counts y from dwHeight - 1 down to 0; the post-decrement test stops before the unsigned
    // value wraps.
    for (uint32_t y = dwHeight; y-- > 0;) {
        const uint8_t* pIn = pPixels + uint64_t{y} * dwWidth * dwBytes;
        for (uint32_t x = 0; x < dwWidth; ++x) {
            // Red and blue swap to give the stored blue, green, red order, and alpha, if present,
            // keeps its place.
            row[x * dwBytes] = pIn[x * dwBytes + 2];
            row[x * dwBytes + 1] = pIn[x * dwBytes + 1];
            row[x * dwBytes + 2] = pIn[x * dwBytes];
            if (dwBytes == 4)
                row[x * dwBytes + 3] = pIn[x * dwBytes + 3];
        }
        std::fwrite(row.data(), 1, row.size(), pFile);
    }
}
