#pragma once
// The PXAR texture archive: a 20-byte header, a table of 96-byte entries, then the pixel
// data of every entry back to back, in table order. Every field is little-endian; the
// records are written as they lie in memory, so the host must be little-endian too.

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "PXAR records are written as they lie in memory");

// "PXAR" in file order.
inline constexpr uint32_t kPxarMagic = 0x52415850u;
inline constexpr uint32_t kPxarVersion = 2;
inline constexpr uint32_t kPxarNameSize = 64;

#pragma pack(push, 1)
struct PxarHeader
{
    uint32_t dwMagic;
    uint32_t dwVersion;
    uint32_t dwNumEntries;
    uint64_t qwPixelDataStart; // at offset 12: the record is packed
};

struct PxarEntry
{
    char szName[kPxarNameSize]; // at most 63 bytes, NUL, zeros
    uint64_t qwDataOffset;      // from qwPixelDataStart
    uint32_t dwDataSize;        // all mip levels
    uint16_t wCropX;
    uint16_t wCropY;
    uint16_t wWidth;
    uint16_t wHeight;
    uint16_t wMipCount;
    uint16_t wFormat;           // zelPixelFormat index
    uint16_t wSourceWidth;
    uint16_t wSourceHeight;
    int16_t sOffsetX;
    int16_t sOffsetY;
};
#pragma pack(pop)

static_assert(sizeof(PxarHeader) == 20, "PxarHeader is 20 bytes");
static_assert(offsetof(PxarHeader, qwPixelDataStart) == 12, "qwPixelDataStart lies at offset 12");
static_assert(sizeof(PxarEntry) == 96, "PxarEntry is 96 bytes");
static_assert(offsetof(PxarEntry, qwDataOffset) == 64 && offsetof(PxarEntry, wCropX) == 76 &&
                  offsetof(PxarEntry, wMipCount) == 84 && offsetof(PxarEntry, sOffsetY) == 94,
              "PxarEntry fields lie at their file offsets");
