#include "PackImage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "OffsetsFile.h"
#include "platform/platformApp.h"
#include "reduda/fileIO/stream.h"
#include "reduda/image/image.h"
#include "reduda/zelAssert.h"

namespace
{
// x1 and y1 exclusive.
struct CropBox
{
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
};

bool Contains(const zelStr& text, const char* pszPart)
{
    return text.View().find(pszPart) != std::string_view::npos;
}

// An image that the loader left without its pixels becomes what a failed load leaves:
// a 0 x 0 RGBA8 image, here with its one zero pixel made, so every later step has data.
void MakeEmptyImage(zelImage& image)
{
    image.Clear();
    image.m_dwWidth = 0;
    image.m_dwHeight = 0;
    image.m_eFormat = PIXFMT_RGBA8;
    image.m_dwMipCount = 1;
    if (!image.AllocatePixels())
        throw std::bad_alloc();
}

// The bounding box of the pixels whose alpha is not 0; false when there is none. Each row
// is searched from its left end and from its right end for its outermost such pixels.
bool FindVisibleBox(const zelImage& image, CropBox& box)
{
    const uint32_t dwWidth = image.Width();
    const uint32_t dwHeight = image.Height();
    int32_t x0 = static_cast<int32_t>(dwWidth);
    int32_t y0 = static_cast<int32_t>(dwHeight);
    int32_t x1 = 0;
    int32_t y1 = 0;
    const uint8_t* pPixels = image.m_pixels.Bytes();
    for (uint32_t y = 0; y < dwHeight; ++y) {
        const uint8_t* pAlpha = pPixels + static_cast<uint64_t>(y) * dwWidth * 4 + 3;
        uint32_t dwFirst = 0;
        while (dwFirst < dwWidth && pAlpha[dwFirst * 4] == 0)
            ++dwFirst;
        if (dwFirst == dwWidth)
            continue;
        uint32_t dwLast = dwWidth - 1;
        while (pAlpha[dwLast * 4] == 0)
            --dwLast;
        x0 = std::min(x0, static_cast<int32_t>(dwFirst));
        x1 = std::max(x1, static_cast<int32_t>(dwLast) + 1);
        y0 = std::min(y0, static_cast<int32_t>(y));
        y1 = static_cast<int32_t>(y) + 1;
    }
    if (x1 == 0)
        return false;
    box = CropBox{x0, y0, x1, y1};
    return true;
}

// Grows one side pair to a multiple of 4: towards 0 first, past the far edge only once
// the near edge is at 0. True when it went past the far edge.
bool WidenToFour(int32_t& lo, int32_t& hi, uint16_t wSourceSize)
{
    bool bExtended = false;
    while ((hi - lo) % 4 != 0) {
        if (lo != 0) {
            --lo;
        } else {
            ++hi;
            if (hi > static_cast<int32_t>(wSourceSize))
                bExtended = true;
        }
    }
    return bExtended;
}

// Any pixel whose alpha (the top byte of its 32-bit word) is not 0.
bool HasAlpha(const zelImage& image)
{
    const uint64_t qwWords = image.DataSize() / 4;
    const uint8_t* pBytes = image.m_pixels.Bytes();
    for (uint64_t i = 0; i < qwWords; ++i)
        if (pBytes[i * 4 + 3] != 0)
            return true;
    return false;
}
}

PxarPackResult PackImage(zelStream& stream, const zelStr& scanDirectory, const zelStr& name, uint64_t qwDataOffset)
{
    PxarPackResult result;
    const bool bGraphics = Contains(name, "graphics\\");
    const bool bSprites = Contains(name, "sprites\\");
    const bool bLoading = Contains(name, "loading_");

    zelImage cImage;
    const zelStr path = scanDirectory + "\\" + name;
    cImage.LoadFromPlatformFile(path.c_str());

    // The source size as the file gave it, whatever became of its pixels.
    const uint16_t wSourceWidth = static_cast<uint16_t>(cImage.Width());
    const uint16_t wSourceHeight = static_cast<uint16_t>(cImage.Height());

    // A load that failed, or whose pixel buffer was refused, is stored as 0 x 0.
    if (!cImage.HasPixelData() || cImage.DataSize() == 0)
        MakeEmptyImage(cImage);
    // Only level 0 of an image that came with mip maps: the crop and the entry are for one level.
    if (cImage.m_dwMipCount > 1)
        cImage.m_dwMipCount = 1;

    CropBox box{0, 0, static_cast<int32_t>(cImage.Width()), static_cast<int32_t>(cImage.Height())};
    if (cImage.DataSize() != 0 && cImage.Width() != 0 && cImage.Height() != 0 && cImage.m_eFormat == PIXFMT_RGBA8) {
        if (!FindVisibleBox(cImage, box)) {
            box = CropBox{0, 0, 0, 0};
            if (!bLoading)
                zelPlatformApp::WarningFmt("{} has no visible pixels; stored as 0 x 0\n", name);
        }
    }

    const bool bExtendX = WidenToFour(box.x0, box.x1, wSourceWidth);
    const bool bExtendY = WidenToFour(box.y0, box.y1, wSourceHeight);

    if (!bLoading) {
        cImage.Crop(box.x0, box.y0, box.x1, box.y1);
        zelAssert((cImage.Width() % 4) == 0);
        zelAssert((cImage.Height() % 4) == 0);
    }
    if (bExtendX || bExtendY)
        zelPlatformApp::WarningFmt(
            "{} had to extend beyond the source bounds; may bleed if linearly filtered ({},{},{},{} <-> {},{})\n", name,
            box.x0, box.y0, box.x1, box.y1, wSourceWidth, wSourceHeight);

    const bool bHasAlpha = HasAlpha(cImage);
    if (!bGraphics && !bSprites)
        cImage.GenerateMipmaps();

    const uint64_t qwRawSize = cImage.DataSize();
    cImage.Compress(bHasAlpha ? PIXFMT_DXT5 : PIXFMT_DXT1);
    const uint64_t qwSize = cImage.DataSize();
    if (qwSize > qwRawSize)
        zelPlatformApp::WarningFmt("{} when compressed is larger than raw RGBA (w={}, h={}, size={}, rgbasize={})\n",
                                   name, cImage.Width(), cImage.Height(), qwSize, qwRawSize);

    zelAssert(cImage.HasPixelData());
    result.bWritten = stream.Write(cImage.m_pixels.Bytes(), qwSize, nullptr);
    result.qwDataSize = qwSize;

    PxarEntry& entry = result.entry;
    if (name.Length() >= kPxarNameSize)
        zelPlatformApp::WarningFmt("{} name too long\n", name);
    std::memcpy(entry.szName, name.c_str(), std::min<uint64_t>(name.Length(), kPxarNameSize - 1));
    entry.wFormat = static_cast<uint16_t>(cImage.m_eFormat);
    entry.wMipCount = static_cast<uint16_t>(cImage.m_dwMipCount);
    entry.qwDataOffset = qwDataOffset;
    entry.wCropX = static_cast<uint16_t>(box.x0);
    entry.wCropY = static_cast<uint16_t>(box.y0);
    entry.wWidth = static_cast<uint16_t>(cImage.Width());
    entry.wHeight = static_cast<uint16_t>(cImage.Height());
    entry.dwDataSize = static_cast<uint32_t>(qwSize);
    entry.wSourceWidth = wSourceWidth;
    entry.wSourceHeight = wSourceHeight;

    if (!bLoading) {
        const zelStr jsonPath = path + ".json";
        const PxarOffsets offsets = ReadOffsets(jsonPath.c_str(), name);
        entry.sOffsetX = offsets.sOffsetX;
        entry.sOffsetY = offsets.sOffsetY;
    }

    cImage.Clear();
    return result;
}
