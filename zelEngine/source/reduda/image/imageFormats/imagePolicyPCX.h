#pragma once
// The PCX policy: reads run-length encoded 8-bit PCX pictures, palette-indexed (one plane)
// or planar colour, into RGBA8; writes RGBA8 images as 24-bit planar PCX (alpha dropped).

#include "reduda/image/imageFormats/imagePolicy.h"

class zelImagePolicyPCX final : public zelImagePolicy
{
public:
    constexpr zelImagePolicyPCX() = default;

    bool Read(zelImageLoadParams& params, const uint8_t* pData, uint64_t qwSize) override;
    void Write(zelImageLoadParams& params, FILE* pFile) override;
    bool CheckSignature(const uint8_t* pData, uint64_t qwSize) override;
};

// The one PCX policy object.
extern constinit zelImagePolicyPCX g_imagePolicyPCX;
