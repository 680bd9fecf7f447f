// The TIM reader. It reads through a read-only buffer stream in two passes: the first
// checks every block against the file and sizes the stacked image, the second keeps the
// colours and words that give pixels. So a short file is refused before any table is
// sized, the stream never reads past the end, and the tables hold no more than the file.
#include "reduda/image/imageFormats/imagePolicyTIM.h"

#include <algorithm>

#include "platform/platformApp.h"
#include "reduda/containers/array.h"
#include "reduda/fileIO/bufferStream.h"
#include "reduda/zelAssert.h"

constinit zelImagePolicyTIM g_imagePolicyTIM;
uint32_t g_dwTimClutRow = 0;

namespace
{
constexpr uint32_t kTimId = 0x10;
constexpr uint8_t kFlagClut = 0x08;
constexpr uint32_t kArrayGranularity = 64;

uint16_t ReadU16(zelBufferStream& stream)
{
    const uint32_t lo = stream.ReadByte();
    const uint32_t hi = stream.ReadByte();
    return static_cast<uint16_t>(lo | (hi << 8));
}

uint32_t ReadU32(zelBufferStream& stream)
{
    const uint32_t lo = ReadU16(stream);
    const uint32_t hi = ReadU16(stream);
    return lo | (hi << 16);
}

void SkipBytes(zelBufferStream& stream, uint32_t dwCount)
{
    for (uint32_t i = 0; i < dwCount; ++i)
        stream.ReadByte();
}

// The 4-byte value at the cursor, without moving it; the caller made sure it is there.
uint32_t PeekU32(zelBufferStream& stream)
{
    const uint8_t* p = stream.GetCurrent();
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

using zelTimRows = zelArray<zelArray<uint16_t>>;

// The block of a picture's CLUT colours or image words: height rows of width 16-bit
// values at the cursor. A table is kept only of the rows that matter (dwKeptRows), each
// row holding exactly its values; pRows is null when only the cursor moves on. False,
// with nothing read, when the file does not hold the whole block.
bool TakeRows(zelBufferStream& stream, uint32_t dwWidth, uint32_t dwHeight, zelTimRows* pRows, uint32_t dwKeptRows)
{
    const uint64_t qwBytes = uint64_t{2} * dwWidth * dwHeight;
    if (!stream.HasBytesLeft(qwBytes))
        return false;
    const uint64_t qwEnd = stream.GetOffset() + qwBytes;
    if (pRows != nullptr && dwKeptRows != 0) {
        pRows->SetGranularity(kArrayGranularity);
        pRows->Reserve(dwKeptRows);
        for (uint32_t y = 0; y < dwKeptRows; ++y) {
            zelArray<uint16_t>& row = pRows->Append();
            if (dwWidth == 0)
                continue;
            // One slot more than the values: an append keeps one slot free.
            row.SetGranularity(dwWidth + 1);
            row.Reserve(dwWidth);
            for (uint32_t x = 0; x < dwWidth; ++x)
                row.Append() = ReadU16(stream);
        }
    }
    stream.SetOffset(qwEnd);
    return true;
}

// The headers of one picture.
struct zelTimPicture
{
    uint32_t m_dwMode = 0;
    uint32_t m_dwClutHeight = 0;  // CLUT rows; 0 without a CLUT
    uint32_t m_dwWords = 0;       // W, words a row
    uint32_t m_dwRows = 0;        // H

    // A picture of no words a row or no rows holds no pixel and takes no room in the
    // stacked image.
    bool HoldsPixels() const { return m_dwWords != 0 && m_dwRows != 0; }
};

enum class zelTimPictureRead
{
    Read,
    Truncated,
    ClutForDirectMode,
};

// Reads the picture at the cursor and leaves the cursor after it; each block's header and
// its colours or words are checked to be in the file before anything is read or sized.
// With tables given, the CLUT's rows and the image words are kept in them: every CLUT row
// (one row stands for all when the rows hold no colour), and the image rows only when
// the picture holds pixels.
zelTimPictureRead ReadPicture(zelBufferStream& stream, zelTimPicture& picture, zelTimRows* pClut, zelTimRows* pWords)
{
    if (!stream.HasBytesLeft(8))
        return zelTimPictureRead::Truncated;
    ReadU32(stream);  // identification, tested before the picture was begun
    const uint8_t byFlags = stream.ReadByte();
    SkipBytes(stream, 3);
    picture.m_dwMode = byFlags & 7u;
    const bool bClut = (byFlags & kFlagClut) != 0;

    if (bClut && (picture.m_dwMode == 2 || picture.m_dwMode == 3))
        return zelTimPictureRead::ClutForDirectMode;
    if (bClut) {
        if (!stream.HasBytesLeft(12))
            return zelTimPictureRead::Truncated;
        SkipBytes(stream, 8);  // block length, x, y
        const uint32_t dwClutWidth = ReadU16(stream);
        picture.m_dwClutHeight = ReadU16(stream);
        const uint32_t dwKeptRows = dwClutWidth == 0 ? std::min(picture.m_dwClutHeight, 1u) : picture.m_dwClutHeight;
        if (!TakeRows(stream, dwClutWidth, picture.m_dwClutHeight, pClut, dwKeptRows))
            return zelTimPictureRead::Truncated;
    }

    if (!stream.HasBytesLeft(12))
        return zelTimPictureRead::Truncated;
    SkipBytes(stream, 8);  // block length, x, y
    picture.m_dwWords = ReadU16(stream);
    picture.m_dwRows = ReadU16(stream);
    if (!TakeRows(stream, picture.m_dwWords, picture.m_dwRows, pWords, picture.HoldsPixels() ? picture.m_dwRows : 0))
        return zelTimPictureRead::Truncated;
    return zelTimPictureRead::Read;
}

// True when another picture starts at the cursor: four more bytes holding 0x10.
bool PictureFollows(zelBufferStream& stream)
{
    return stream.HasBytesLeft(4) && PeekU32(stream) == kTimId;
}

void PutColour(uint8_t* pOut, uint16_t wColour)
{
    pOut[0] = static_cast<uint8_t>((wColour & 0x1F) << 3);
    pOut[1] = static_cast<uint8_t>(((wColour >> 5) & 0x1F) << 3);
    pOut[2] = static_cast<uint8_t>(((wColour >> 10) & 0x1F) << 3);
    pOut[3] = (wColour & 0x8000) ? 0 : 255;
}

// Pixels of one picture row, by mode.
uint32_t PixelWidth(uint32_t dwMode, uint32_t dwWords)
{
    switch (dwMode) {
    case 0: return 4 * dwWords;
    case 1: return 2 * dwWords;
    case 2: return dwWords;
    default: return 2 * dwWords / 3;
    }
}
}

bool zelImagePolicyTIM::CheckSignature(const uint8_t* pData, uint64_t qwSize)
{
    if (pData == nullptr || qwSize < 24)
        return false;
    zelBufferStreamDirect stream(const_cast<uint8_t*>(pData), qwSize);
    return ReadU32(stream) == kTimId;
}

void zelImagePolicyTIM::Write(zelImageLoadParams&, FILE*)
{
    zelPlatformApp::WarningFmt("zelImagePolicyTIM::Write: Not implemented!\n");
}

bool zelImagePolicyTIM::Read(zelImageLoadParams& params, const uint8_t* pData, uint64_t qwSize)
{
    const char* pszName = params.pszName;
    zelBufferStreamDirectReadOnly stream(pData, pData ? qwSize : 0);

    // First every picture's headers, each block checked against the file: the picture
    // count and the stacked size are known, and refused when they must be, before any
    // table is sized.
    *params.pWidth = 0;
    *params.pHeight = 0;
    uint64_t qwHeight = 0;
    uint32_t dwPictures = 0;
    do {
        zelTimPicture picture;
        switch (ReadPicture(stream, picture, nullptr, nullptr)) {
        case zelTimPictureRead::Read:
            break;
        case zelTimPictureRead::Truncated:
            zelPlatformApp::WarningFmt("zelImagePolicyTIM::Read: Truncated file (file: {})\n", pszName);
            return false;
        case zelTimPictureRead::ClutForDirectMode:
            zelPlatformApp::WarningFmt("zelImagePolicyTIM::Read: No CLUT allowed for direct pixel modes (file: {})\n",
                                       pszName);
            return false;
        }
        ++dwPictures;

        if (picture.HoldsPixels()) {
            qwHeight += picture.m_dwRows;
            *params.pHeight = qwHeight > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(qwHeight);
        }
        if (picture.m_dwMode > 3) {
            zelPlatformApp::WarningFmt("zelImagePolicyTIM::Read: Unsupported mode: {} (file: {})\n", picture.m_dwMode,
                                       pszName);
            return false;
        }
        if (picture.m_dwMode <= 1 && picture.m_dwClutHeight == 0) {
            zelPlatformApp::WarningFmt("zelImagePolicyTIM::Read: No CLUT for pixel mode {} (file: {})\n",
                                       picture.m_dwMode, pszName);
            return false;
        }
        const uint32_t dwPixelWidth = PixelWidth(picture.m_dwMode, picture.m_dwWords);
        if (picture.HoldsPixels() && static_cast<int32_t>(dwPixelWidth) > static_cast<int32_t>(*params.pWidth))
            *params.pWidth = dwPixelWidth;
    } while (PictureFollows(stream));

    *params.pFormat = PIXFMT_RGBA8;
    *params.pMipCount = 1;
    if (!params.pTarget->AllocatePixels())
        return false;

    // Then the tables: one element a picture, the rows that matter of each.
    zelArray<uint32_t> modes;
    zelArray<zelTimRows> cluts;
    zelArray<zelTimRows> words;
    modes.SetGranularity(kArrayGranularity);
    cluts.SetGranularity(kArrayGranularity);
    words.SetGranularity(kArrayGranularity);
    // An append keeps one slot free.
    modes.Reserve(dwPictures + 1);
    cluts.Reserve(dwPictures + 1);
    words.Reserve(dwPictures + 1);
    stream.SetOffset(0);
    for (uint32_t p = 0; p < dwPictures; ++p) {
        zelTimPicture picture;
        zelTimRows& clut = cluts.Append();
        zelTimRows& rows = words.Append();
        const zelTimPictureRead eRead = ReadPicture(stream, picture, &clut, &rows);
        zelAssert(eRead == zelTimPictureRead::Read);
        modes.Append() = picture.m_dwMode;
    }

    const uint64_t qwStride = uint64_t{*params.pWidth} * 4;
    uint8_t* pPixels = params.pImage->m_pixels.Bytes();
    uint64_t qwBaseRow = 0;
    for (uint32_t p = 0; p < modes.Length(); ++p) {
        const uint32_t dwMode = modes[p];
        const zelTimRows& rows = words[p];
        const zelArray<uint16_t>* pClutRow = nullptr;
        if (dwMode <= 1) {
            const zelTimRows& clut = cluts[p];
            pClutRow = &clut[g_dwTimClutRow < clut.Length() ? g_dwTimClutRow : clut.Length() - 1];
        }
        for (uint32_t r = 0; r < rows.Length(); ++r) {
            const zelArray<uint16_t>& row = rows[r];
            uint8_t* pOut = pPixels + (qwBaseRow + r) * qwStride;
            if (dwMode == 3) {
                // Three bytes a pixel, red, green, blue, low byte of each word first; the
                // one or two bytes left at a row's end are no pixel.
                const uint32_t dwPixels = PixelWidth(3, row.Length());
                for (uint32_t x = 0; x < dwPixels; ++x, pOut += 4) {
                    for (uint32_t c = 0; c < 3; ++c) {
                        const uint32_t dwByte = x * 3 + c;
                        const uint16_t w = row[dwByte / 2];
                        pOut[c] = static_cast<uint8_t>((dwByte & 1) ? w >> 8 : w & 0xFF);
                    }
                    pOut[3] = 255;
                }
                continue;
            }
            for (uint32_t x = 0; x < row.Length(); ++x) {
                const uint16_t w = row[x];
                if (dwMode == 2) {
                    PutColour(pOut, w);
                    pOut += 4;
                    continue;
                }
                const uint32_t dwCount = dwMode == 0 ? 4 : 2;
                const uint32_t dwBits = dwMode == 0 ? 4 : 8;
                for (uint32_t i = 0; i < dwCount; ++i, pOut += 4) {
                    const uint32_t dwIndex = (w >> (i * dwBits)) & ((1u << dwBits) - 1);
                    if (dwIndex >= pClutRow->Length()) {
                        zelPlatformApp::WarningFmt(
                            "zelImagePolicyTIM::Read: Colour index {} beyond the CLUT's {} colours (file: {})\n",
                            dwIndex, pClutRow->Length(), pszName);
                        return false;
                    }
                    PutColour(pOut, (*pClutRow)[dwIndex]);
                }
            }
        }
        qwBaseRow += rows.Length();
    }
    return true;
}
