// DirectDraw Surface files: block-compressed surfaces (DXT1/3/5, and BC4 to BC7 behind the
// DX10 header) are kept as they are with all their mip levels; 24- and 32-bit RGB surfaces
// become RGBA8. The writer stores RGBA8, DXT and BC images with every level.
#include "reduda/image/imageFormats/imagePolicyDDS.h"

#include <cstddef>
#include <cstring>

#include "platform/platformApp.h"
#include "reduda/image/image.h"
#include "reduda/image/imageFormats/byteReader.h"

namespace
{

// The records of the file, little-endian, every field a 32-bit word.
struct zelDdsPixelFormat
{
    uint32_t m_dwSize;
    uint32_t m_dwFlags;
    uint32_t m_dwFourCC;
    uint32_t m_dwRGBBitCount;
    uint32_t m_dwRBitMask;
    uint32_t m_dwGBitMask;
    uint32_t m_dwBBitMask;
    uint32_t m_dwABitMask;
};
// Each record holds only 32-bit words, so the word-wise copies in ReadHeader and PutRecord fill it
// exactly.
static_assert(sizeof(zelDdsPixelFormat) == 32);

struct zelDdsHeader
{
    uint32_t m_dwSize;
    uint32_t m_dwFlags;
    uint32_t m_dwHeight;
    uint32_t m_dwWidth;
    uint32_t m_dwPitchOrLinearSize;
    uint32_t m_dwDepth;
    uint32_t m_dwMipMapCount;
    uint32_t m_dwReserved1[11];
    zelDdsPixelFormat m_ddspf;
    uint32_t m_dwCaps;
    uint32_t m_dwCaps2;
    uint32_t m_dwCaps3;
    uint32_t m_dwCaps4;
    uint32_t m_dwReserved2;
};
static_assert(sizeof(zelDdsHeader) == 124);

struct zelDdsHeaderDX10
{
    uint32_t m_dwDxgiFormat;
    uint32_t m_dwResourceDimension;
    uint32_t m_dwMiscFlag;
    uint32_t m_dwArraySize;
    uint32_t m_dwMiscFlags2;
};
static_assert(sizeof(zelDdsHeaderDX10) == 20);

constexpr uint32_t kMagicBytes = 4;
// The magic plus the header: 128 bytes.
constexpr uint64_t kMinFileBytes = kMagicBytes + sizeof(zelDdsHeader);

// The first character goes into the low byte, the order that a little-endian U32 read of the four
// file bytes gives.
constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}
constexpr uint32_t kFourCC_DXT1 = FourCC('D', 'X', 'T', '1');
constexpr uint32_t kFourCC_DXT3 = FourCC('D', 'X', 'T', '3');
constexpr uint32_t kFourCC_DXT5 = FourCC('D', 'X', 'T', '5');
// This marks the 20-byte DX10 record that follows the main header.
constexpr uint32_t kFourCC_DX10 = FourCC('D', 'X', '1', '0');

// Pixel-format flags.
constexpr uint32_t kPixelAlpha = 0x1;
constexpr uint32_t kPixelFourCC = 0x4;
constexpr uint32_t kPixelPal8 = 0x20;
constexpr uint32_t kPixelRGB = 0x40;
constexpr uint32_t kPixelLuminance = 0x20000;
constexpr uint32_t kPixelBumpDuDv = 0x80000;

// caps2 bits.
constexpr uint32_t kCaps2CubeMap = 0x200;
constexpr uint32_t kCaps2Volume = 0x200000;

// What the writer puts into the header: caps, height, width, pixel format, mip-map count and
// linear size; the complex, texture and mip-map caps.
constexpr uint32_t kWriteHeaderFlags = 0xA1007;
constexpr uint32_t kWriteCaps = 0x401008;
constexpr uint32_t kDimensionTexture2D = 3;

// The masks of a blue-first surface (bytes B, G, R[, A]) and of a red-first one.
constexpr uint32_t kMaskLowByte = 0xFF;
constexpr uint32_t kMaskMidByte = 0xFF00;
constexpr uint32_t kMaskHighByte = 0xFF0000;
constexpr uint32_t kMaskTopByte = 0xFF000000;

struct zelDxgiRow
{
    uint32_t m_dwDxgiFormat;
    zelPixelFormat m_eFormat;
};
// The table serves both directions: Read maps a DXGI number to a format and Write maps a format
// back. Read refuses any DXGI number not listed.
constexpr zelDxgiRow kDxgiFormats[] = {
    {80, PIXFMT_BC4},   // BC4, unsigned normalised
    {83, PIXFMT_BC5},   // BC5, unsigned normalised
    {95, PIXFMT_BC6H},  // BC6H, unsigned half float
    {98, PIXFMT_BC7},   // BC7, unsigned normalised
};

// Reads the 124-byte header that follows the magic, one word at a time.
zelDdsHeader ReadHeader(zelByteReader& reader)
{
    // Reads 31 words. The caller must have checked the first 128 bytes, or missing words read as 0
    // and the reader is marked overrun.
    uint32_t words[sizeof(zelDdsHeader) / 4];
    for (size_t i = 0; i < std::size(words); ++i)
        words[i] = reader.U32(kMagicBytes + 4 * i);
    zelDdsHeader header;
    // Copying the words is valid because the header consists only of uint32 words in file order.
    std::memcpy(&header, words, sizeof(header));
    return header;
}

// Appends a record's words little-endian.
template <typename Record>
void PutRecord(uint8_t* pOut, const Record& record)
{
    // Words are written little-endian whatever the host order; pOut needs room for sizeof(Record)
    // bytes.
    uint32_t words[sizeof(Record) / 4];
    std::memcpy(words, &record, sizeof(record));
    for (uint32_t word : words)
    {
        pOut[0] = static_cast<uint8_t>(word);
        pOut[1] = static_cast<uint8_t>(word >> 8);
        pOut[2] = static_cast<uint8_t>(word >> 16);
        pOut[3] = static_cast<uint8_t>(word >> 24);
        pOut += 4;
    }
}

// The bytes of a chain of levels of a format, without touching any image's buffer.
uint64_t ChainBytes(zelPixelFormat eFormat, uint32_t dwWidth, uint32_t dwHeight, uint32_t dwMipCount)
{
    // The image has no pixel buffer, and DataSize uses only format, sides and mip count. For 8 x 8
    // RGB8 with 4 levels the result is 192 + 48 + 12 + 3 = 255 bytes.
    zelImage shape;
    shape.m_eFormat = eFormat;
    shape.m_dwWidth = dwWidth;
    shape.m_dwHeight = dwHeight;
    shape.m_dwMipCount = dwMipCount;
    return shape.DataSize();
}

// How the surface's pixels reach the image.
enum class zelDdsLayout
{
    Unchanged,  // the chain of the chosen format, copied as it is
    RGB,        // 3 or 4 bytes a pixel, to RGBA8
};

}  // namespace

constinit zelImagePolicyDDS g_imagePolicyDDS;

bool zelImagePolicyDDS::CheckSignature(const uint8_t* pData, uint64_t qwSize)
{
    // The file must hold at least 128 bytes, the magic 'DDS ' and the header.
    return qwSize >= kMinFileBytes && pData[0] == 'D' && pData[1] == 'D' && pData[2] == 'S' && pData[3] == ' ';
}

bool zelImagePolicyDDS::Read(zelImageLoadParams& params, const uint8_t* pData, uint64_t qwSize)
{
    const char* pszName = params.pszName;
    zelByteReader reader(pData, qwSize);
    // From here on, all 31 header words lie inside the file.
    if (!reader.Has(0, kMinFileBytes))
    {
        zelPlatformApp::WarningFmt("zelImagePolicyDDS::Read: File is truncated (file={})\n", pszName);
        return false;
    }
    const zelDdsHeader header = ReadHeader(reader);
    const zelDdsPixelFormat& ddspf = header.m_ddspf;
    const uint32_t dwFlags = ddspf.m_dwFlags;
    // The data start follows the header's own size field, not the fixed 124: a size of 124 starts
    // the data at 128, and a DX10 record then moves it to 148.
    uint64_t qwDataStart = kMagicBytes + static_cast<uint64_t>(header.m_dwSize);

    // Every branch below either sets the format or returns.
    zelPixelFormat eFormat = *params.pFormat;
    zelDdsLayout eLayout = zelDdsLayout::Unchanged;
    uint32_t dwSourcePixelBytes = 0;
    bool bBlueFirst = false;
    bool bSourceAlpha = false;
    // The FourCC bit wins over any other flag. The branches after it compare the whole flag word,
    // so a word with extra bits ends in the final refusal.
    if ((dwFlags & kPixelFourCC) != 0)
    {
        switch (ddspf.m_dwFourCC)
        {
        case kFourCC_DXT1:
            eFormat = PIXFMT_DXT1;
            break;
        case kFourCC_DXT3:
            eFormat = PIXFMT_DXT3;
            break;
        case kFourCC_DXT5:
            eFormat = PIXFMT_DXT5;
            break;
        case kFourCC_DX10:
        {
            // The DX10 record must lie where the data would otherwise start.
            if (!reader.Has(qwDataStart, sizeof(zelDdsHeaderDX10)))
            {
                zelPlatformApp::WarningFmt("zelImagePolicyDDS::Read: File is truncated (file={})\n", pszName);
                return false;
            }
            const uint32_t dwDxgiFormat = reader.U32(qwDataStart + offsetof(zelDdsHeaderDX10, m_dwDxgiFormat));
            const zelDxgiRow* pRow = nullptr;
            // There is no break; the DXGI numbers in the table are distinct, so at most one row
            // matches.
            for (const zelDxgiRow& row : kDxgiFormats)
                if (row.m_dwDxgiFormat == dwDxgiFormat)
                    pRow = &row;
            if (pRow == nullptr)
            {
                zelPlatformApp::WarningFmt(
                    "zelImagePolicyDDS::Read: Unsupported dx10 format (pDx10Header->dxgiFormat={})\n", dwDxgiFormat);
                return false;
            }
            eFormat = pRow->m_eFormat;
            qwDataStart += sizeof(zelDdsHeaderDX10);
            break;
        }
        default:
            zelPlatformApp::WarningFmt("zelImagePolicyDDS::Read: Unsupported format (pHeader->ddspf.fourCC={})\n",
                                       ddspf.m_dwFourCC);
            return false;
        }
    }
    else if (dwFlags == kPixelLuminance || dwFlags == (kPixelLuminance | kPixelAlpha))
    {
        zelPlatformApp::WarningFmt("zelImagePolicyDDS::Read: Luminance format is not yet supported (file={})\n", pszName);
        return false;
    }
    else if (dwFlags == kPixelPal8)
    {
        zelPlatformApp::WarningFmt("zelImagePolicyDDS::Read: Pal8 format is not yet supported (file={})\n", pszName);
        return false;
    }
    else if (dwFlags == kPixelBumpDuDv)
    {
        zelPlatformApp::WarningFmt("zelImagePolicyDDS::Read: BumpUDV format is not yet supported (file={})\n", pszName);
        return false;
    }
    else if (dwFlags == kPixelRGB || dwFlags == (kPixelRGB | kPixelAlpha))
    {
        // The byte order comes from the masks: red in the high byte is stored B, G, R (what
        // the common tools write), red in the low byte R, G, B. Without the alpha bit a
        // fourth byte is padding and alpha is 255.
        const uint32_t dwBits = ddspf.m_dwRGBBitCount;
        const bool bMasksBGR = ddspf.m_dwRBitMask == kMaskHighByte && ddspf.m_dwGBitMask == kMaskMidByte &&
                               ddspf.m_dwBBitMask == kMaskLowByte;
        const bool bMasksRGB = ddspf.m_dwRBitMask == kMaskLowByte && ddspf.m_dwGBitMask == kMaskMidByte &&
                               ddspf.m_dwBBitMask == kMaskHighByte;
        bSourceAlpha = dwFlags == (kPixelRGB | kPixelAlpha);
        // Accepted sizes are 32 bits with or without alpha, or 24 bits without alpha; a 24-bit
        // file that claims alpha is refused.
        const bool bSizeKnown = dwBits == 32 || (dwBits == 24 && !bSourceAlpha);
        // Masks other than these two whole-byte orders are refused as well.
        if (!bSizeKnown || (!bMasksBGR && !bMasksRGB))
        {
            zelPlatformApp::WarningFmt("zelImagePolicyDDS::Read: Unsupported RGB layout (bits={}, file={})\n", dwBits,
                                       pszName);
            return false;
        }
        eFormat = PIXFMT_RGBA8;
        eLayout = zelDdsLayout::RGB;
        // This is 3 or 4, the step through the source in the conversion loop.
        dwSourcePixelBytes = dwBits / 8;
        bBlueFirst = bMasksBGR;
    }
    else
    {
        zelPlatformApp::WarningFmt("zelImagePolicyDDS::Read: Unsupported format (pHeader->ddspf.fourCC={})\n",
                                   ddspf.m_dwFourCC);
        return false;
    }

    const zelPixelFormatInfo* pInfo = zelFindPixelFormat(eFormat);
    if (pInfo == nullptr)
    {
        // No pixel-format bit and an image whose format is outside the table: nothing to size.
        zelPlatformApp::WarningFmt("zelImagePolicyDDS::Read: Unsupported format (pHeader->ddspf.fourCC={})\n",
                                   ddspf.m_dwFourCC);
        return false;
    }
    const uint32_t dwWidth = header.m_dwWidth;
    const uint32_t dwHeight = header.m_dwHeight;
    // A count of 0 reads as one level.
    const uint32_t dwMipCount = header.m_dwMipMapCount == 0 ? 1 : header.m_dwMipMapCount;
    uint32_t dwMaxLevels = 1;
    // Each halving down to 1 adds a level: a 256 x 64 surface allows 9 levels (256 down to 1), and
    // a largest side of 0 or 1 allows 1.
    for (uint32_t dwSide = dwWidth > dwHeight ? dwWidth : dwHeight; dwSide > 1; dwSide >>= 1)
        ++dwMaxLevels;
    if (dwMipCount > dwMaxLevels)
    {
        zelPlatformApp::WarningFmt("zelImagePolicyDDS::Read: Bad mip-map count {} (file={})\n", dwMipCount, pszName);
        return false;
    }
    // Only level 0 is checked. A 4 x 4 surface with 3 levels still has 2 x 2 and 1 x 1 levels,
    // each stored as one block by the level arithmetic.
    if (pInfo->m_bCompressed && (dwWidth % 4 != 0 || dwHeight % 4 != 0))
    {
        zelPlatformApp::WarningFmt("zelImagePolicyDDS::Read: Compressed image width/height not in multiples of 4 "
                                   "(file={}, width={}, height={})\n",
                                   pszName, dwWidth, dwHeight);
        return false;
    }
    if ((header.m_dwCaps2 & kCaps2CubeMap) != 0)
    {
        zelPlatformApp::WarningFmt("zelImagePolicyDDS::Read: Cubemaps are not yet supported (file={})\n", pszName);
        return false;
    }
    if ((header.m_dwCaps2 & kCaps2Volume) != 0)
    {
        zelPlatformApp::WarningFmt("zelImagePolicyDDS::Read: Volumes are not yet supported (file={})\n", pszName);
        return false;
    }

    // Every byte the header implies must lie in the file before anything is allocated. Sides
    // beyond the image's cap are refused by the allocation below, and sizes of sides within
    // it cannot overflow.
    if (dwWidth <= zelImage::kMaxSide && dwHeight <= zelImage::kMaxSide)
    {
        // The size check uses the file's bytes per pixel: a 4 x 4 24-bit level is 48 bytes in the
        // file but 64 bytes as RGBA8.
        const zelPixelFormat eSourceFormat =
            eLayout == zelDdsLayout::RGB ? (dwSourcePixelBytes == 3 ? PIXFMT_RGB8 : PIXFMT_RGBA8) : eFormat;
        const uint64_t qwSourceBytes = ChainBytes(eSourceFormat, dwWidth, dwHeight, dwMipCount);
        if (!reader.Has(qwDataStart, qwSourceBytes))
        {
            zelPlatformApp::WarningFmt("zelImagePolicyDDS::Read: File is truncated (file={})\n", pszName);
            return false;
        }
    }

    *params.pWidth = dwWidth;
    *params.pHeight = dwHeight;
    *params.pFormat = eFormat;
    *params.pMipCount = dwMipCount;
    zelImage& image = *params.pTarget;
    // AllocatePixels also applies the 1 GiB cap and warns on failure.
    if (!image.AllocatePixels())
        return false;

    const uint8_t* pSource = pData + qwDataStart;
    uint8_t* pDest = image.m_pixels.Bytes();
    if (eLayout == zelDdsLayout::Unchanged)
    {
        // For this layout, the file's chain and the image's buffer have the same format and shape,
        // so DataSize equals the size checked above.
        std::memcpy(pDest, pSource, static_cast<size_t>(image.DataSize()));
        return true;
    }
    // Blue-first files keep red in byte 2; red-first files keep it in byte 0.
    const uint32_t dwRed = bBlueFirst ? 2 : 0;
    const uint32_t dwBlue = bBlueFirst ? 0 : 2;
    for (uint32_t dwLevel = 0; dwLevel < dwMipCount; ++dwLevel)
    {
        const uint64_t qwPixels = static_cast<uint64_t>(zelImage::LevelDimension(dwWidth, dwLevel)) *
                                  zelImage::LevelDimension(dwHeight, dwLevel);
        // Source and destination walk their chains level after level without gaps, level 0 first,
        // as both store them.
        for (uint64_t i = 0; i < qwPixels; ++i, pSource += dwSourcePixelBytes, pDest += 4)
        {
            pDest[0] = pSource[dwRed];
            pDest[1] = pSource[1];
            pDest[2] = pSource[dwBlue];
            // Without the alpha flag, a fourth byte, if present, is skipped and alpha is 255.
            pDest[3] = bSourceAlpha ? pSource[3] : 255;
        }
    }
    return true;
}

void zelImagePolicyDDS::Write(zelImageLoadParams& params, FILE* pFile)
{
    const zelPixelFormat eFormat = *params.pFormat;
    uint32_t dwFourCC = 0;
    uint32_t dwDxgiFormat = 0;
    // This picks the header's FourCC: RGBA8 needs none, DXT formats use their own code, and BC4 to
    // BC7 use the DX10 marker with their DXGI number. Every other format writes nothing.
    switch (eFormat)
    {
    case PIXFMT_RGBA8:
        break;
    case PIXFMT_DXT1:
        dwFourCC = kFourCC_DXT1;
        break;
    case PIXFMT_DXT3:
        dwFourCC = kFourCC_DXT3;
        break;
    case PIXFMT_DXT5:
        dwFourCC = kFourCC_DXT5;
        break;
    case PIXFMT_BC4:
    case PIXFMT_BC5:
    case PIXFMT_BC6H:
    case PIXFMT_BC7:
        dwFourCC = kFourCC_DX10;
        for (const zelDxgiRow& row : kDxgiFormats)
            if (row.m_eFormat == eFormat)
                dwDxgiFormat = row.m_dwDxgiFormat;
        break;
    default:
        zelPlatformApp::WarningFmt("zelImagePolicyDDS::Write: Unsupported pixel format: {}\n",
                                   static_cast<int32_t>(eFormat));
        return;
    }
    const zelImage& image = *params.pImage;
    // An image without its full buffer writes nothing either, not even a header.
    if (!image.HasPixelData())
    {
        zelPlatformApp::Get().Warning("zelImagePolicyDDS::Write: Image has no pixel data\n");
        return;
    }
    const uint64_t qwDataSize = image.DataSize();
    const bool bRGBA8 = eFormat == PIXFMT_RGBA8;
    const bool bDX10 = dwFourCC == kFourCC_DX10;

    zelDdsHeader header{};
    header.m_dwSize = sizeof(zelDdsHeader);
    header.m_dwFlags = kWriteHeaderFlags;
    header.m_dwHeight = *params.pHeight;
    header.m_dwWidth = *params.pWidth;
    // For the DX10 formats this is the width times 4; otherwise it is the byte count of the whole
    // chain, every level, cut to 32 bits.
    header.m_dwPitchOrLinearSize = bDX10 ? *params.pWidth * 4 : static_cast<uint32_t>(qwDataSize);
    // The image's own count is written; Read takes 0 as 1 and refuses more levels than the sides
    // allow.
    header.m_dwMipMapCount = *params.pMipCount;
    header.m_ddspf.m_dwSize = sizeof(zelDdsPixelFormat);
    // RGBA8 is declared as RGB with alpha and blue-first masks, the layout Read accepts as 32-bit
    // blue-first. A written RGBA8 file therefore reads back as RGBA8 with the same bytes.
    header.m_ddspf.m_dwFlags = bRGBA8 ? (kPixelRGB | kPixelAlpha) : kPixelFourCC;
    header.m_ddspf.m_dwFourCC = dwFourCC;
    if (bRGBA8)
    {
        header.m_ddspf.m_dwRGBBitCount = 32;
        header.m_ddspf.m_dwRBitMask = kMaskHighByte;
        header.m_ddspf.m_dwGBitMask = kMaskMidByte;
        header.m_ddspf.m_dwBBitMask = kMaskLowByte;
        header.m_ddspf.m_dwABitMask = kMaskTopByte;
    }
    header.m_dwCaps = kWriteCaps;

    // The buffer is sized for the magic, the header and the DX10 record, 148 bytes; every byte
    // after the magic starts as zero.
    uint8_t headerBytes[kMagicBytes + sizeof(zelDdsHeader) + sizeof(zelDdsHeaderDX10)] = {'D', 'D', 'S', ' '};
    PutRecord(headerBytes + kMagicBytes, header);
    // 128 bytes, or 148 with the DX10 record.
    size_t headerSize = kMagicBytes + sizeof(zelDdsHeader);
    if (bDX10)
    {
        zelDdsHeaderDX10 dx10{};
        dx10.m_dwDxgiFormat = dwDxgiFormat;
        dx10.m_dwResourceDimension = kDimensionTexture2D;
        dx10.m_dwArraySize = 1;
        PutRecord(headerBytes + headerSize, dx10);
        headerSize += sizeof(zelDdsHeaderDX10);
    }
    std::fwrite(headerBytes, 1, headerSize, pFile);

    const uint8_t* pPixels = image.m_pixels.Bytes();
    if (!bRGBA8)
    {
        // Compressed chains go out as stored, every level in order.
        std::fwrite(pPixels, 1, static_cast<size_t>(qwDataSize), pFile);
        return;
    }
    // RGBA8 goes out blue first, as the masks above say, a chunk of pixels at a time.
    uint8_t chunk[16384];
    for (uint64_t qwDone = 0; qwDone < qwDataSize;)
    {
        const uint64_t qwLeft = qwDataSize - qwDone;
        const size_t count = static_cast<size_t>(qwLeft < sizeof(chunk) ? qwLeft : sizeof(chunk));
        const uint8_t* pSource = pPixels + qwDone;
        for (size_t i = 0; i < count; i += 4)
        {
            // Red and blue trade places; green and alpha stay where they are.
            chunk[i + 0] = pSource[i + 2];
            chunk[i + 1] = pSource[i + 1];
            chunk[i + 2] = pSource[i + 0];
            chunk[i + 3] = pSource[i + 3];
        }
        std::fwrite(chunk, 1, count, pFile);
        qwDone += count;
    }
}
