// Fonts of the legacy graphics library: a row of proportional glyphs drawn with 4-bit
// colour numbers and a small colour table. All glyphs are rendered side by side into
// one RGBA image, each framed by an empty column on either side, with the font's
// colours mapped to the nearest colours of the palette.
//
// Resource layout (always little-endian):
//   0          u16 H  glyph height
//   2          u16 L  entries of the width and glyph offset tables
//   4          u16 F  first character code; glyphs 0 to L - F - 1 are drawn
//   6          L bytes of glyph widths
//   6 + L      L u16 glyph data offsets, from the start of this table
//   6 + 3L     u16 colour table offset, from the start of the glyph offset table
//   colours    u8 count n, then n entries of red, green, blue
//   glyph data H rows of (width + 1) / 2 bytes, two pixels a byte, high half first
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ConvertRequest.h"

class MarrowFont
{
public:
    static constexpr uint32_t MaxColours = 16;
    static constexpr uint16_t TransparentColour = 0;
    // An image larger than this is refused instead of allocated.
    static constexpr uint64_t MaxImageBytes = uint64_t(1) << 30;

    // Parses the font and renders every glyph; the font is valid afterwards when
    // that worked. Every read stays inside the data.
    void LoadFont(const uint8_t* data, size_t size, const uint8_t* palette);

    // The palette index from 1 to 254 nearest to the colour; ties go to the lowest.
    static uint8_t FindNearestColor(const uint8_t* palette, uint8_t red, uint8_t green, uint8_t blue);

    // Writes base path + ".png"; messages name the base path.
    bool WriteToPNG(const char* basePath) const;

    bool valid() const { return m_valid; }
    uint32_t imageWidth() const { return m_imageWidth; }
    uint32_t imageHeight() const { return m_imageHeight; }
    const uint8_t* pixels() const { return m_pixels.get(); }
    uint32_t colourCount() const { return m_colourCount; }
    const uint8_t* colourMap() const { return m_colourMap; }

private:
    uint8_t m_colourMap[MaxColours] = {};
    uint32_t m_colourCount = 0;
    uint32_t m_glyphTablePosition = 0;
    uint16_t m_glyphHeight = 0;
    uint16_t m_firstCode = 0;
    uint16_t m_tableLength = 0;
    std::unique_ptr<uint8_t[]> m_pixels;
    uint32_t m_imageWidth = 0;
    uint32_t m_imageHeight = 0;
    bool m_valid = false;
};

// The converter of font resources: one PNG, base path + ".png", no offsets file.
bool ConvertFont(const ConvertRequest& request);
