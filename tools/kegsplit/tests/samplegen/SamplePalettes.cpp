// Palettes, the translation table and the rows without a converter.
#include <cmath>

#include "SampleArchive.h"

namespace sample
{
using kegtest::Bytes;
using kegtest::KegBuilder;

// 16 ramps of 16 shades each, from dark to light. Ramp 0 is grey; the others walk
// round the colour wheel, turned a little further for each variant.
Bytes MakePalette(int variant)
{
    Bytes palette;
    palette.reserve(768);
    for (int ramp = 0; ramp < 16; ++ramp)
    {
        const double hue = (ramp - 1) / 15.0 * 6.0 + variant * 0.4;
        for (int shade = 0; shade < 16; ++shade)
        {
            const double light = (shade + 1) / 16.0;
            double rgb[3] = {light, light, light};
            if (ramp != 0)
            {
                for (int c = 0; c < 3; ++c)
                {
                    const double h = std::fmod(hue + 6.0 - 2.0 * c, 6.0);
                    const double k = std::fmax(0.0, std::fmin(1.0, std::fabs(h - 3.0) - 1.0));
                    rgb[c] = light * (0.35 + 0.65 * k);
                }
            }
            for (double v : rgb)
                palette.push_back(uint8_t(std::lround(v * 255.0)));
        }
    }
    return palette;
}

void AddPalettes(KegBuilder& keg, const ContentTables& tables)
{
    int variant = 0;
    for (const ResourceInfo& row : tables.resources)
    {
        if (row.kind == ResourceKind::Palette)
        {
            // Alternate raw and packed storage so both paths of the reader run.
            keg.add(row.kegnum, 1, MakePalette(variant), variant % 2 ? KegBuilder::Storage::Lzss : KegBuilder::Storage::Raw);
            ++variant;
        }
        else if (row.kind == ResourceKind::Translation)
        {
            // A colour translation: every index shifted by one ramp.
            Bytes table(256);
            for (int i = 0; i < 256; ++i)
                table[i] = uint8_t((i + 16) % 256);
            keg.add(row.kegnum, 1, table);
        }
        else if (row.kind == ResourceKind::NoConverter)
        {
            Bytes data(64);
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = uint8_t(i * 3);
            keg.add(row.kegnum, 1, data, KegBuilder::Storage::Lzss);
        }
    }
}
}
