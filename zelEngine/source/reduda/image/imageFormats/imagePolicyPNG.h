#pragma once
// The PNG policy: reads every PNG colour type and bit depth from memory into RGBA8 through
// libspng, the transparency chunk applied, and writes RGB8, RGBA8 and paletted R8 images.

#include "reduda/image/imageFormats/imagePolicy.h"

class zelImagePolicyPNG final : public zelImagePolicy
{
public:
    constexpr zelImagePolicyPNG() = default;

    bool Read(zelImageLoadParams& params, const uint8_t* pData, uint64_t qwSize) override;
    void Write(zelImageLoadParams& params, FILE* pFile) override;
    bool CheckSignature(const uint8_t* pData, uint64_t qwSize) override;
};

// The one PNG policy object.
extern constinit zelImagePolicyPNG g_imagePolicyPNG;
