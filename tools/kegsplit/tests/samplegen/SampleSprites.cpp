// Sprites: a few sprite resources, each frame drawn so its frame and rotation show.
//   orbs       two bobbing orbs with empty columns between them, no rotations
//   walker     a creature whose eyes turn with the rotation and whose legs step
//              from frame to frame, eight rotations in every frame
//   mixed      walker frames with rotations alternating with a spinning gem without
//   torch      a pole with a flame whose bright core is a second post drawn over
//              the flame's own, no rotations
//   blast      a growing explosion ring, no rotations
// The frame counts come from the sprite frame table compiled into kegsplit. The small
// sample draws the first five sprite rows, one of each style; the large archive draws
// every sprite row, the styles in turn, each picture twice as tall and 2 x factor as
// wide.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "SampleArchive.h"
#include "SampleCanvas.h"
#include "SpriteFrameTable.h"

namespace sample
{
using kegtest::KegBuilder;
using kegtest::PatchSpec;
using kegtest::Post;

namespace
{
// Runs of drawn pixels become the posts of each column; all-transparent columns stay
// empty.
PatchSpec ToPatch(const Canvas& c, int xOffset, int yOffset)
{
    PatchSpec patch{uint16_t(c.width), uint16_t(c.height), uint16_t(xOffset), uint16_t(yOffset), {}};
    for (int x = 0; x < c.width; ++x)
    {
        std::vector<Post> posts;
        for (int y = 0; y < c.height;)
        {
            if (c.at(x, y) == Transparent)
            {
                ++y;
                continue;
            }
            Post post{uint8_t(y), {}};
            while (y < c.height && c.at(x, y) != Transparent)
                post.pixels.push_back(c.at(x, y++));
            posts.push_back(post);
        }
        patch.columns.push_back(posts);
    }
    return patch;
}

// How much larger than drawn a picture is stored: `x` times as wide, `y` times as tall.
struct Growth
{
    double x = 1.0;
    int y = 1;

    int width(int drawn) const { return int(std::lround(drawn * x)); }
};

PatchSpec Grown(const Canvas& c, int xOffset, int yOffset, const Growth& growth)
{
    if (growth.x == 1.0 && growth.y == 1)
        return ToPatch(c, xOffset, yOffset);
    return ToPatch(c.stretched(growth.width(c.width), c.height * growth.y), growth.width(xOffset),
                   yOffset * growth.y);
}

PatchSpec Orbs(int frame, const Growth& growth)
{
    Canvas c(48, 32);
    const double bob = 4.0 * std::sin(frame * 1.3);
    c.ball(10, 16 + bob, 9, 9, 4);
    c.ball(38, 16 - bob, 9, 9, 10);
    return Grown(c, 24, 28, growth);
}

PatchSpec Walker(int frame, int rotation, int ramp, const Growth& growth)
{
    Canvas c(40, 56);
    const int step = frame % 2 == 0 ? 3 : -3;
    c.rect(12, 40 + step, 5, 16 - step, Colour(ramp, 5));
    c.rect(23, 40 - step, 5, 16 + step, Colour(ramp, 5));
    c.ball(20, 30, 12, 14, ramp);
    c.ball(20, 11, 9, 9, ramp, 15);
    // Rotation 1 faces the viewer; each further one turns 45 degrees.
    const double angle = (rotation - 1) * std::numbers::pi / 4.0;
    if (std::cos(angle) > -0.3)
        for (int side : {-1, 1})
        {
            const int eyeX = 20 + int(std::lround(std::sin(angle) * 6.0)) + side * 3;
            if (std::fabs(std::sin(angle)) < 0.9 || side == (std::sin(angle) > 0 ? 1 : -1))
                c.rect(eyeX - 1, 9, 2, 3, Colour(0, 0));
        }
    return Grown(c, 20, 54, growth);
}

PatchSpec Gem(int frame, const Growth& growth)
{
    Canvas c(24, 24);
    const double squeeze = 0.3 + 0.7 * std::fabs(std::cos(frame * 0.5));
    c.ball(12, 12, 10 * squeeze + 1, 10, 13);
    return Grown(c, 12, 22, growth);
}

PatchSpec Torch(int frame, const Growth& growth)
{
    constexpr int Width = 20;
    Canvas c(Width, 60);
    c.rect(8, 24, 4, 36, Colour(0, 6));
    const double flicker = std::sin(frame * 2.1);
    c.ball(10, 14 + flicker, 7 + flicker, 12, 2);
    PatchSpec patch = Grown(c, 10, 58, growth);
    // The bright core: a second post in each middle column, over the flame's post.
    for (int column = 0; column < int(patch.columns.size()); ++column)
    {
        const int x = column * Width / int(patch.columns.size());
        if (x < 8 || x >= 12)
            continue;
        const int top = 10 + int(std::lround(flicker)) + (x == 8 || x == 11 ? 2 : 0);
        const int length = 8 - (x == 8 || x == 11 ? 3 : 0);
        patch.columns[column].push_back(
            {uint8_t(top * growth.y), kegtest::Bytes(size_t(length * growth.y), Colour(3, 15))});
    }
    return patch;
}

PatchSpec Blast(int frame, int frames, const Growth& growth)
{
    Canvas c(64, 64);
    const double radius = 6.0 + 24.0 * frame / std::max(1, frames - 1);
    c.ball(32, 32, radius, radius, 2, 15);
    if (radius > 10)
    {
        Canvas hole(64, 64);
        hole.ball(32, 32, radius - 6, radius - 6, 0);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (hole.at(x, y) != Transparent)
                    c.set(x, y, Transparent);
    }
    return Grown(c, 32, 32, growth);
}

std::vector<PatchSpec> Rotations(int frame, int ramp, const Growth& growth)
{
    std::vector<PatchSpec> patches;
    for (int r = 1; r <= 8; ++r)
        patches.push_back(Walker(frame, r, ramp, growth));
    return patches;
}

enum class Style { Orbs, Walker, Mixed, Torch, Blast };
}

void AddSprites(KegBuilder& keg, const ContentTables& tables, const Scale& scale)
{
    const Style styles[] = {Style::Orbs, Style::Walker, Style::Mixed, Style::Torch, Style::Blast};
    const Growth growth = scale.large() ? Growth{2.0 * scale.factor, 2} : Growth{};
    size_t next = 0;
    for (const ResourceInfo& row : tables.resources)
    {
        if (row.kind != ResourceKind::Sprite || (!scale.large() && next == std::size(styles)))
            continue;
        const Style style = styles[next++ % std::size(styles)];
        const int frames = int(SpriteFrameCount(SpriteFrameTable, row.kegnum));
        std::vector<std::vector<PatchSpec>> sprite;
        for (int f = 0; f < frames; ++f)
        {
            switch (style)
            {
            case Style::Orbs: sprite.push_back({Orbs(f, growth)}); break;
            case Style::Walker: sprite.push_back(Rotations(f, 6, growth)); break;
            case Style::Mixed:
                sprite.push_back(f % 2 == 0 ? Rotations(f, 11, growth) : std::vector<PatchSpec>{Gem(f, growth)});
                break;
            case Style::Torch: sprite.push_back({Torch(f, growth)}); break;
            case Style::Blast: sprite.push_back({Blast(f, frames, growth)}); break;
            }
        }
        keg.add(row.kegnum, 1, kegtest::BuildSprite(sprite, false),
                next % 2 ? KegBuilder::Storage::Lzss : KegBuilder::Storage::Raw);
    }
}
}
