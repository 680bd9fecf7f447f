#pragma once
// The DDS policy: reads DXT1/3/5 and DX10 BC4 to BC7 surfaces unchanged with their mip
// levels, and 24- and 32-bit RGB surfaces into RGBA8; writes RGBA8, DXT and BC images.

#include "reduda/image/imageFormats/imagePolicy.h"

class zelImagePolicyDDS final : public zelImagePolicy
{
public:
    constexpr zelImagePolicyDDS() = default;

    bool Read(zelImageLoadParams& params, const uint8_t* pData, uint64_t qwSize) override;
    void Write(zelImageLoadParams& params, FILE* pFile) override;
    bool CheckSignature(const uint8_t* pData, uint64_t qwSize) override;
};

// The one DDS policy object.
extern constinit zelImagePolicyDDS g_imagePolicyDDS;
