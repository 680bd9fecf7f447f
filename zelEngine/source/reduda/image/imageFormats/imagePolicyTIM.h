#pragma once
// The TIM policy: reads the 4- and 8-bit CLUT pictures and the 16- and 24-bit direct
// pictures of a TIM file, several pictures stacked top to bottom into one RGBA8 image;
// TIM files are never written.

#include "reduda/image/imageFormats/imagePolicy.h"

class zelImagePolicyTIM final : public zelImagePolicy
{
public:
    constexpr zelImagePolicyTIM() = default;

    bool Read(zelImageLoadParams& params, const uint8_t* pData, uint64_t qwSize) override;
    void Write(zelImageLoadParams& params, FILE* pFile) override;
    bool CheckSignature(const uint8_t* pData, uint64_t qwSize) override;
};

// The one TIM policy object.
extern constinit zelImagePolicyTIM g_imagePolicyTIM;

// The CLUT row every picture uses when it has that many rows (else its last one); 0 at start.
extern uint32_t g_dwTimClutRow;
