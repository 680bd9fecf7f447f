// The BMP reader. Every field goes through the byte reader, and every size the header
// implies (palette, pixel rows) is checked against the file before anything is allocated
// or copied.
#include "reduda/image/imageFormats/imagePolicyBMP.h"

#include <cstring>

#include "platform/platformApp.h"
#include "reduda/image/imageFormats/byteReader.h"

constinit zelImagePolicyBMP g_imagePolicyBMP;

namespace
{
// The 14-byte file header, then the 40-byte information header.
constexpr uint64_t kOffsetPixelData = 10;
constexpr uint64_t kOffsetInfoSize = 14;
constexpr uint64_t kOffsetWidth = 18;
constexpr uint64_t kOffsetHeight = 22;
constexpr uint64_t kOffsetBitsPerPixel = 28;
constexpr uint64_t kOffsetCompression = 30;
constexpr uint64_t kOffsetColoursUsed = 46;
constexpr uint64_t kFileHeaderSize = 14;
// The 14-byte file header and a 40-byte information header together.
constexpr uint64_t kHeadersSize = 54;
constexpr uint64_t kMinInfoSize = 40;

bool IsSupportedDepth(uint32_t dwBits)
{
    return dwBits == 4 || dwBits == 8 || dwBits == 16 || dwBits == 24 || dwBits == 32;
}

// Bytes of one row that hold pixels (4-bit rows: ceil(width / 2)).
uint64_t RowPixelBytes(uint32_t dwBits, uint64_t qwWidth)
{
    // Bits are rounded up to whole bytes: 4 bits at width 5 give (20 + 7) / 8 = 3 bytes.
    return (static_cast<uint64_t>(dwBits) * qwWidth + 7) / 8;
}
}

bool zelImagePolicyBMP::CheckSignature(const uint8_t* pData, uint64_t qwSize)
{
    // Only the two ID bytes are compared.
    return pData != nullptr && qwSize >= 3 && pData[0] == 'B' && pData[1] == 'M';
}

void zelImagePolicyBMP::Write(zelImageLoadParams&, FILE*)
{
}

bool zelImagePolicyBMP::Read(zelImageLoadParams& params, const uint8_t* pData, uint64_t qwSize)
{
    zelByteReader reader(pData, qwSize);
    const char* pszName = params.pszName;

    // Reads past the end give 0, so an empty or one-byte file fails here.
    if (reader.U8(0) != 'B' || reader.U8(1) != 'M') {
        zelPlatformApp::WarningFmt("bitmap ({}) has unknown header ID ('BM' only supported\n", pszName);
        return false;
    }
    // Every header field read below lies within these 54 bytes.
    if (!reader.Has(0, kHeadersSize)) {
        zelPlatformApp::WarningFmt("bitmap ({}) is truncated\n", pszName);
        return false;
    }
    // Only the value 0, no compression, is accepted.
    if (reader.U32(kOffsetCompression) != 0) {
        zelPlatformApp::WarningFmt("compression not supported for bitmap ({})\n", pszName);
        return false;
    }

    const int32_t iWidth = reader.I32(kOffsetWidth);
    const int32_t iHeight = reader.I32(kOffsetHeight);
    // The magnitude of INT32_MIN is no int32: such a file is refused as too large below.
    const uint64_t qwWidth = iWidth < 0 ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(iWidth))
                                        : static_cast<uint64_t>(iWidth);
    // A negative height marks rows stored top first. The magnitude is taken in 64 bits, so -5
    // gives 5.
    const uint64_t qwHeight = iHeight < 0 ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(iHeight))
                                          : static_cast<uint64_t>(iHeight);
    const bool bTopDown = iHeight < 0;
    const uint32_t dwBits = reader.U16(kOffsetBitsPerPixel);
    // A zero side in either direction gives an image without pixels.
    const bool bEmpty = qwWidth == 0 || qwHeight == 0;
    // The depth is tested when the first pixel is converted: an image without pixels
    // loads whatever its depth says.
    if (!bEmpty && !IsSupportedDepth(dwBits)) {
        zelPlatformApp::WarningFmt("bitmap ({}) has unknown pixel format ({})\n", pszName, dwBits);
        return false;
    }

    // The palette follows the information header as its size field gives it.
    const uint32_t dwInfoSize = reader.U32(kOffsetInfoSize);
    // An information header shorter than 40 bytes is treated as 40, which places the palette at
    // 54; a 124-byte header puts it at 138.
    const uint64_t qwPaletteOffset =
        dwInfoSize >= kMinInfoSize ? kFileHeaderSize + static_cast<uint64_t>(dwInfoSize) : kHeadersSize;
    uint64_t qwColours = 0;
    // Only 4- and 8-bit files have a palette. The other depths keep zero colours, so the palette
    // checks below pass without reading anything.
    if (dwBits == 4 || dwBits == 8) {
        qwColours = reader.U32(kOffsetColoursUsed);
        // A colour count of 0 means the full 16 or 256 entries.
        if (qwColours == 0)
            qwColours = uint64_t{1} << dwBits;
        if (qwColours > (uint64_t{1} << dwBits)) {
            zelPlatformApp::WarningFmt("bitmap ({}) has a bad palette size ({})\n", pszName, qwColours);
            return false;
        }
    }
    // The palette is at most 256 entries of 4 bytes, 1024 bytes past an offset below 2^33, so the
    // sum stays within 64 bits.
    const uint64_t qwPaletteEnd = qwPaletteOffset + qwColours * 4;
    if (!reader.Has(qwPaletteOffset, qwColours * 4)) {
        zelPlatformApp::WarningFmt("bitmap ({}) is truncated\n", pszName);
        return false;
    }

    // Pixels at the offset field when it points at or past the palette's end, else right
    // after the palette.
    const uint64_t qwOffsetField = reader.U32(kOffsetPixelData);
    // An offset field that points into the headers or the palette is overruled by the palette's
    // end.
    const uint64_t qwPixelOffset = qwOffsetField >= qwPaletteEnd ? qwOffsetField : qwPaletteEnd;
    // Rows are padded to 4 bytes: 24 bits at width 5 need 15 pixel bytes and a stride of (120 +
    // 31) / 32 * 4 = 16.
    const uint64_t qwStride = (static_cast<uint64_t>(dwBits) * qwWidth + 31) / 32 * 4;
    const uint64_t qwRowBytes = RowPixelBytes(dwBits, qwWidth);
    // The last row needs only its pixel bytes, not its padding, so a file that ends right after
    // them still loads.
    if (!bEmpty && !reader.Has(qwPixelOffset, (qwHeight - 1) * qwStride + qwRowBytes)) {
        zelPlatformApp::WarningFmt("bitmap ({}) is truncated\n", pszName);
        return false;
    }

    // The file's colours always go into the own palette, even when an override will be used for
    // look-ups.
    if (qwColours > 0) {
        if (!zelResizePalette(*params.pPalette, qwColours)) {
            zelPlatformApp::WarningFmt("bitmap ({}) has no memory for its {} colours\n", pszName, qwColours);
            return false;
        }
        // This cannot be null, because the palette's range was checked above.
        std::memcpy(params.pPalette->m_pData, reader.Bytes(qwPaletteOffset, qwColours * 4),
                    static_cast<size_t>(qwColours * 4));
    }

    // Sides above 32768 are refused by AllocatePixels; 2^31 fits the field.
    *params.pWidth = qwWidth > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(qwWidth);
    *params.pHeight = qwHeight > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(qwHeight);
    *params.pFormat = PIXFMT_RGBA8;
    *params.pMipCount = 1;
    // AllocatePixels warns on its own failure, so no message is added here.
    if (!params.pTarget->AllocatePixels())
        return false;
    // An image with a zero side returns before any row is read.
    if (bEmpty)
        return true;

    // The table is chosen after the own palette is filled, so the palette's new count takes part
    // in the comparison.
    const zelImageBuffer& table = params.ColourTable();
    const uint8_t* pTable = static_cast<const uint8_t*>(table.m_pData);
    const uint64_t qwTableSize = table.m_qwSize;
    // AllocatePixels has limited both sides to 32768, so the casts keep the values.
    const uint32_t dwWidth = static_cast<uint32_t>(qwWidth);
    const uint32_t dwHeight = static_cast<uint32_t>(qwHeight);
    uint8_t* pPixels = params.pImage->m_pixels.Bytes();

    const auto lookUp = [&](uint32_t dwIndex, uint8_t* pOut) {
        // Indices are checked against the table actually used. For example, a 4-bit file with 2
        // colours fails at its first pixel of index 15.
        if (dwIndex >= qwTableSize) {
            zelPlatformApp::WarningFmt("bitmap ({}) has palette index {} beyond its {} colours\n", pszName, dwIndex,
                                       qwTableSize);
            return false;
        }
        const uint8_t* pEntry = pTable + static_cast<uint64_t>(dwIndex) * 4;
        // Entries are stored blue, green, red, unused; the output is red, green, blue and opaque
        // alpha.
        pOut[0] = pEntry[2];
        pOut[1] = pEntry[1];
        pOut[2] = pEntry[0];
        pOut[3] = 255;
        return true;
    };

    for (uint32_t r = 0; r < dwHeight; ++r) {
        // This is never null, because the range of every row was checked before allocation.
        const uint8_t* pRow = reader.Bytes(qwPixelOffset + r * qwStride, qwRowBytes);
        // Without the top-down sign, file row 0 is the image's bottom row: of 4 rows, file row 0
        // goes to image row 3.
        const uint32_t dwImageRow = bTopDown ? r : dwHeight - 1 - r;
        uint8_t* pOut = pPixels + static_cast<uint64_t>(dwImageRow) * dwWidth * 4;
        for (uint32_t x = 0; x < dwWidth; ++x, pOut += 4) {
            switch (dwBits) {
            case 4: {
                // The high nibble holds the even pixel.
                const uint8_t byte = pRow[x / 2];
                if (!lookUp((x & 1) == 0 ? byte >> 4 : byte & 0x0F, pOut))
                    return false;
                break;
            }
            case 8:
                if (!lookUp(pRow[x], pOut))
                    return false;
                break;
            case 16: {
                const uint32_t v = static_cast<uint32_t>(pRow[x * 2]) | (static_cast<uint32_t>(pRow[x * 2 + 1]) << 8);
                // The word is read as 5-5-5 with bit 15 ignored. Each 5-bit field lands in the top
                // of its byte, so 0x7FFF gives 0xF8 in all three channels.
                pOut[0] = static_cast<uint8_t>((v >> 7) & 0xF8);
                pOut[1] = static_cast<uint8_t>((v >> 2) & 0xF8);
                pOut[2] = static_cast<uint8_t>((v << 3) & 0xF8);
                pOut[3] = 255;
                break;
            }
            case 24:
                // Pixels are stored blue, green, red.
                pOut[0] = pRow[x * 3 + 2];
                pOut[1] = pRow[x * 3 + 1];
                pOut[2] = pRow[x * 3];
                pOut[3] = 255;
                break;
            // Pixels are stored blue, green, red, alpha; the fourth byte becomes the alpha channel
            // unchanged.
            default: // 32
                pOut[0] = pRow[x * 4 + 2];
                pOut[1] = pRow[x * 4 + 1];
                pOut[2] = pRow[x * 4];
                pOut[3] = pRow[x * 4 + 3];
                break;
            }
        }
    }
    return true;
}
