// The wall textures of every map, in the resource at the map row's own kegnum.
//   0-3  square 64 x 64 walls and floors taken from a pool of eight patterns (bricks,
//        stone blocks, metal panels, planks, checker tiles, moss, diamonds, grating),
//        rotated by the map number, so a pattern shows up in several maps under
//        different local indexes
//   4    a 64 x 128 door, the same in every map
//   5    a 128 x 64 sign with the map's number, different in every map
//   6    a 64 x 64 computer panel, animated in four steps of blinking lights
//   7    in every fifth map, texture 0 once more: one image under two local indexes
// Every third map also flickers texture 3 in two steps. Texture lumps are stored
// packed and raw in turn.
//
// The large archive draws 150 x factor textures a map instead, 64 to 256 pixels a side:
// each a pool pattern tiled over its size in a colour ramp of its own, lettered with
// its map and index. Every tenth is the same image in every map, so the registry has
// copies to recognise, and every 25th (from index 6) is animated in four steps.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "SampleArchive.h"
#include "SampleCanvas.h"
#include "TextureLump.h"

namespace sample
{
namespace
{
using kegtest::AnimationSpec;
using kegtest::KegBuilder;
using kegtest::TextureImage;
using kegtest::TextureLumpSpec;

constexpr int Size = 64;
constexpr int PoolSize = 8;
constexpr int PanelIndex = 6;
constexpr int FlickerIndex = 3;

// Ramps of the sample palettes (see SampleCanvas.h).
constexpr int Grey = 0, Red = 1, Orange = 2, Green = 5, Blue = 10, Purple = 12;

TextureImage ToImage(const Canvas& c)
{
    return TextureImage{uint32_t(c.width), uint32_t(c.height), c.pixels};
}

// A fixed pseudo-random shade offset per pixel, so surfaces are not flat.
int Grain(int x, int y, int seed)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return int((h >> 16) % 3) - 1;
}

Canvas Bricks()
{
    Canvas c(Size, Size, Colour(Grey, 6));
    for (int row = 0; row < 8; ++row)
        for (int col = -1; col < 4; ++col)
        {
            const int x0 = col * 16 + (row % 2) * 8;
            for (int y = row * 8 + 1; y < row * 8 + 8; ++y)
                for (int x = x0 + 1; x < x0 + 16; ++x)
                    c.set(x, y, Colour(Red, 7 + Grain(x, y, 1) + (y == row * 8 + 1 ? 3 : 0)));
        }
    return c;
}

Canvas StoneBlocks()
{
    Canvas c(Size, Size, Colour(Grey, 3));
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 2; ++bx)
            for (int y = by * 32 + 1; y < by * 32 + 31; ++y)
                for (int x = bx * 32 + 1; x < bx * 32 + 31; ++x)
                {
                    const bool edge = x == bx * 32 + 1 || y == by * 32 + 1;
                    c.set(x, y, Colour(Grey, (edge ? 12 : 8) + Grain(x, y, 2)));
                }
    return c;
}

Canvas MetalPanel()
{
    Canvas c(Size, Size, Colour(Blue, 6));
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            c.set(x, y, Colour(Blue, 6 + (y % 16 == 0 ? 4 : 0) + (x % 32 == 0 ? -3 : 0)));
    for (int y = 4; y < Size; y += 16)
        for (int x = 4; x < Size; x += 16)
            c.rect(x, y, 2, 2, Colour(Grey, 14));
    return c;
}

Canvas Planks()
{
    Canvas c(Size, Size);
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            c.set(x, y, Colour(Orange, x % 16 == 0 ? 2 : 6 + Grain(x / 2, y / 6, 4)));
    return c;
}

Canvas Checker()
{
    Canvas c(Size, Size);
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            c.set(x, y, ((x / 16) + (y / 16)) % 2 ? Colour(Grey, 13) : Colour(Grey, 2));
    return c;
}

Canvas Moss()
{
    Canvas c(Size, Size);
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            c.set(x, y, Colour(Green, 6 + 2 * Grain(x, y, 6) + Grain(x / 4, y / 4, 7)));
    return c;
}

Canvas Diamonds()
{
    Canvas c(Size, Size);
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
        {
            const int dx = std::abs(x % 16 - 8), dy = std::abs(y % 16 - 8);
            c.set(x, y, Colour(Purple, dx + dy < 7 ? 12 - (dx + dy) : 3));
        }
    return c;
}

Canvas Grating()
{
    Canvas c(Size, Size, Colour(Grey, 1));
    for (int i = 0; i < Size; i += 8)
    {
        c.rect(i, 0, 3, Size, Colour(Grey, 9));
        c.rect(0, i, Size, 3, Colour(Grey, 10));
    }
    return c;
}

Canvas Pool(int pattern)
{
    switch (pattern % PoolSize)
    {
    case 0: return Bricks();
    case 1: return StoneBlocks();
    case 2: return MetalPanel();
    case 3: return Planks();
    case 4: return Checker();
    case 5: return Moss();
    case 6: return Diamonds();
    default: return Grating();
    }
}

Canvas Door()
{
    Canvas c(Size, 2 * Size, Colour(Grey, 5));
    for (int y = 0; y < 2 * Size; ++y)
        for (int x = 0; x < Size; ++x)
            if (x >= 4 && x < Size - 4 && y >= 4)
                c.set(x, y, Colour(Orange, (y / 12) % 2 ? 9 : 7));
    c.rect(Size - 14, Size, 6, 6, Colour(Grey, 15));  // the handle
    c.text(Size / 2 - Canvas::textWidth("DOOR", 2) / 2, 12, "DOOR", Colour(Grey, 1), 2);
    return c;
}

Canvas Sign(int map)
{
    Canvas c(2 * Size, Size, Colour(Green, 3));
    c.rect(2, 2, 2 * Size - 4, Size - 4, Colour(Green, 5));
    const std::string text = "MAP " + std::to_string(map);
    c.text(Size - Canvas::textWidth(text, 3) / 2, Size / 2 - 7, text, Colour(Grey, 15), 3);
    return c;
}

// A dark panel with a row of lights; in each step a different light is on.
Canvas Panel(int lit, int ramp)
{
    Canvas c(Size, Size, Colour(Grey, 2));
    c.rect(4, 4, Size - 8, 24, Colour(ramp, 3));
    for (int i = 0; i < 4; ++i)
        c.rect(8 + 13 * i, 40, 8, 8, i == lit ? Colour(ramp, 15) : Colour(ramp, 5));
    return c;
}

Canvas Brighter(Canvas c)
{
    for (uint8_t& p : c.pixels)
        p = Colour(p / 16, p % 16 + 3);
    return c;
}

// Texture `index` of map `map` of the large archive; the shared ones do not depend on
// the map.
TextureImage LargeTexture(int map, int index)
{
    const bool shared = index % 10 == 9;
    const int key = shared ? 0 : map;
    const int width = Size * (1 + (index + key) % 4);
    const int height = Size * (1 + (index / 4 + 2 * key) % 4);
    const Canvas tile = Pool(index + key);
    const int shift = (index * 7 + key * 3) % 15;
    Canvas c(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint8_t p = tile.at(x % Size, y % Size);
            const int ramp = p / 16 == 0 ? 0 : 1 + (p / 16 - 1 + shift) % 15;
            c.set(x, y, Colour(ramp, p % 16));
        }
    const std::string second = "T" + std::to_string(index);
    c.rect(2, 2, Canvas::textWidth(second, 2) + 4, 26, Colour(Grey, 1));
    c.text(4, 4, shared ? "ALL" : "M" + std::to_string(map), Colour(Grey, 15), 2);
    c.text(4, 16, second, Colour(Grey, 15), 2);
    return ToImage(c);
}

TextureLumpSpec LargeMapTextures(int map, const Scale& scale)
{
    constexpr int AnimationPitch = 25;
    constexpr int FirstAnimated = 6;
    TextureLumpSpec spec;
    const int count = scale.times(150);
    for (int i = 0; i < count; ++i)
        spec.textures.push_back(LargeTexture(map, i));
    for (int base = FirstAnimated; base < count; base += AnimationPitch)
    {
        AnimationSpec animation;
        animation.baseIndex = uint32_t(base);
        for (int step = 0; step < 4; ++step)
        {
            TextureImage frame = spec.textures[size_t(base)];
            for (uint8_t& p : frame.pixels)
                p = Colour(p / 16, p % 16 + 3 * step);
            animation.frames.push_back(std::move(frame));
        }
        animation.delays = {8, 8, 8, 16};
        spec.animations.push_back(std::move(animation));
    }
    return spec;
}

TextureLumpSpec MapTextures(int map)
{
    TextureLumpSpec spec;
    for (int i = 0; i < 4; ++i)
        spec.textures.push_back(ToImage(Pool(map + 2 * i)));
    spec.textures.push_back(ToImage(Door()));
    spec.textures.push_back(ToImage(Sign(map)));
    const int ramp = map % 2 ? Red : Blue;
    spec.textures.push_back(ToImage(Panel(0, ramp)));
    if (map % 5 == 0)
        spec.textures.push_back(spec.textures[0]);

    AnimationSpec blink;
    blink.baseIndex = PanelIndex;
    for (int step = 0; step < 4; ++step)
        blink.frames.push_back(ToImage(Panel(step, ramp)));
    blink.delays = {8, 8, 8, 16};
    spec.animations.push_back(blink);

    if (map % 3 == 0)
    {
        AnimationSpec flicker;
        flicker.baseIndex = FlickerIndex;
        flicker.frames = {spec.textures[FlickerIndex], ToImage(Brighter(Pool(map + 2 * FlickerIndex)))};
        flicker.delays = {20, 4};
        spec.animations.push_back(flicker);
    }
    return spec;
}
}

void AddMapTextures(KegBuilder& keg, const ContentTables& tables, const Scale& scale)
{
    int map = 0;
    for (const ResourceInfo& row : tables.resources)
    {
        if (row.kind != ResourceKind::Map)
            continue;
        ++map;
        keg.add(row.kegnum, 1,
                kegtest::BuildTextureLump(scale.large() ? LargeMapTextures(map, scale) : MapTextures(map)),
                map % 2 ? KegBuilder::Storage::Lzss : KegBuilder::Storage::Raw);
    }
}
}
