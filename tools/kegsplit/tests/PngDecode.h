// Reads back the PNGs kegsplit writes with libspng, a decoder independent of the
// libpng that wrote them, and lists the chunks of a file by walking its bytes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kegtest
{
struct DecodedPng
{
    bool ok = false;
    std::string error;          // libspng's message when !ok
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitDepth = 0;
    uint8_t colourType = 0;
    uint8_t interlace = 0;
    std::vector<std::array<uint8_t, 3>> palette;   // PLTE entries, empty without one
    std::vector<uint8_t> transparency;             // tRNS alpha values, empty without one
    std::vector<uint8_t> rgba;                     // decoded with tRNS applied
    std::vector<uint8_t> indices;                  // palette images only: raw indices

    std::array<uint8_t, 4> pixel(uint32_t x, uint32_t y) const;
    uint8_t index(uint32_t x, uint32_t y) const { return indices.at(size_t(y) * width + x); }
};

DecodedPng DecodePng(const std::filesystem::path& path);

// A palette whose 256 colours all differ, so a decoded colour names its index.
std::vector<uint8_t> DistinctPalette();

// Palette entry `index` as an opaque RGBA pixel.
std::array<uint8_t, 4> Opaque(const std::vector<uint8_t>& palette, uint8_t index);

// The chunk types of a PNG file in order ("IHDR", "PLTE", ...); empty when the file
// does not start with the PNG signature.
std::vector<std::string> PngChunks(const std::filesystem::path& path);
}
