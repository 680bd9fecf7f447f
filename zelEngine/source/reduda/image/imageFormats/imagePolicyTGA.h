#pragma once
// The TGA policy: reads colour-mapped, truecolour and greyscale TGA files, uncompressed or
// run-length encoded, into RGBA8; writes RGB8 and RGBA8 images as uncompressed truecolour.
// Every refusal of the reader is silent.

#include "reduda/image/imageFormats/imagePolicy.h"

class zelImagePolicyTGA final : public zelImagePolicy
{
public:
    constexpr zelImagePolicyTGA() = default;

    bool Read(zelImageLoadParams& params, const uint8_t* pData, uint64_t qwSize) override;
    void Write(zelImageLoadParams& params, FILE* pFile) override;
    bool CheckSignature(const uint8_t* pData, uint64_t qwSize) override;
};

// The one TGA policy object.
extern constinit zelImagePolicyTGA g_imagePolicyTGA;
