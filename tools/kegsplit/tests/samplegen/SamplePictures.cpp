// Pictures: small landscapes (sky, sun, hills) labelled with their number; some
// rows hold the lone-picture layout without an offset table, some a table of one
// picture, and every fifth a table of three times of day. The large archive stores
// each picture twice as tall and 2 x factor as wide.
#include <cmath>
#include <string>

#include "SampleArchive.h"
#include "SampleCanvas.h"

namespace sample
{
using kegtest::Bytes;
using kegtest::KegBuilder;

namespace
{
constexpr int Width = 96;
constexpr int Height = 64;

// `timeOfDay` 0 to 2 darkens the sky; a picture of a set of three is lettered A to C.
Canvas Landscape(int number, int timeOfDay, bool lettered)
{
    Canvas c(Width, Height, Colour(0, 0));
    const int skyRamp = 1 + (number * 3 + timeOfDay * 5) % 15;
    const int skyLight = 14 - 4 * timeOfDay;
    for (int y = 0; y < Height; ++y)
        c.rect(0, y, Width, 1, Colour(skyRamp, skyLight - y / 8));
    c.ball(72 - 20 * timeOfDay, 16 + 6 * timeOfDay, 9, 9, 1 + (number + 7) % 15);
    for (int x = 0; x < Width; ++x)
    {
        const int ground = 44 + int(6.0 * std::sin((x + number * 11) / 9.0) + 3.0 * std::sin(x / 4.0));
        for (int y = ground; y < Height; ++y)
            c.set(x, y, Colour(1 + (number + 3) % 15, 11 - (y - ground) / 3 - 2 * timeOfDay));
    }
    std::string label = "PIC " + std::to_string(number);
    if (lettered)
        label += std::string(" ") + char('A' + timeOfDay);
    c.text(3, 3, label, Colour(0, 1), 2);
    return c;
}
}

void AddPictures(KegBuilder& keg, const ContentTables& tables, const Scale& scale)
{
    const auto draw = [&](int number, int timeOfDay, bool lettered) {
        const Canvas c = Landscape(number, timeOfDay, lettered);
        return scale.large() ? c.stretched(scale.times(2 * Width), 2 * Height) : c;
    };
    int number = 0;
    for (const ResourceInfo& row : tables.resources)
    {
        if (row.kind != ResourceKind::Picture)
            continue;
        ++number;
        Bytes data;
        if (number % 5 == 0)
            data = kegtest::BuildShapeSet({draw(number, 0, true).shape(false, 0, 0),
                                           draw(number, 1, true).shape(false, 0, 0),
                                           draw(number, 2, true).shape(false, 0, 0)},
                                          false);
        else if (number % 2 == 1)
            data = kegtest::BuildShape(draw(number, 0, false).shape(false, 0, 0), false);
        else
            data = kegtest::BuildShapeSet({draw(number, 0, false).shape(false, 0, 0)}, false);
        keg.add(row.kegnum, 1, data, number % 2 ? KegBuilder::Storage::Raw : KegBuilder::Storage::Lzss);
    }
}
}
