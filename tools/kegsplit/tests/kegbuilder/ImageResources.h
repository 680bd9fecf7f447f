// Test-side builders of the archive's image resources: sprite patches and sprites,
// shape sets and fonts, from a plain description of what they show.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "KegBuilder.h"

namespace kegtest
{
// One post of a patch column: palette indices drawn from row `top` downward.
struct Post
{
    uint8_t top;
    Bytes pixels;
};

struct PatchSpec
{
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t xOffset = 0;
    uint16_t yOffset = 0;
    // One list of posts per column; an empty list is an empty column (offset 0).
    std::vector<std::vector<Post>> columns;
};

// The patch bytes: header, column offsets, each column's posts ended by 0xFF, then all
// pixel bytes.
Bytes BuildPatch(const PatchSpec& patch, bool littleEndian);

// A sprite resource: one entry per frame, holding one patch (a frame without
// rotations) or eight (rotations 1 to 8).
Bytes BuildSprite(const std::vector<std::vector<PatchSpec>>& frames, bool littleEndian);

struct ShapeSpec
{
    bool withOffsets = false;
    int16_t x = 0;
    int16_t y = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    Bytes pixels;   // width x height palette indices, row after row
};

// The bytes of one shape: [x, y,] width, height, pixels.
Bytes BuildShape(const ShapeSpec& shape, bool littleEndian);

// A shape set: the table of shape offsets, then the shapes in order.
Bytes BuildShapeSet(const std::vector<ShapeSpec>& shapes, bool littleEndian);

struct GlyphSpec
{
    uint8_t width = 0;
    Bytes colours;   // height x width colour numbers (0 to 15), row after row
};

struct FontSpec
{
    uint16_t height = 0;
    uint16_t firstCode = 0;
    std::vector<GlyphSpec> glyphs;                  // every table entry, drawn or not
    std::vector<std::array<uint8_t, 3>> colours;    // the font's colour table
};

// A font resource (always little-endian): header, widths, glyph offsets, colour table
// offset, colour table, then the glyphs' packed pixel rows.
Bytes BuildFont(const FontSpec& font);
}
