// Fonts: the characters '-' to 'Z' in the sample's blocky capitals, at one to three
// pixels a dot (twice that in the large archive), shaded from top to bottom through
// each font's own colour table.
#include <string>

#include "SampleArchive.h"
#include "SampleCanvas.h"

namespace sample
{
using kegtest::Bytes;
using kegtest::FontSpec;
using kegtest::GlyphSpec;
using kegtest::KegBuilder;

namespace
{
constexpr uint16_t FirstCode = '-';
constexpr uint16_t TableLength = 'Z' + 1;   // entries past the drawn glyphs are never drawn

FontSpec MakeFont(int number, const Bytes& palette, int dotGrowth)
{
    const int scale = (1 + (number - 1) % 3) * dotGrowth;
    const int colours = 4 + number % 3;
    FontSpec font{uint16_t(5 * scale), FirstCode, {}, {}};

    // Colour 0 is never drawn; colours 1 to n - 1 run from light to dark.
    const int ramp = 1 + (number * 4) % 15;
    for (int k = 0; k < colours; ++k)
    {
        const uint8_t index = Colour(ramp, 14 - 3 * k);
        font.colours.push_back({palette[3 * index], palette[3 * index + 1], palette[3 * index + 2]});
    }

    for (int code = FirstCode; code < TableLength; ++code)
    {
        const auto& rows = Glyph(char(code));
        const int width = int(rows[0].size()) * scale;
        GlyphSpec glyph{uint8_t(width), {}};
        for (int y = 0; y < font.height; ++y)
            for (int x = 0; x < width; ++x)
                glyph.colours.push_back(rows[y / scale][x / scale] == '#' ? uint8_t(1 + y * (colours - 1) / font.height)
                                                                           : 0);
        font.glyphs.push_back(glyph);
    }
    // Table entries past the drawn range exist but are never drawn.
    for (int extra = 0; extra < FirstCode; ++extra)
        font.glyphs.push_back({0, {}});
    return font;
}

// The palette the generator wrote for `kegnum`: palettes are made in table order.
Bytes PaletteOf(const ContentTables& tables, uint32_t kegnum)
{
    int variant = 0;
    for (const ResourceInfo& row : tables.resources)
    {
        if (row.kind != ResourceKind::Palette)
            continue;
        if (row.kegnum == kegnum)
            break;
        ++variant;
    }
    return MakePalette(variant);
}
}

void AddFonts(KegBuilder& keg, const ContentTables& tables, const Scale& scale)
{
    const int dotGrowth = scale.large() ? 2 : 1;
    int number = 0;
    for (const ResourceInfo& row : tables.resources)
    {
        if (row.kind != ResourceKind::Font)
            continue;
        ++number;
        keg.add(row.kegnum, 1, kegtest::BuildFont(MakeFont(number, PaletteOf(tables, row.paletteKegnum), dotGrowth)),
                number % 2 ? KegBuilder::Storage::Raw : KegBuilder::Storage::Lzss);
    }
}
}
