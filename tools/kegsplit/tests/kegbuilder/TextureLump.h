// Test-side builder of a map's texture lump: the texture table, the pixels of every
// texture stored column by column, and the animation table with its steps.
#pragma once

#include <cstdint>
#include <vector>

#include "KegBuilder.h"

namespace kegtest
{
// An image given row by row (pixels[y * width + x]); the builder stores it by columns.
struct TextureImage
{
    uint32_t width = 0;
    uint32_t height = 0;
    Bytes pixels;

    // The bytes as the lump stores them: column x, row y at x * height + y.
    Bytes stored() const;
};

struct AnimationSpec
{
    uint32_t baseIndex = 0;
    std::vector<TextureImage> frames;  // each of the base texture's size
    std::vector<uint32_t> delays;      // one per frame
    uint32_t header[2] = {0, 0};
};

struct TextureLumpSpec
{
    std::vector<TextureImage> textures;
    std::vector<AnimationSpec> animations;
};

// Header, texture table, animation table and records first, then every pixel run.
// Without animations the table offset is 0.
Bytes BuildTextureLump(const TextureLumpSpec& spec, bool littleEndian = false);
}
