/*
 * Lays out a texture lump: a count and an animation table offset, then a 12-byte record per
 * texture whose third word is that texture's pixel offset. The animation records follow, if there
 * are any, and then every pixel run. Offsets are written as zero at first and filled in with
 * patchU32 once the run they point to is placed. Texture pixels come first, followed by each
 * animation's frames in order.
 */
#include "TextureLump.h"

namespace kegtest
{
// Transposes to column order. Example: width 2, height 3, pixel (1,0) at row-major index 1 lands
// at 1 * 3 + 0 = 3. The output is sized from pixels, so pixels must hold width x height bytes.
Bytes TextureImage::stored() const
{
    Bytes out(pixels.size());
    for (uint32_t x = 0; x < width; ++x)
        for (uint32_t y = 0; y < height; ++y)
            out[size_t(x) * height + y] = pixels[size_t(y) * width + x];
    return out;
}

Bytes BuildTextureLump(const TextureLumpSpec& spec, bool littleEndian)
{
    ByteWriter lump(littleEndian);
    lump.u32(uint32_t(spec.textures.size())).u32(0);
    const size_t tableStart = lump.size();
    for (size_t i = 0; i < spec.textures.size(); ++i)
        lump.u32(spec.textures[i].width).u32(spec.textures[i].height).u32(0);

    // Animation table: count, record offsets, then the records with their steps.
    std::vector<std::vector<size_t>> stepFields(spec.animations.size());
    if (!spec.animations.empty())
    {
        // The header's second word gets the table's start only when there are animations, and
        // otherwise stays 0.
        lump.patchU32(4, uint32_t(lump.size()));
        lump.u32(uint32_t(spec.animations.size()));
        const size_t offsetsStart = lump.size();
        lump.zeros(4 * spec.animations.size());
        for (size_t a = 0; a < spec.animations.size(); ++a)
        {
            const AnimationSpec& animation = spec.animations[a];
            lump.patchU32(offsetsStart + 4 * a, uint32_t(lump.size()));
            // Each record holds two header words and the base index, then an 8-byte step per frame
            // (pixel offset, delay), and ends with 0xFFFFFFFF; a frame without a delay gets 0.
            lump.u32(animation.header[0]).u32(animation.header[1]).u32(animation.baseIndex);
            for (size_t k = 0; k < animation.frames.size(); ++k)
            {
                // Remembers where each step's offset word sits, so it can be patched once the
                // frame's pixels are placed.
                stepFields[a].push_back(lump.size());
                lump.u32(0).u32(k < animation.delays.size() ? animation.delays[k] : 0);
            }
            lump.u32(0xFFFFFFFF);
        }
    }

    for (size_t i = 0; i < spec.textures.size(); ++i)
    {
        // The third word of texture i's 12-byte record.
        lump.patchU32(tableStart + 12 * i + 8, uint32_t(lump.size()));
        lump.bytes(spec.textures[i].stored());
    }
    for (size_t a = 0; a < spec.animations.size(); ++a)
    {
        for (size_t k = 0; k < spec.animations[a].frames.size(); ++k)
        {
            lump.patchU32(stepFields[a][k], uint32_t(lump.size()));
            lump.bytes(spec.animations[a].frames[k].stored());
        }
    }
    return lump.take();
}
}
