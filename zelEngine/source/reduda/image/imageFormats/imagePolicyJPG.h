#pragma once
// The JPEG policy: reads RGB JPEG files from memory into RGBA8 through libjpeg, and writes
// RGB8 and RGBA8 images as baseline JPEG files of quality 90.

#include "reduda/image/imageFormats/imagePolicy.h"

class zelImagePolicyJPG final : public zelImagePolicy
{
public:
    constexpr zelImagePolicyJPG() = default;

    bool Read(zelImageLoadParams& params, const uint8_t* pData, uint64_t qwSize) override;
    void Write(zelImageLoadParams& params, FILE* pFile) override;
    bool CheckSignature(const uint8_t* pData, uint64_t qwSize) override;
};

// The one JPG policy object.
extern constinit zelImagePolicyJPG g_imagePolicyJPG;
