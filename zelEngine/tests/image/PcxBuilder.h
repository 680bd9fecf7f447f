#pragma once
// PCX files as the tests need them: any header values, the run-length bytes as given and
// an optional 256-colour palette with or without its marker.

#include <cstdint>
#include <string>
#include <vector>

namespace pcxkit
{
struct PcxSpec
{
    uint8_t m_byVersion = 5;
    uint8_t m_byBitsPerPixel = 8;
    uint16_t m_wMinX = 0;
    uint16_t m_wMinY = 0;
    uint16_t m_wMaxX = 0;
    uint16_t m_wMaxY = 0;
    uint8_t m_byPlanes = 1;
    uint16_t m_wBytesPerLine = 0;
    std::string m_data;             // run-length bytes
    std::string m_palette;          // 768 bytes appended after the marker byte when set
    uint8_t m_byPaletteMarker = 12;
};

inline std::string BuildPcx(const PcxSpec& spec)
{
    std::string out(128, '\0');
    const auto u16 = [&](size_t offset, uint32_t v) {
        out[offset] = static_cast<char>(v & 0xFF);
        out[offset + 1] = static_cast<char>((v >> 8) & 0xFF);
    };
    out[0] = 10;
    out[1] = static_cast<char>(spec.m_byVersion);
    out[2] = 1;
    out[3] = static_cast<char>(spec.m_byBitsPerPixel);
    u16(4, spec.m_wMinX);
    u16(6, spec.m_wMinY);
    u16(8, spec.m_wMaxX);
    u16(10, spec.m_wMaxY);
    out[65] = static_cast<char>(spec.m_byPlanes);
    u16(66, spec.m_wBytesPerLine);
    out += spec.m_data;
    if (!spec.m_palette.empty())
        out += static_cast<char>(spec.m_byPaletteMarker) + spec.m_palette;
    return out;
}

// Every byte as a run of one (0xC1, value): simple, and unlike the writer's choices.
inline std::string RunsOfOne(const std::vector<uint8_t>& bytes)
{
    std::string out;
    for (uint8_t b : bytes) {
        out += static_cast<char>(0xC1);
        out += static_cast<char>(b);
    }
    return out;
}
}
