// The TIM reader. It reads through a read-only buffer stream and checks that the bytes of
// every block are there before it reads them, so a short file is refused before any
// table is sized and the stream never reads past the end.
#include "reduda/image/imageFormats/imagePolicyTIM.h"

#include "platform/platformApp.h"
#include "reduda/containers/array.h"
#include "reduda/fileIO/bufferStream.h"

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

// Reads a block of rows of 16-bit values after checking that all of them are there.
bool ReadRows(zelBufferStream& stream, zelTimRows& rows, uint32_t dwWidth, uint32_t dwHeight)
{
    if (!stream.HasBytesLeft(uint64_t{2} * dwWidth * dwHeight))
        return false;
    rows.SetGranularity(kArrayGranularity);
    if (dwHeight != 0)
        rows.Reserve(dwHeight);
    for (uint32_t y = 0; y < dwHeight; ++y) {
        zelArray<uint16_t>& row = rows.Append();
        row.SetGranularity(kArrayGranularity);
        if (dwWidth != 0)
            row.Reserve(dwWidth);
        for (uint32_t x = 0; x < dwWidth; ++x)
            row.Append() = ReadU16(stream);
    }
    return true;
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
    zelArray<uint32_t> modes;
    zelArray<zelTimRows> cluts;
    zelArray<zelTimRows> words;
    modes.SetGranularity(kArrayGranularity);
    cluts.SetGranularity(kArrayGranularity);
    words.SetGranularity(kArrayGranularity);

    *params.pWidth = 0;
    *params.pHeight = 0;
    uint64_t qwHeight = 0;
    const auto truncated = [&] {
        zelPlatformApp::WarningFmt("zelImagePolicyTIM::Read: Truncated file (file: {})\n", pszName);
        return false;
    };

    for (;;) {
        modes.Append() = 0;
        zelTimRows& clut = cluts.Append();
        zelTimRows& rows = words.Append();

        if (!stream.HasBytesLeft(8))
            return truncated();
        ReadU32(stream);  // identification, tested before the picture was begun
        const uint8_t byFlags = stream.ReadByte();
        SkipBytes(stream, 3);
        const uint32_t dwMode = byFlags & 7u;
        const bool bClut = (byFlags & kFlagClut) != 0;
        modes.Last() = dwMode;

        if (bClut && (dwMode == 2 || dwMode == 3)) {
            zelPlatformApp::WarningFmt("zelImagePolicyTIM::Read: No CLUT allowed for direct pixel modes (file: {})\n",
                                       pszName);
            return false;
        }
        if (bClut) {
            if (!stream.HasBytesLeft(12))
                return truncated();
            SkipBytes(stream, 8);  // block length, x, y
            const uint32_t dwClutWidth = ReadU16(stream);
            const uint32_t dwClutHeight = ReadU16(stream);
            if (!ReadRows(stream, clut, dwClutWidth, dwClutHeight))
                return truncated();
        }

        if (!stream.HasBytesLeft(12))
            return truncated();
        SkipBytes(stream, 8);  // block length, x, y
        const uint32_t dwWords = ReadU16(stream);
        const uint32_t dwRows = ReadU16(stream);
        if (!ReadRows(stream, rows, dwWords, dwRows))
            return truncated();

        qwHeight += dwRows;
        *params.pHeight = qwHeight > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(qwHeight);
        if (dwMode > 3) {
            zelPlatformApp::WarningFmt("zelImagePolicyTIM::Read: Unsupported mode: {} (file: {})\n", dwMode, pszName);
            return false;
        }
        if (dwMode <= 1 && clut.Length() == 0) {
            zelPlatformApp::WarningFmt("zelImagePolicyTIM::Read: No CLUT for pixel mode {} (file: {})\n", dwMode,
                                       pszName);
            return false;
        }
        const uint32_t dwPixelWidth = PixelWidth(dwMode, dwWords);
        if (static_cast<int32_t>(dwPixelWidth) > static_cast<int32_t>(*params.pWidth))
            *params.pWidth = dwPixelWidth;

        if (!stream.HasBytesLeft(4) || PeekU32(stream) != kTimId)
            break;
    }

    *params.pFormat = PIXFMT_RGBA8;
    *params.pMipCount = 1;
    if (!params.pTarget->AllocatePixels())
        return false;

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
