#pragma once
// The image format interface: one stateless policy object per file format, registered
// under its lower-case extension in zelImage::GetPolicyMap before main runs. A policy
// reads a whole file held in memory into an image through the load record, and writes an
// image to a C stream the caller opened in binary mode.
//
// Every Read sets width, height and format (and the mip count: 1 for formats without
// levels), sizes the pixel buffer with zelImage::AllocatePixels and writes the pixels,
// row 0 the top row; every reader but DDS gives RGBA8. A failure prints one warning and
// returns false.

#include <cstdint>
#include <cstdio>

#include "reduda/image/image.h"

// References into one image, built for one call.
struct zelImageLoadParams
{
    zelImage* pImage = nullptr;
    uint32_t* pWidth = nullptr;
    uint32_t* pHeight = nullptr;
    uint32_t* pMipCount = nullptr;
    zelPixelFormat* pFormat = nullptr;
    char* pszName = nullptr;
    zelImageBuffer* pPalette = nullptr;
    zelImageBuffer* pOverridePalette = nullptr;
    bool* pbUseOverridePalette = nullptr;
    zelImage* pTarget = nullptr;

    // The colours a reader looks indices up in: the override palette when it is switched
    // on and holds at least as many entries as the own palette, else the own palette.
    const zelImageBuffer& ColourTable() const noexcept;
};

class zelImagePolicy
{
public:
    constexpr zelImagePolicy() = default;
    zelImagePolicy(const zelImagePolicy&) = delete;
    zelImagePolicy& operator=(const zelImagePolicy&) = delete;

    // pData is the whole file, kept by the caller; neither keeps it after returning.
    virtual bool Read(zelImageLoadParams& params, const uint8_t* pData, uint64_t qwSize) = 0;
    virtual void Write(zelImageLoadParams& params, FILE* pFile) = 0;
    virtual bool CheckSignature(const uint8_t* pData, uint64_t qwSize) = 0;

protected:
    // Policies are static objects, never deleted through the interface.
    ~zelImagePolicy() = default;
};

// Resizes a palette to dwCount 32-bit entries (a new block when the count changes, from
// the image allocator or the C heap) and sets every entry to 0. False, with the palette
// empty, when the block cannot be had.
bool zelResizePalette(zelImageBuffer& palette, uint64_t qwCount) noexcept;

// Registers a policy under an extension at start-up: inserts it into the policy map,
// creating the map on first use.
class zelImagePolicyRegistration
{
public:
    zelImagePolicyRegistration(const char* pszExtension, zelImagePolicy& policy);
};
