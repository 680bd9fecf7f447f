// A small paletted drawing surface for the sample images, with the colour scheme of
// the sample palettes: index 16 x ramp + shade, ramp 0 grey and ramps 1 to 15 round
// the colour wheel, shade 0 darkest and 15 lightest.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "KegBuilder.h"
#include "ImageResources.h"

namespace sample
{
constexpr uint8_t Colour(int ramp, int shade)
{
    return uint8_t(16 * (ramp % 16) + (shade < 0 ? 0 : shade > 15 ? 15 : shade));
}

// The palette index the shape PNGs show transparent when -transp is not given.
constexpr uint8_t Transparent = 255;

// Rows of '#' and '.' for the digits and capital letters, three pixels wide (a few
// letters wider), five tall.
inline const std::vector<std::string>& Glyph(char c)
{
    static const std::vector<std::string> blank = {"...", "...", "...", "...", "..."};
    struct Entry
    {
        char c;
        std::vector<std::string> rows;
    };
    static const std::vector<Entry> glyphs = {
        {'0', {"###", "#.#", "#.#", "#.#", "###"}},   {'1', {".#", "##", ".#", ".#", ".#"}},
        {'2', {"###", "..#", "###", "#..", "###"}},   {'3', {"###", "..#", "###", "..#", "###"}},
        {'4', {"#.#", "#.#", "###", "..#", "..#"}},   {'5', {"###", "#..", "###", "..#", "###"}},
        {'6', {"###", "#..", "###", "#.#", "###"}},   {'7', {"###", "..#", "..#", "..#", "..#"}},
        {'8', {"###", "#.#", "###", "#.#", "###"}},   {'9', {"###", "#.#", "###", "..#", "###"}},
        {'A', {".#.", "#.#", "###", "#.#", "#.#"}},   {'B', {"##.", "#.#", "##.", "#.#", "##."}},
        {'C', {".##", "#..", "#..", "#..", ".##"}},   {'D', {"##.", "#.#", "#.#", "#.#", "##."}},
        {'E', {"###", "#..", "##.", "#..", "###"}},   {'F', {"###", "#..", "##.", "#..", "#.."}},
        {'G', {".##", "#..", "#.#", "#.#", ".##"}},   {'H', {"#.#", "#.#", "###", "#.#", "#.#"}},
        {'I', {"###", ".#.", ".#.", ".#.", "###"}},   {'J', {"..#", "..#", "..#", "#.#", ".#."}},
        {'K', {"#.#", "#.#", "##.", "#.#", "#.#"}},   {'L', {"#..", "#..", "#..", "#..", "###"}},
        {'M', {"#...#", "##.##", "#.#.#", "#...#", "#...#"}},
        {'N', {"#..#", "##.#", "#.##", "#..#", "#..#"}},
        {'O', {".#.", "#.#", "#.#", "#.#", ".#."}},   {'P', {"##.", "#.#", "##.", "#..", "#.."}},
        {'Q', {".#.", "#.#", "#.#", "##.", ".##"}},   {'R', {"##.", "#.#", "##.", "#.#", "#.#"}},
        {'S', {".##", "#..", ".#.", "..#", "##."}},   {'T', {"###", ".#.", ".#.", ".#.", ".#."}},
        {'U', {"#.#", "#.#", "#.#", "#.#", "###"}},   {'V', {"#.#", "#.#", "#.#", "#.#", ".#."}},
        {'W', {"#...#", "#...#", "#.#.#", "##.##", "#...#"}},
        {'X', {"#.#", "#.#", ".#.", "#.#", "#.#"}},   {'Y', {"#.#", "#.#", ".#.", ".#.", ".#."}},
        {'Z', {"###", "..#", ".#.", "#..", "###"}},   {'-', {"...", "...", "###", "...", "..."}},
        {':', {".", "#", ".", "#", "."}},             {'?', {"###", "..#", ".#.", "...", ".#."}},
    };
    for (const Entry& entry : glyphs)
        if (entry.c == c)
            return entry.rows;
    return blank;
}

struct Canvas
{
    int width;
    int height;
    kegtest::Bytes pixels;

    Canvas(int w, int h, uint8_t background = Transparent)
        : width(w), height(h), pixels(size_t(w) * h, background)
    {
    }

    void set(int x, int y, uint8_t colour)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[size_t(y) * width + x] = colour;
    }
    uint8_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }

    void rect(int x, int y, int w, int h, uint8_t colour)
    {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                set(i, j, colour);
    }

    // A filled ellipse, shaded from light at the upper left to dark at the lower right.
    void ball(double cx, double cy, double rx, double ry, int ramp, int lightest = 14)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const double dx = (x + 0.5 - cx) / rx;
                const double dy = (y + 0.5 - cy) / ry;
                if (dx * dx + dy * dy > 1.0)
                    continue;
                const double light = std::sqrt((dx + 0.5) * (dx + 0.5) + (dy + 0.5) * (dy + 0.5));
                set(x, y, Colour(ramp, lightest - int(light * 6.0)));
            }
    }

    // Text in the 3x5 glyphs, each pixel `scale` wide, glyphs one pixel apart.
    void text(int x, int y, const std::string& s, uint8_t colour, int scale = 1)
    {
        for (char c : s)
        {
            const auto& rows = Glyph(c);
            for (int r = 0; r < 5; ++r)
                for (int i = 0; i < int(rows[r].size()); ++i)
                    if (rows[r][i] == '#')
                        rect(x + i * scale, y + r * scale, scale, scale, colour);
            x += (int(rows[0].size()) + 1) * scale;
        }
    }

    static int textWidth(const std::string& s, int scale = 1)
    {
        int w = 0;
        for (char c : s)
            w += (int(Glyph(c)[0].size()) + 1) * scale;
        return w > 0 ? w - scale : 0;
    }

    // The drawing resized to w x h by taking the nearest pixel (the large archive's
    // images grow this way).
    Canvas stretched(int w, int h) const
    {
        Canvas out(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out.pixels[size_t(y) * w + x] = at(int(int64_t(x) * width / w), int(int64_t(y) * height / h));
        return out;
    }

    kegtest::ShapeSpec shape(bool withOffsets, int16_t x, int16_t y) const
    {
        return {withOffsets, x, y, uint16_t(width), uint16_t(height), pixels};
    }
};
}
