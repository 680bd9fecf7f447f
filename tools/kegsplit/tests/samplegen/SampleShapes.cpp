// Shape sets: numbered badges with drawing offsets (kind 3), and the mixed sets of
// kind 4, whose kind list says shape by shape whether it is a numbered tile with
// offsets or a banner without. In the large archive the plain sets hold about 24 x
// factor badges of twice the size; the mixed sets stay as their kind lists say.
#include <cstdio>
#include <string>

#include "SampleArchive.h"
#include "SampleCanvas.h"

namespace sample
{
using kegtest::KegBuilder;
using kegtest::ShapeSpec;

namespace
{
// A round badge on a transparent square, with its number in the middle.
Canvas Badge(int size, int ramp, int number)
{
    Canvas c(size, size);
    c.ball(size / 2.0, size / 2.0, size / 2.0 - 0.5, size / 2.0 - 0.5, ramp);
    const std::string label = std::to_string(number);
    c.text((size - Canvas::textWidth(label, 2)) / 2, size / 2 - 5, label, Colour(0, 0), 2);
    return c;
}

// A wide banner without offsets.
Canvas Banner(int ramp, const std::string& label)
{
    Canvas c(Canvas::textWidth(label, 2) + 12, 22, Colour(ramp, 4));
    c.rect(2, 2, c.width - 4, c.height - 4, Colour(ramp, 10));
    c.text(6, 6, label, Colour(ramp, 1), 2);
    return c;
}
}

void AddShapes(KegBuilder& keg, const ContentTables& tables, const Scale& scale)
{
    const int badgeSize = scale.large() ? 48 : 24;
    int set = 0;
    for (const ResourceInfo& row : tables.resources)
    {
        if (row.kind == ResourceKind::Shapes)
        {
            ++set;
            std::vector<ShapeSpec> shapes;
            const int count = scale.large() ? scale.times(24 + set % 4) : 4 + set % 4;
            for (int s = 0; s < count; ++s)
            {
                const Canvas badge = Badge(badgeSize, 1 + (set * 2 + s) % 15, s);
                shapes.push_back(badge.shape(true, int16_t(-badgeSize / 2 + s), int16_t(-badgeSize)));
            }
            keg.add(row.kegnum, 1, kegtest::BuildShapeSet(shapes, false),
                    set % 2 ? KegBuilder::Storage::Lzss : KegBuilder::Storage::Raw);
        }
        else if (row.kind == ResourceKind::ShapesMixed && row.extraList != nullptr)
        {
            ++set;
            std::vector<ShapeSpec> shapes;
            for (uint32_t s = 0; s < row.extraList->count; ++s)
            {
                if (row.extraList->values[s] == 3)
                    shapes.push_back(Badge(16, 1 + (set + int(s)) % 15, int(s)).shape(true, -8, int16_t(-16 - int(s))));
                else
                    shapes.push_back(Banner(1 + (set + int(s)) % 15, "MENU " + std::to_string(s)).shape(false, 0, 0));
            }
            keg.add(row.kegnum, 1, kegtest::BuildShapeSet(shapes, false));
        }
    }
}
}
