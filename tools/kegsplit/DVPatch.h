// Sprites: a sprite resource holds the animation frames of one game object, each
// frame one patch or eight (one per viewing rotation). A patch is a column-wise
// run-length image of palette indices with two drawing offsets; it becomes an RGBA PNG
// with an offsets file beside it.
//
// Resource layout (multi-byte fields big-endian, or little-endian with -little):
//   frame table   one u32 a frame at the start: bits 0-29 the frame's data offset from
//                 the start of the resource, bit 30 set for a frame with rotations
//   rotations     eight u32 at the frame's data, rotations 1 to 8: bits 0-29 the
//                 patch's offset from the start of this table
//   patch         u16 width, height, x offset, y offset; width u16 column offsets from
//                 the patch start (0 = empty column); each column a run of 4-byte posts
//                 {u8 top row (0xFF ends the column), u8 count, u16 pixel offset from
//                 the patch start}; pixel bytes run down the column
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ConvertRequest.h"
#include "SpriteFrameTable.h"

class ContentReader;
class DecodeBudget;

class DVPatch
{
public:
    static constexpr uint32_t MaxSide = 256;
    static constexpr size_t HeaderSize = 8;
    static constexpr size_t PostSize = 4;
    static constexpr uint8_t EndOfColumn = 0xFF;

    DVPatch(uint32_t frame, uint32_t rotation) : m_frame(frame), m_rotation(rotation) {}

    // Decodes the patch at `data`; `size` counts the bytes from there to the end of the
    // resource, which bounds every read. Multi-byte fields follow ContentLittleEndian.
    // Columns that report errors keep what was drawn before the error and the patch
    // is still valid; a patch whose header or column table is unusable stays invalid.
    // With a budget, the pixel buffer and every post drawn are taken from it: a buffer
    // it cannot hold fails like an allocation, a post it cannot pay for ends its
    // column like a bad post.
    bool ConvertFromData(const uint8_t* data, size_t size, const uint8_t* palette,
                         DecodeBudget* budget = nullptr);

    bool WriteToPNG(const char* path) const;
    bool WriteOffsets(const char* path) const;

    bool valid() const { return m_valid; }
    uint32_t frame() const { return m_frame; }
    uint32_t rotation() const { return m_rotation; }
    uint16_t width() const { return m_width; }
    uint16_t height() const { return m_height; }
    int16_t xOffset() const { return int16_t(m_xOffset); }
    int16_t yOffset() const { return int16_t(m_yOffset); }
    // width x height pixels of red, green, blue, alpha; undrawn pixels are all zero.
    const uint8_t* pixels() const { return m_pixels.get(); }

private:
    void DrawColumn(const ContentReader& reader, uint32_t column, uint16_t columnOffset,
                    const uint8_t* palette, DecodeBudget* budget);

    uint16_t m_width = 0;
    uint16_t m_height = 0;
    uint16_t m_xOffset = 0;
    uint16_t m_yOffset = 0;
    std::unique_ptr<uint8_t[]> m_pixels;
    bool m_valid = false;
    uint32_t m_frame;
    uint32_t m_rotation;
};

// All patches of one sprite: frame after frame, and within a frame rotations 1 to 8.
class DVPatches
{
public:
    static constexpr uint32_t OffsetMask = 0x3FFFFFFF;
    static constexpr uint32_t RotationsFlag = 0x40000000;
    static constexpr uint32_t RotationCount = 8;

    explicit DVPatches(uint32_t frameCount) : m_frameCount(frameCount) {}

    // Reads the frame table of `frameCount` frames and decodes every patch, keeping them
    // all. Every patch is decoded within one DecodeBudget of the resource, so frames and
    // rotations that name the same data over and over cannot make pixels or work out of
    // proportion to it.
    void ConvertFromData(const uint8_t* data, size_t size, const uint8_t* palette);

    uint32_t frameCount() const { return m_frameCount; }
    const std::vector<DVPatch>& patches() const { return m_patches; }

private:
    uint32_t m_frameCount;
    std::vector<DVPatch> m_patches;
};

// The converter of sprite resources: one PNG and one offsets file per patch, named
// base path + "_FF_R.png" (frame at least two digits, rotation 0 for a frame without
// rotations) and the same + ".json". True when every write succeeded.
bool ConvertSprite(const ConvertRequest& request);
bool ConvertSprite(const ConvertRequest& request, std::span<const SpriteFrameInfo> frameTable);
