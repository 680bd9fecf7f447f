#pragma once
// The engine's in-memory image: pixel data in one of the 37 pixel formats of the table
// below, every mip level back to back (level 0 first), with optional palettes. Images are
// loaded through the format policies chosen by the file's extension (imageFormats/),
// cropped, given mip maps and block-compressed to DXT1 or DXT5.
//
// Level i of an image is max(width >> i, 1) x max(height >> i, 1) pixels, stored as
// ceil(level width / block width) x ceil(level height / block height) blocks, row by row.
// All size arithmetic is 64-bit. An image whose pixel buffer is smaller than DataSize
// (fresh, or after a failed load) has no pixels: the operations read none of it.

#include <cstdint>
#include <iterator>

#include "reduda/containers/typeMap.h"
#include "reduda/text/kstring.h"

// An index into the pixel-format table.
enum zelPixelFormat : int32_t
{
    PIXFMT_RGB8 = 0,
    PIXFMT_RGBA8 = 1,
    PIXFMT_R8 = 2,
    PIXFMT_RG8 = 3,
    PIXFMT_RGBA16F = 4,
    PIXFMT_R16F = 5,
    PIXFMT_RG16F = 6,
    PIXFMT_RGBA32F = 7,
    PIXFMT_R32F = 8,
    PIXFMT_RG32F = 9,
    PIXFMT_D16 = 10,
    PIXFMT_D32F = 11,
    PIXFMT_D248 = 12,
    PIXFMT_D32F8 = 13,
    PIXFMT_DXT1 = 14,
    PIXFMT_DXT3 = 15,
    PIXFMT_DXT5 = 16,
    PIXFMT_R8UINT = 17,
    PIXFMT_R16UINT = 18,
    PIXFMT_R32UINT = 19,
    PIXFMT_RG32UINT = 20,
    PIXFMT_RGB32UINT = 21,
    PIXFMT_RGBA32UINT = 22,
    PIXFMT_R8_SNORM = 23,
    PIXFMT_RG8_SNORM = 24,
    PIXFMT_RGBA8_SNORM = 25,
    PIXFMT_R16_SNORM = 26,
    PIXFMT_RG16_SNORM = 27,
    PIXFMT_RGBA16_SNORM = 28,
    PIXFMT_RGBA8_SRGB = 29,
    PIXFMT_BC4 = 30,
    PIXFMT_BC5 = 31,
    PIXFMT_BC6H = 32,
    PIXFMT_BC7 = 33,
    PIXFMT_R16_UNORM = 34,
    PIXFMT_RG16_UNORM = 35,
    PIXFMT_RGBA16_UNORM = 36,
};

// One row of the table. For a format with 1 x 1 blocks the bytes per block are the bytes
// per pixel.
struct zelPixelFormatInfo
{
    const char* m_pszName;
    uint32_t m_dwBlockWidth;
    uint32_t m_dwBlockHeight;
    uint32_t m_dwBytesPerBlock;
    uint32_t m_dwChannels;
    uint8_t m_bDepth;
    uint8_t m_bStencil;
    uint8_t m_bCompressed;
};

inline constexpr zelPixelFormatInfo g_zelPixelFormats[] = {
    {"RGB8", 1, 1, 3, 3, 0, 0, 0},
    {"RGBA8", 1, 1, 4, 4, 0, 0, 0},
    {"R8", 1, 1, 1, 1, 0, 0, 0},
    {"RG8", 1, 1, 2, 2, 0, 0, 0},
    {"RGBA16F", 1, 1, 8, 4, 0, 0, 0},
    {"R16F", 1, 1, 2, 1, 0, 0, 0},
    {"RG16F", 1, 1, 4, 2, 0, 0, 0},
    {"RGBA32F", 1, 1, 16, 4, 0, 0, 0},
    {"R32F", 1, 1, 4, 1, 0, 0, 0},
    {"RG32F", 1, 1, 8, 2, 0, 0, 0},
    {"D16", 1, 1, 4, 1, 1, 0, 0},
    {"D32F", 1, 1, 4, 1, 1, 0, 0},
    {"D248", 1, 1, 4, 2, 1, 1, 0},
    {"D32F8", 1, 1, 5, 2, 1, 1, 0},
    {"DXT1", 4, 4, 8, 3, 0, 0, 1},
    {"DXT3", 4, 4, 16, 4, 0, 0, 1},
    {"DXT5", 4, 4, 16, 4, 0, 0, 1},
    {"R8UINT", 1, 1, 1, 1, 0, 0, 0},
    {"R16UINT", 1, 1, 2, 1, 0, 0, 0},
    {"R32UINT", 1, 1, 4, 1, 0, 0, 0},
    {"RG32UINT", 1, 1, 8, 2, 0, 0, 0},
    {"RGB32UINT", 1, 1, 12, 3, 0, 0, 0},
    {"RGBA32UINT", 1, 1, 16, 4, 0, 0, 0},
    {"R8_SNORM", 1, 1, 1, 1, 0, 0, 0},
    {"RG8_SNORM", 1, 1, 2, 2, 0, 0, 0},
    {"RGBA8_SNORM", 1, 1, 4, 4, 0, 0, 0},
    {"R16_SNORM", 1, 1, 2, 1, 0, 0, 0},
    {"RG16_SNORM", 1, 1, 4, 2, 0, 0, 0},
    {"RGBA16_SNORM", 1, 1, 8, 4, 0, 0, 0},
    // Four 8-bit channels, as RGBA8 and RGBA8_SNORM.
    {"RGBA8_SRGB", 1, 1, 4, 4, 0, 0, 0},
    {"BC4", 4, 4, 8, 1, 0, 0, 1},
    {"BC5", 4, 4, 16, 2, 0, 0, 1},
    {"BC6H", 4, 4, 16, 3, 0, 0, 1},
    {"BC7", 4, 4, 16, 4, 0, 0, 1},
    {"R16_UNORM", 1, 1, 2, 1, 0, 0, 0},
    {"RG16_UNORM", 1, 1, 4, 2, 0, 0, 0},
    {"RGBA16_UNORM", 1, 1, 8, 4, 0, 0, 0},
};
inline constexpr int32_t kZelPixelFormatCount = static_cast<int32_t>(std::size(g_zelPixelFormats));
static_assert(kZelPixelFormatCount == 37, "the pixel-format table has 37 rows");

// The row of a format; null for an index outside the table.
constexpr const zelPixelFormatInfo* zelFindPixelFormat(int32_t format) noexcept
{
    return (format >= 0 && format < kZelPixelFormatCount) ? &g_zelPixelFormats[format] : nullptr;
}

// The image allocator: when one is installed, every image buffer comes from it; the C heap
// serves otherwise. Requests are already enlarged to a multiple of 16 bytes.
class zelImageAllocator
{
public:
    virtual void* Allocate(uint64_t qwBytes) = 0;
    virtual void Free(void* pData) = 0;

protected:
    ~zelImageAllocator() = default;
};

// Installs the allocator (null: the C heap) and gives the one installed before.
zelImageAllocator* zelSetImageAllocator(zelImageAllocator* pAllocator) noexcept;
zelImageAllocator* zelGetImageAllocator() noexcept;

// A buffer owned by an image: the pixels count bytes, the palettes 32-bit entries.
struct zelImageBuffer
{
    void* m_pData = nullptr;
    uint64_t m_qwSize = 0;

    // qwBytes enlarged to the next multiple of 16, from the image allocator or the C heap;
    // null when it cannot be had (or qwBytes is 0).
    static void* AllocateBytes(uint64_t qwBytes) noexcept;
    // The same, holding the first qwKeptBytes of pData (a block of at least that many bytes,
    // or null with 0), which it then gives back; on failure pData is left as it was. The C
    // heap may grow the block where it lies.
    static void* ReallocateBytes(void* pData, uint64_t qwKeptBytes, uint64_t qwBytes) noexcept;
    static void FreeBytes(void* pData) noexcept;
    // Gives the data back and empties the record.
    void Free() noexcept;
    uint8_t* Bytes() const noexcept { return static_cast<uint8_t*>(m_pData); }
};

class zelImagePolicy;
struct zelImageLoadParams;

// The registry of format policies: lower-case extension without its dot to policy.
using zelImagePolicyMap = zelTMap<zelImagePolicy*, zelStr>;

class zelImage
{
public:
    static constexpr uint32_t kFileNameSize = 512;
    // Caps of AllocatePixels: a side and a whole buffer.
    static constexpr uint32_t kMaxSide = 32768;
    static constexpr uint64_t kMaxBufferBytes = uint64_t{1} << 30;

    zelImage() = default;
    zelImage(const zelImage&) = delete;
    zelImage& operator=(const zelImage&) = delete;
    zelImage(zelImage&& other) noexcept;
    zelImage& operator=(zelImage&& other) noexcept;
    ~zelImage();

    uint32_t Width() const noexcept { return m_dwWidth; }
    uint32_t Height() const noexcept { return m_dwHeight; }

    // Bytes of all mip levels in the image's format; 0 when the mip count is 0 or the
    // format is outside the table.
    uint64_t DataSize() const noexcept;
    // Bytes of one level and where it starts in the pixel buffer.
    uint64_t LevelSize(uint32_t dwLevel) const noexcept;
    uint64_t LevelOffset(uint32_t dwLevel) const noexcept;
    static uint32_t LevelDimension(uint32_t dwSize, uint32_t dwLevel) noexcept;
    // True when the pixel buffer holds DataSize bytes.
    bool HasPixelData() const noexcept;

    // Sizes the pixel buffer for width, height, format and mip count, zero-filled; a
    // buffer of the right size is kept as it is. False (with a warning, the buffer as it
    // was) for a side above 32768, a buffer above 1 GiB or a failed allocation.
    bool AllocatePixels();
    // The caps of AllocatePixels alone, with its warning: for a reader that checks its
    // input against the size before it allocates.
    bool FitsCaps() const;

    bool LoadFromPlatformFile(const char* pszPath);
    // x1 and y1 exclusive; positions past the source's right or bottom edge wrap around.
    void Crop(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void GenerateMipmaps();
    bool Compress(zelPixelFormat eTarget);
    void FlipVertical();
    void SetOpaque();
    // Frees the override palette, the palette, the further buffer and the pixels.
    void Clear() noexcept;

    // The 4 x 4 RGBA8 pixels at (x, y) of a level; a block cut by the level's right or
    // bottom edge repeats its columns and rows by fixed patterns.
    static void ExtractBlock(const uint8_t* pPixels, uint32_t x, uint32_t y, uint32_t dwWidth, uint32_t dwHeight,
                             uint8_t (&out)[16 * 4]) noexcept;

    // The load record over this image's fields.
    zelImageLoadParams MakeLoadParams() noexcept;
    void SetFileName(const char* pszPath) noexcept;

    static zelImagePolicyMap& GetPolicyMap();

    // Fields, in order.
    zelImageBuffer m_pixels;
    uint32_t m_dwWidth = 0;
    uint32_t m_dwHeight = 0;
    zelPixelFormat m_eFormat = PIXFMT_RGBA8;
    char m_szFileName[kFileNameSize] = {};
    zelImageBuffer m_further; // filled by no operation; freed and moved with the image
    uint32_t m_dwMipCount = 1;
    zelImageBuffer m_palette;
    zelImageBuffer m_overridePalette;
    bool m_bUseOverridePalette = false;

private:
    void TakeFrom(zelImage& other) noexcept;
    // What a new pixel buffer holds: zeros; nothing set, for a step that writes every byte;
    // or level 0 of the buffer it replaces, for the mip chain that grows from it.
    enum class NewPixels { Zeroed, Unset, LevelZeroKept };
    // AllocatePixels with the content asked for.
    bool SizePixels(NewPixels eContent);
};
