// The image class: buffers and their allocator, sizes, loading through the format
// policies, crop, vertical flip, opacity and the policy map.
#include "reduda/image/image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/platformApp.h"
#include "platform/platformFile.h"
#include "reduda/image/imageFormats/imagePolicy.h"
#include "reduda/text/kstring.h"
#include "reduda/zelAssert.h"
#include "reduda/zelStaticTrace.h"

namespace
{
// FreeBytes hands each buffer to whichever allocator is set when it is released, not to the one
// that made it; null means the C heap.
constinit zelImageAllocator* s_pImageAllocator = nullptr;

// The formats Crop accepts; it treats m_dwBytesPerBlock as the bytes of one pixel.
bool IsEightBitFormat(zelPixelFormat eFormat)
{
    return eFormat == PIXFMT_RGB8 || eFormat == PIXFMT_RGBA8 || eFormat == PIXFMT_R8 || eFormat == PIXFMT_RG8;
}

uint64_t CeilDiv(uint64_t a, uint64_t b)
{
    // Rounds up: CeilDiv(5, 4) is 8 / 4 = 2.
    return (a + b - 1) / b;
}
}

zelImageAllocator* zelSetImageAllocator(zelImageAllocator* pAllocator) noexcept
{
    // Returns the previous allocator, so a caller can put it back.
    return std::exchange(s_pImageAllocator, pAllocator);
}

zelImageAllocator* zelGetImageAllocator() noexcept
{
    return s_pImageAllocator;
}

void* zelImageBuffer::AllocateBytes(uint64_t qwBytes) noexcept
{
    return ReallocateBytes(nullptr, 0, qwBytes);
}

// Sizes are rounded up to a multiple of 16: 17 bytes become 32. Without an allocator, realloc
// carries the contents. With one, a new block is taken, min(kept, new) bytes are copied and the
// old block is freed. A zero size, a size near UINT64_MAX or a failed allocation gives null and
// leaves pData as it was.
void* zelImageBuffer::ReallocateBytes(void* pData, uint64_t qwKeptBytes, uint64_t qwBytes) noexcept
{
    if (qwBytes == 0 || qwBytes > UINT64_MAX - 15)
        return nullptr;
    const uint64_t qwRounded = (qwBytes + 15) & ~uint64_t{15};
    if (s_pImageAllocator == nullptr)
        return qwRounded <= SIZE_MAX ? std::realloc(pData, static_cast<size_t>(qwRounded)) : nullptr;
    void* pNew = s_pImageAllocator->Allocate(qwRounded);
    if (pNew != nullptr && pData != nullptr) {
        std::memcpy(pNew, pData, static_cast<size_t>(std::min(qwKeptBytes, qwBytes)));
        s_pImageAllocator->Free(pData);
    }
    return pNew;
}

void zelImageBuffer::FreeBytes(void* pData) noexcept
{
    if (pData == nullptr)
        return;
    if (s_pImageAllocator != nullptr)
        s_pImageAllocator->Free(pData);
    else
        std::free(pData);
}

void zelImageBuffer::Free() noexcept
{
    FreeBytes(m_pData);
    m_pData = nullptr;
    m_qwSize = 0;
}

zelImage::zelImage(zelImage&& other) noexcept
{
    TakeFrom(other);
}

zelImage& zelImage::operator=(zelImage&& other) noexcept
{
    if (this != &other)
        TakeFrom(other);
    return *this;
}

zelImage::~zelImage()
{
    Clear();
}

// Each of the four buffers frees its own memory, then takes the other's and leaves the other
// empty, so the other's destructor frees nothing; sizes, format, name and palette flag are copied.
void zelImage::TakeFrom(zelImage& other) noexcept
{
    zelImageBuffer* const targets[] = {&m_pixels, &m_further, &m_palette, &m_overridePalette};
    zelImageBuffer* const sources[] = {&other.m_pixels, &other.m_further, &other.m_palette,
                                       &other.m_overridePalette};
    for (size_t i = 0; i < std::size(targets); ++i) {
        targets[i]->Free();
        *targets[i] = std::exchange(*sources[i], zelImageBuffer{});
    }
    m_dwWidth = other.m_dwWidth;
    m_dwHeight = other.m_dwHeight;
    m_eFormat = other.m_eFormat;
    std::memcpy(m_szFileName, other.m_szFileName, kFileNameSize);
    m_dwMipCount = other.m_dwMipCount;
    m_bUseOverridePalette = other.m_bUseOverridePalette;
}

uint32_t zelImage::LevelDimension(uint32_t dwSize, uint32_t dwLevel) noexcept
{
    // Each level halves the side, never below 1: a side of 100 gives 100, 50, 25, 12, 6, 3, 1, 1
    // for levels 0 to 7. A shift of 32 or more is undefined for a 32-bit value, so those levels
    // give 1 directly.
    const uint32_t dwShifted = dwLevel < 32 ? dwSize >> dwLevel : 0;
    return dwShifted > 0 ? dwShifted : 1;
}

uint64_t zelImage::LevelSize(uint32_t dwLevel) const noexcept
{
    // Bytes of one level in whole blocks: a 10 x 10 level with 4 x 4 blocks of 8 bytes is 3 x 3
    // blocks, 72 bytes; an unknown format gives 0.
    const zelPixelFormatInfo* pInfo = zelFindPixelFormat(m_eFormat);
    if (pInfo == nullptr)
        return 0;
    const uint64_t qwBlocksX = CeilDiv(LevelDimension(m_dwWidth, dwLevel), pInfo->m_dwBlockWidth);
    const uint64_t qwBlocksY = CeilDiv(LevelDimension(m_dwHeight, dwLevel), pInfo->m_dwBlockHeight);
    return qwBlocksX * qwBlocksY * pInfo->m_dwBytesPerBlock;
}

uint64_t zelImage::LevelOffset(uint32_t dwLevel) const noexcept
{
    // Levels lie one after another from level 0, so a level's offset is the sum of the sizes
    // before it.
    uint64_t qwOffset = 0;
    for (uint32_t i = 0; i < dwLevel; ++i) {
        // From level 32 on every side is 1 and every level has the same size, so the remaining
        // levels are multiplied rather than looped over one by one.
        if (i >= 32) {
            // Every level from here on is one block.
            qwOffset += static_cast<uint64_t>(dwLevel - i) * LevelSize(i);
            break;
        }
        qwOffset += LevelSize(i);
    }
    return qwOffset;
}

uint64_t zelImage::DataSize() const noexcept
{
    // A mip count of 0 gives 0.
    return LevelOffset(m_dwMipCount);
}

bool zelImage::HasPixelData() const noexcept
{
    const uint64_t qwSize = DataSize();
    // True when the buffer covers every level; an image whose levels total 0 bytes needs no
    // buffer.
    return m_pixels.m_qwSize >= qwSize && (qwSize == 0 || m_pixels.m_pData != nullptr);
}

bool zelImage::FitsCaps() const
{
    // The bounds run before any allocation, so an oversized header is refused with the pixels
    // untouched.
    if (m_dwWidth > kMaxSide || m_dwHeight > kMaxSide || DataSize() > kMaxBufferBytes) {
        zelPlatformApp::WarningFmt("zelImage::AllocatePixels: {} x {} with {} levels is too large ({})\n", m_dwWidth,
                                   m_dwHeight, m_dwMipCount, m_szFileName);
        return false;
    }
    return true;
}

bool zelImage::AllocatePixels()
{
    return SizePixels(NewPixels::Zeroed);
}

bool zelImage::SizePixels(NewPixels eContent)
{
    // Zeroed clears the new buffer, LevelZeroKept carries over the old level 0 bytes, and Unset
    // leaves the bytes as allocated. The old buffer stays if the size already matches (nothing is
    // cleared, even for Zeroed) or if allocation fails.
    if (!FitsCaps())
        return false;
    const uint64_t qwSize = DataSize();
    if (qwSize == m_pixels.m_qwSize)
        return true;
    void* pData = nullptr;
    // A size of 0 leaves pData null, so the old buffer is freed and the image holds none.
    if (qwSize > 0) {
        const bool bKeep = eContent == NewPixels::LevelZeroKept && m_pixels.m_pData != nullptr;
        pData = bKeep ? zelImageBuffer::ReallocateBytes(m_pixels.m_pData, std::min(LevelSize(0), m_pixels.m_qwSize),
                                                        qwSize)
                      : zelImageBuffer::AllocateBytes(qwSize);
        if (pData == nullptr) {
            zelPlatformApp::WarningFmt("zelImage::AllocatePixels: Out of memory for {} bytes ({})\n", qwSize,
                                       m_szFileName);
            return false;
        }
        // The old block now belongs to the reallocation, so it is detached before Free below.
        if (bKeep)
            m_pixels.m_pData = nullptr; // given back by the reallocation
        if (eContent == NewPixels::Zeroed)
            std::memset(pData, 0, static_cast<size_t>(qwSize));
    }
    m_pixels.Free();
    m_pixels.m_pData = pData;
    m_pixels.m_qwSize = qwSize;
    return true;
}

void zelImage::SetFileName(const char* pszPath) noexcept
{
    // The name is cut to kFileNameSize - 1 characters and the rest is zeros, so it is always
    // terminated.
    std::memset(m_szFileName, 0, kFileNameSize);
    if (pszPath != nullptr)
        std::strncpy(m_szFileName, pszPath, kFileNameSize - 1);
}

zelImageLoadParams zelImage::MakeLoadParams() noexcept
{
    // The parameters point into this image, so a policy's Read writes sizes, format, name and
    // palettes straight into it; they refer to this object and not to one it is moved into.
    zelImageLoadParams params;
    params.pImage = this;
    params.pWidth = &m_dwWidth;
    params.pHeight = &m_dwHeight;
    params.pMipCount = &m_dwMipCount;
    params.pFormat = &m_eFormat;
    params.pszName = m_szFileName;
    params.pPalette = &m_palette;
    params.pOverridePalette = &m_overridePalette;
    params.pbUseOverridePalette = &m_bUseOverridePalette;
    params.pTarget = this;
    return params;
}

bool zelImage::LoadFromPlatformFile(const char* pszPath)
{
    if (pszPath == nullptr)
        pszPath = "";
    // The name keeps what fits; the load uses the whole path.
    SetFileName(pszPath);

    zelByteOwner fileBytes;
    const int64_t iSize = zelPlatformFile::Get().ReadFile(pszPath, fileBytes);
    if (iSize < 0) {
        zelPlatformApp::WarningFmt("zelImage::LoadFromPlatformFile: Unable to load file {}\n", pszPath);
        return false;
    }

    // The extension is matched in lower case, so upper- and lower-case spellings find the same
    // policy.
    zelStr lowered(pszPath);
    for (uint64_t i = 0; i < lowered.Length(); ++i)
        lowered[i] = zelAsciiLower(lowered[i]);
    const zelPath path(lowered.View());
    zelImagePolicy* const* ppPolicy =
        path.m_bHasExtension ? GetPolicyMap().Find(path.m_strExtension) : nullptr;
    // No extension, no entry or a null entry: only the pixel buffer is freed, and the sizes and
    // palettes are kept.
    if (ppPolicy == nullptr || *ppPolicy == nullptr) {
        m_pixels.Free();
        zelPlatformApp::WarningFmt("zelImage::LoadFromPlatformFile({}) - Unknown file format\n", pszPath);
        return false;
    }

    zelImagePolicy& policy = **ppPolicy;
    const uint64_t qwSize = static_cast<uint64_t>(iSize);
    // A failed signature check leaves the image as it was apart from its name.
    if (!policy.CheckSignature(fileBytes.Get(), qwSize)) {
        zelPlatformApp::WarningFmt("zelImage::LoadFromPlatformFile({}) - File corrupted or invalid\n", pszPath);
        return false;
    }
    zelImageLoadParams params = MakeLoadParams();
    return policy.Read(params, fileBytes.Get(), qwSize);
}

void zelImage::Crop(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const zelPixelFormatInfo* pInfo = zelFindPixelFormat(m_eFormat);
    // Compressed and unknown formats are left unchanged without a warning.
    if (pInfo == nullptr || pInfo->m_bCompressed)
        return;
    if (m_dwMipCount >= 2) {
        zelPlatformApp::Get().Warning("zelImage::Crop: Unable to crop this image - it contains mip maps\n");
        return;
    }
    if (x0 < 0 || y0 < 0 || x1 < x0 || y1 < y0) {
        zelPlatformApp::WarningFmt("zelImage::Crop: Invalid rectangle ({},{},{},{})\n", x0, y0, x1, y1);
        return;
    }
    zelAssertText(IsEightBitFormat(m_eFormat), "0 && \"zelImage does not support non 8-bit texture formats\"");

    // x1 and y1 are exclusive: (2, 3, 6, 5) gives a 4 x 2 crop.
    const uint32_t dwWidth = static_cast<uint32_t>(x1 - x0);
    const uint32_t dwHeight = static_cast<uint32_t>(y1 - y0);
    // The whole image: the crop would copy every pixel to where it is. What the crop
    // changes besides the pixels still changes: no palettes, no further buffer.
    if (x0 == 0 && y0 == 0 && dwWidth == m_dwWidth && dwHeight == m_dwHeight && dwWidth != 0 && dwHeight != 0 &&
        m_dwMipCount == 1 && HasPixelData()) {
        m_further.Free();
        m_palette.Free();
        m_overridePalette.Free();
        m_bUseOverridePalette = false;
        return;
    }

    // The crop is built in a separate image and moved in at the end, so a failed allocation leaves
    // this image unchanged.
    zelImage cropped;
    cropped.m_dwWidth = dwWidth;
    cropped.m_dwHeight = dwHeight;
    cropped.m_dwMipCount = 1;
    cropped.m_eFormat = m_eFormat;
    std::memcpy(cropped.m_szFileName, m_szFileName, kFileNameSize);
    // Every byte is written below: copied from the source, or zero past its edges.
    if (!cropped.SizePixels(NewPixels::Unset))
        return;

    const uint64_t qwPixelBytes = pInfo->m_dwBytesPerBlock;
    const uint64_t qwRowBytes = static_cast<uint64_t>(dwWidth) * qwPixelBytes;
    // Without pixel data nothing is copied and the whole result is zero.
    const uint32_t dwRows = HasPixelData() ? std::min(dwHeight, m_dwHeight) : 0;
    const uint32_t dwColumns = HasPixelData() ? std::min(dwWidth, m_dwWidth) : 0;
    const uint64_t qwCopiedBytes = static_cast<uint64_t>(dwColumns) * qwPixelBytes;
    uint8_t* pDest = cropped.m_pixels.Bytes();
    if (dwColumns != 0) {
        // Source columns x0 onwards to the right edge, then from the left edge (wrapped).
        const uint64_t qwFirstColumn = static_cast<uint64_t>(x0) % m_dwWidth;
        const uint64_t qwHeadBytes = std::min<uint64_t>(dwColumns, m_dwWidth - qwFirstColumn) * qwPixelBytes;
        const uint64_t qwSourceRowBytes = static_cast<uint64_t>(m_dwWidth) * qwPixelBytes;
        for (uint32_t r = 0; r < dwRows; ++r) {
            const uint64_t qwSourceRow = (static_cast<uint64_t>(y0) + r) % m_dwHeight;
            const uint8_t* pSourceRow = m_pixels.Bytes() + qwSourceRow * qwSourceRowBytes;
            uint8_t* pDestRow = pDest + r * qwRowBytes;
            std::memcpy(pDestRow, pSourceRow + qwFirstColumn * qwPixelBytes, qwHeadBytes);
            std::memcpy(pDestRow + qwHeadBytes, pSourceRow, qwCopiedBytes - qwHeadBytes);
            // Destination columns beyond the source width are zero.
            std::memset(pDestRow + qwCopiedBytes, 0, qwRowBytes - qwCopiedBytes);
        }
    }
    const uint64_t qwFilledRows = dwColumns != 0 ? dwRows : 0;
    // Rows past dwRows (a crop taller than the source) are zeroed, and so is the whole buffer when
    // nothing was copied.
    std::memset(pDest + qwFilledRows * qwRowBytes, 0, cropped.m_pixels.m_qwSize - qwFilledRows * qwRowBytes);
    *this = std::move(cropped);
}

void zelImage::FlipVertical()
{
    const zelPixelFormatInfo* pInfo = zelFindPixelFormat(m_eFormat);
    if (pInfo == nullptr || pInfo->m_bCompressed || !HasPixelData())
        return;
    for (uint32_t dwLevel = 0; dwLevel < m_dwMipCount; ++dwLevel) {
        const uint64_t qwRows = CeilDiv(LevelDimension(m_dwHeight, dwLevel), pInfo->m_dwBlockHeight);
        const uint64_t qwRowBytes =
            CeilDiv(LevelDimension(m_dwWidth, dwLevel), pInfo->m_dwBlockWidth) * pInfo->m_dwBytesPerBlock;
        uint8_t* pLevel = m_pixels.Bytes() + LevelOffset(dwLevel);
        // Rows are swapped from the two ends toward the middle; a single-row level is skipped
        // because top already equals bottom.
        for (uint64_t top = 0, bottom = qwRows - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(pLevel + top * qwRowBytes, pLevel + (top + 1) * qwRowBytes,
                             pLevel + bottom * qwRowBytes);
        if (dwLevel >= 32)
            break; // every further level is the same single row
    }
}

void zelImage::SetOpaque()
{
    // Only the 4-byte RGBA formats: every fourth byte from index 3 is alpha, across all levels.
    if (m_eFormat != PIXFMT_RGBA8 && m_eFormat != PIXFMT_RGBA8_SNORM && m_eFormat != PIXFMT_RGBA8_SRGB)
        return;
    if (!HasPixelData())
        return;
    uint8_t* pBytes = m_pixels.Bytes();
    const uint64_t qwSize = DataSize();
    for (uint64_t i = 3; i < qwSize; i += 4)
        pBytes[i] = 255;
}

void zelImage::Clear() noexcept
{
    m_overridePalette.Free();
    m_palette.Free();
    m_further.Free();
    m_pixels.Free();
}

namespace
{
// The policy map as a function-local static: made by the first registration, its
// destructor registered for exit then; both reported to the static-object trace.
struct zelImagePolicyRegistry
{
    zelImagePolicyRegistry() { zelStaticTrace(zelStaticEvent::Constructed, "registry", "image policy map"); }
    ~zelImagePolicyRegistry() { zelStaticTrace(zelStaticEvent::Destroyed, "registry", "image policy map"); }
    zelImagePolicyRegistry(const zelImagePolicyRegistry&) = delete;
    zelImagePolicyRegistry& operator=(const zelImagePolicyRegistry&) = delete;

    zelImagePolicyMap m_map;
};
}

zelImagePolicyMap& zelImage::GetPolicyMap()
{
    // Built on the first call, whether from a registration or a load, and destroyed at exit in
    // reverse order of construction with the other statics.
    static zelImagePolicyRegistry s_registry;
    return s_registry.m_map;
}
