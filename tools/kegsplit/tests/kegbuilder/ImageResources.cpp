/*
 * Builds the byte images of test resources: column-based patches, sprites whose frames hold one
 * patch or eight rotations, shapes and shape sets, and 4-bit fonts. Each is written through
 * ByteWriter in the chosen byte order, except fonts, which are always little-endian. Sprites and
 * shape sets first write a zeroed table of offsets. They then fill each entry with patchU32 once
 * that item's start is known. Specs that do not fit the layout throw invalid_argument.
 */
#include "ImageResources.h"

#include <stdexcept>

namespace kegtest
{
namespace
{
constexpr size_t PatchHeaderSize = 8;
constexpr size_t PostSize = 4;
constexpr uint8_t EndOfColumn = 0xFF;
constexpr uint32_t RotationsFlag = 0x40000000;
constexpr size_t RotationCount = 8;
}

Bytes BuildPatch(const PatchSpec& patch, bool littleEndian)
{
    if (patch.columns.size() != patch.width)
        throw std::invalid_argument("BuildPatch: one post list per column");

    // Posts of every column first, then every post's pixels.
    std::vector<uint16_t> columnOffsets(patch.width, 0);
    // Layout: an 8-byte header and one u16 offset per column, then the post records of all
    // columns, then all the pixels. For width 2 the post records start at 12.
    size_t position = PatchHeaderSize + 2 * size_t(patch.width);
    for (size_t c = 0; c < patch.columns.size(); ++c)
    {
        // An empty column keeps offset 0 and gets no end byte.
        if (patch.columns[c].empty())
            continue;
        columnOffsets[c] = uint16_t(position);
        // 4 bytes per post plus the 0xFF end byte: width 2, with one post in column 0 and two in
        // column 1, gives offsets 12 and 17, and the pixels start at 26.
        position += patch.columns[c].size() * PostSize + 1;
    }

    ByteWriter out(littleEndian);
    out.u16(patch.width).u16(patch.height).u16(patch.xOffset).u16(patch.yOffset);
    for (uint16_t offset : columnOffsets)
        out.u16(offset);
    size_t pixelPosition = position;
    for (const auto& column : patch.columns)
    {
        if (column.empty())
            continue;
        for (const Post& post : column)
        {
            // Each post holds its top, its length and the absolute offset of its pixels. The
            // pixels are written later in the same column and post order, so pixelPosition matches
            // where they land.
            out.u8(post.top).u8(uint8_t(post.pixels.size())).u16(uint16_t(pixelPosition));
            pixelPosition += post.pixels.size();
        }
        out.u8(EndOfColumn);
    }
    for (const auto& column : patch.columns)
        for (const Post& post : column)
            out.bytes(post.pixels);
    return out.take();
}

Bytes BuildSprite(const std::vector<std::vector<PatchSpec>>& frames, bool littleEndian)
{
    ByteWriter out(littleEndian);
    // One u32 offset per frame, filled in below.
    out.zeros(4 * frames.size());
    for (size_t f = 0; f < frames.size(); ++f)
    {
        const auto& patches = frames[f];
        if (patches.size() == 1)
        {
            // A single-patch frame's entry is the patch's absolute offset.
            out.patchU32(4 * f, uint32_t(out.size()));
            out.bytes(BuildPatch(patches[0], littleEndian));
            continue;
        }
        if (patches.size() != RotationCount)
            throw std::invalid_argument("BuildSprite: a frame holds one patch or eight");
        const size_t table = out.size();
        // An eight-patch frame's entry is the offset of its rotation table with 0x40000000 set.
        // The table's eight offsets count from the table, so the first rotation sits at 32.
        out.patchU32(4 * f, uint32_t(table) | RotationsFlag);
        out.zeros(4 * RotationCount);
        for (size_t r = 0; r < RotationCount; ++r)
        {
            out.patchU32(table + 4 * r, uint32_t(out.size() - table));
            out.bytes(BuildPatch(patches[r], littleEndian));
        }
    }
    return out.take();
}

Bytes BuildShape(const ShapeSpec& shape, bool littleEndian)
{
    ByteWriter out(littleEndian);
    if (shape.withOffsets)
        out.i16(shape.x).i16(shape.y);
    out.u16(shape.width).u16(shape.height).bytes(shape.pixels);
    return out.take();
}

Bytes BuildShapeSet(const std::vector<ShapeSpec>& shapes, bool littleEndian)
{
    ByteWriter out(littleEndian);
    out.zeros(4 * shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i)
    {
        // Offsets count from the start of the whole set.
        out.patchU32(4 * i, uint32_t(out.size()));
        out.bytes(BuildShape(shapes[i], littleEndian));
    }
    return out.take();
}

Bytes BuildFont(const FontSpec& font)
{
    const size_t count = font.glyphs.size();
    // Layout: a 6-byte header, one width byte per glyph, then u16 offsets for each glyph plus one
    // for the colour table, all counted from glyphTable. Next comes the colour count with 3 bytes
    // per colour, then the glyph data. With 2 glyphs and 1 colour, glyphTable is 8, colourTable 14
    // and the data starts at 18, so the first glyph's offset is 10 and the colour table's is 6.
    const size_t glyphTable = 6 + count;
    const size_t colourTable = glyphTable + 2 * count + 2;
    size_t glyphData = colourTable + 1 + 3 * font.colours.size();

    ByteWriter out(true);
    out.u16(font.height).u16(uint16_t(count)).u16(font.firstCode);
    for (const GlyphSpec& glyph : font.glyphs)
        out.u8(glyph.width);
    for (const GlyphSpec& glyph : font.glyphs)
    {
        out.u16(uint16_t(glyphData - glyphTable));
        // Two pixels per byte with odd widths rounded up: width 3 and height 2 take 4 bytes.
        glyphData += size_t(font.height) * ((glyph.width + 1) / 2);
    }
    out.u16(uint16_t(colourTable - glyphTable));
    out.u8(uint8_t(font.colours.size()));
    for (const auto& colour : font.colours)
        out.u8(colour[0]).u8(colour[1]).u8(colour[2]);
    for (const GlyphSpec& glyph : font.glyphs)
    {
        if (glyph.colours.size() != size_t(font.height) * glyph.width)
            throw std::invalid_argument("BuildFont: height x width colour numbers a glyph");
        for (size_t row = 0; row < font.height; ++row)
            for (size_t j = 0; j < glyph.width; j += 2)
            {
                const uint8_t left = glyph.colours[row * glyph.width + j];
                // The left pixel goes in the high nibble and the right in the low one; an odd
                // width's last byte has 0 in its low nibble.
                const uint8_t right = j + 1 < glyph.width ? glyph.colours[row * glyph.width + j + 1] : 0;
                out.u8(uint8_t(left << 4 | (right & 0x0F)));
            }
    }
    return out.take();
}
}
