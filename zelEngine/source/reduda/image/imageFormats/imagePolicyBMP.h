#pragma once
// The BMP policy: reads uncompressed 4-, 8-, 16-, 24- and 32-bit bitmaps into RGBA8;
// BMP files are never written.

#include "reduda/image/imageFormats/imagePolicy.h"

class zelImagePolicyBMP final : public zelImagePolicy
{
public:
    constexpr zelImagePolicyBMP() = default;

    bool Read(zelImageLoadParams& params, const uint8_t* pData, uint64_t qwSize) override;
    void Write(zelImageLoadParams& params, FILE* pFile) override;
    bool CheckSignature(const uint8_t* pData, uint64_t qwSize) override;
};

// The one BMP policy object.
extern constinit zelImagePolicyBMP g_imagePolicyBMP;
