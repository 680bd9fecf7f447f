// The mip maker: every level below 0 is sampled straight from level 0, two taps per
// direction at a quarter and three quarters of the destination pixel's footprint.
#include <algorithm>
#include <cstring>

#include "reduda/image/image.h"

namespace
{
// The number of levels whose blocks are at least 4 across and 4 down.
uint32_t CountMipLevels(uint32_t dwWidth, uint32_t dwHeight, const zelPixelFormatInfo& info)
{
    uint32_t dwLevels = 0;
    for (;; ++dwLevels) {
        const uint32_t dwBlocksX =
            (zelImage::LevelDimension(dwWidth, dwLevels) + info.m_dwBlockWidth - 1) / info.m_dwBlockWidth;
        const uint32_t dwBlocksY =
            (zelImage::LevelDimension(dwHeight, dwLevels) + info.m_dwBlockHeight - 1) / info.m_dwBlockHeight;
        if (dwBlocksX < 4 || dwBlocksY < 4)
            return dwLevels;
    }
}

// One level from level 0 (W x H, b bytes a pixel) into w x h. kBytes, when not 0, is b known
// at compile time, for the four-byte formats that nearly every image has.
template <uint32_t kBytes>
void SampleLevelOf(const uint8_t* pSource, uint32_t W, uint32_t H, uint32_t dwBytes, uint8_t* pDest, uint32_t w,
                   uint32_t h)
{
    const uint32_t b = kBytes != 0 ? kBytes : dwBytes;
    // Columns in 16.16 fixed point, 64-bit so that wide images do not overflow.
    const int64_t step = (static_cast<int64_t>(W) * 65536) / w;
    for (uint32_t y = 0; y < h; ++y) {
        const float fy = static_cast<float>(y);
        uint32_t row0 = static_cast<uint32_t>(((fy + 0.25f) * static_cast<float>(H)) / static_cast<float>(h));
        uint32_t row1 = static_cast<uint32_t>(((fy + 0.75f) * static_cast<float>(H)) / static_cast<float>(h));
        row0 = std::min(row0, H - 1);
        row1 = std::min(row1, H - 1);
        const uint8_t* pRow0 = pSource + static_cast<uint64_t>(row0) * W * b;
        const uint8_t* pRow1 = pSource + static_cast<uint64_t>(row1) * W * b;
        for (uint32_t x = 0; x < w; ++x) {
            const int64_t base = static_cast<int64_t>(x) * step;
            const uint64_t col0 = std::min<uint64_t>(static_cast<uint64_t>(((step >> 2) + base) >> 16), W - 1);
            const uint64_t col1 =
                std::min<uint64_t>(static_cast<uint64_t>(((step >> 1) + (step >> 2) + base) >> 16), W - 1);
            uint8_t* pOut = pDest + (static_cast<uint64_t>(y) * w + x) * b;
            if constexpr (kBytes == 4) {
                // The four bytes at once: the even and the odd bytes summed in 16-bit lanes
                // (at most 4 x 255 each), shifted and put back together.
                uint32_t taps[4];
                std::memcpy(&taps[0], pRow0 + col0 * 4, 4);
                std::memcpy(&taps[1], pRow0 + col1 * 4, 4);
                std::memcpy(&taps[2], pRow1 + col0 * 4, 4);
                std::memcpy(&taps[3], pRow1 + col1 * 4, 4);
                constexpr uint32_t kLanes = 0x00FF00FFu;
                uint32_t even = 0;
                uint32_t odd = 0;
                for (const uint32_t tap : taps) {
                    even += tap & kLanes;
                    odd += (tap >> 8) & kLanes;
                }
                const uint32_t pixel = ((even >> 2) & kLanes) | (((odd >> 2) & kLanes) << 8);
                std::memcpy(pOut, &pixel, 4);
            } else {
                for (uint32_t i = 0; i < b; ++i) {
                    const uint32_t sum = pRow0[col0 * b + i] + pRow0[col1 * b + i] + pRow1[col0 * b + i] +
                                         pRow1[col1 * b + i];
                    pOut[i] = static_cast<uint8_t>(sum >> 2);
                }
            }
        }
    }
}

void SampleLevel(const uint8_t* pSource, uint32_t W, uint32_t H, uint32_t b, uint8_t* pDest, uint32_t w, uint32_t h)
{
    if (b == 4)
        SampleLevelOf<4>(pSource, W, H, b, pDest, w, h);
    else
        SampleLevelOf<0>(pSource, W, H, b, pDest, w, h);
}
}

void zelImage::GenerateMipmaps()
{
    const zelPixelFormatInfo* pInfo = zelFindPixelFormat(m_eFormat);
    if (pInfo == nullptr || pInfo->m_bCompressed || !HasPixelData())
        return;
    const uint32_t dwLevels = CountMipLevels(m_dwWidth, m_dwHeight, *pInfo);
    if (dwLevels <= 1)
        return;

    // The buffer grows to the whole chain with level 0 kept at its start, where it already
    // is (the C heap may grow it in place): every further level is sampled from it.
    const uint32_t dwMipCount = m_dwMipCount;
    m_dwMipCount = dwLevels;
    if (!SizePixels(NewPixels::LevelZeroKept)) {
        m_dwMipCount = dwMipCount;
        return;
    }
    uint8_t* pChain = m_pixels.Bytes();
    for (uint32_t dwLevel = 1; dwLevel < dwLevels; ++dwLevel)
        SampleLevel(pChain, m_dwWidth, m_dwHeight, pInfo->m_dwBytesPerBlock, pChain + LevelOffset(dwLevel),
                    LevelDimension(m_dwWidth, dwLevel), LevelDimension(m_dwHeight, dwLevel));
}
