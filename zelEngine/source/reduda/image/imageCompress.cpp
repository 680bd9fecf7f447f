// Block compression of RGBA8 images to DXT1 or DXT5 with the stb_dxt encoder. This is
// the one file that holds the encoder's implementation.
#include <algorithm>
#include <cstring>
#include <utility>

#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

#include "platform/platformApp.h"
#include "reduda/image/image.h"

namespace
{
// Offsets into a block cut by the level's edge, by the number of columns or rows left.
constexpr uint32_t kEdgePattern[5][4] = {
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0, 1, 0, 1},
    {0, 1, 2, 0},
    {0, 1, 2, 3},
};
}

// Expects an RGBA8 level of dwWidth x dwHeight pixels with x and y inside it, since dwWidth - x
// and dwHeight - y are unsigned subtractions.
void zelImage::ExtractBlock(const uint8_t* pPixels, uint32_t x, uint32_t y, uint32_t dwWidth, uint32_t dwHeight,
                            uint8_t (&out)[16 * 4]) noexcept
{
    const uint64_t qwRowBytes = static_cast<uint64_t>(dwWidth) * 4;
    // The whole block lies inside the level, so four 16-byte row copies fill it.
    if (dwWidth - x >= 4 && dwHeight - y >= 4) {
        for (uint32_t r = 0; r < 4; ++r)
            std::memcpy(out + r * 16, pPixels + (static_cast<uint64_t>(y) + r) * qwRowBytes + static_cast<uint64_t>(x) * 4,
                        16);
        return;
    }
    // Here at least one count is below 4, and each count picks a row of the edge pattern. With 6
    // columns and x = 4, two columns are left and the block reads columns 4, 5, 4, 5; with one row
    // left, every row repeats row y.
    const uint32_t dwColumnsLeft = std::min<uint32_t>(dwWidth - x, 4);
    const uint32_t dwRowsLeft = std::min<uint32_t>(dwHeight - y, 4);
    for (uint32_t r = 0; r < 4; ++r) {
        const uint64_t qwRow = static_cast<uint64_t>(y) + kEdgePattern[dwRowsLeft][r];
        for (uint32_t c = 0; c < 4; ++c) {
            const uint64_t qwColumn = static_cast<uint64_t>(x) + kEdgePattern[dwColumnsLeft][c];
            std::memcpy(out + (r * 4 + c) * 4, pPixels + qwRow * qwRowBytes + qwColumn * 4, 4);
        }
    }
}

bool zelImage::Compress(zelPixelFormat eTarget)
{
    // An image already in any compressed format counts as done, whatever eTarget asks for, and is
    // left unchanged.
    const zelPixelFormatInfo* pInfo = zelFindPixelFormat(m_eFormat);
    if (pInfo != nullptr && pInfo->m_bCompressed)
        return true;
    if (m_eFormat != PIXFMT_RGBA8) {
        zelPlatformApp::Get().Warning("zelImage::Compress: Image needs to be in RGBA8 format\n");
        return false;
    }
    switch (eTarget) {
    case PIXFMT_DXT1:
    case PIXFMT_DXT5:
        break;
    case PIXFMT_DXT3:
    case PIXFMT_BC4:
    case PIXFMT_BC5:
    case PIXFMT_BC6H:
    case PIXFMT_BC7:
        zelPlatformApp::Get().Warning(
            "zelImage::Compress: Compression format is not supported on this build (DXT1/DXT5 only)\n");
        zelPlatformApp::Get().Warning(
            "You can enable support for this on Windows by defining ZEL_IMAGE_USE_ADVANCED_COMPRESSION\n");
        return false;
    default:
        zelPlatformApp::WarningFmt("zelImage::Compress: Format {} is not a valid compression format\n",
                                   static_cast<int32_t>(eTarget));
        return false;
    }
    if (!HasPixelData()) {
        zelPlatformApp::Get().Warning("zelImage::Compress: Image has no pixel data\n");
        return false;
    }

    // The blocks go into a separate image of the same shape, so a failed allocation leaves this
    // image untouched.
    zelImage compressed;
    compressed.m_dwWidth = m_dwWidth;
    compressed.m_dwHeight = m_dwHeight;
    compressed.m_eFormat = eTarget;
    compressed.m_dwMipCount = m_dwMipCount;
    std::memcpy(compressed.m_szFileName, m_szFileName, kFileNameSize);
    // Every block of every level is encoded: the whole buffer is written.
    if (!compressed.SizePixels(NewPixels::Unset))
        return false;

    const bool bAlpha = eTarget == PIXFMT_DXT5;
    // These are the block sizes that the format table gives DXT5 and DXT1.
    const uint64_t qwBlockBytes = bAlpha ? 16 : 8;
    uint8_t* pOut = compressed.m_pixels.Bytes();
    uint8_t block[16 * 4];
    for (uint32_t dwLevel = 0; dwLevel < m_dwMipCount; ++dwLevel) {
        const uint32_t w = LevelDimension(m_dwWidth, dwLevel);
        const uint32_t h = LevelDimension(m_dwHeight, dwLevel);
        const uint8_t* pLevel = m_pixels.Bytes() + LevelOffset(dwLevel);
        // A level is covered in steps of 4. A 10 x 6 level gives 3 x 2 blocks (48 bytes as DXT1),
        // and a 1 x 1 level gives one block, matching the count the level arithmetic reserves.
        for (uint32_t y = 0; y < h; y += 4) {
            for (uint32_t x = 0; x < w; x += 4) {
                ExtractBlock(pLevel, x, y, w, h, block);
                // stb_dxt writes one block at pOut: 16 bytes with alpha, 8 without.
                stb_compress_dxt_block(pOut, block, bAlpha ? 1 : 0, STB_DXT_HIGHQUAL);
                pOut += qwBlockBytes;
            }
        }
    }
    // Only the pixel buffers trade places: the RGBA8 buffer goes to the local image, and width,
    // height and mip count stay as they were.
    std::swap(m_pixels, compressed.m_pixels);
    // The format is set after the swap so that DataSize matches the new buffer.
    m_eFormat = eTarget;
    return true;
}
