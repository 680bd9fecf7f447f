#pragma once
// TGA files as the tests need them: any header values, an image ID, a colour map and the
// pixel data as given (already run-length encoded for the run-length types).

#include <cstdint>
#include <string>

namespace tgakit
{
struct TgaSpec
{
    uint8_t m_byIdLength = 0;      // the ID is that many 'I' bytes
    uint8_t m_byColourMapType = 0;
    uint8_t m_byImageType = 2;
    uint16_t m_wFirstEntry = 0;
    uint16_t m_wMapLength = 0;
    uint8_t m_byEntrySize = 0;
    uint16_t m_wWidth = 0;
    uint16_t m_wHeight = 0;
    uint8_t m_byDepth = 24;
    uint8_t m_byDescriptor = 0;
    std::string m_map;             // the colour map's bytes
    std::string m_data;            // the stored pixels
};

inline std::string BuildTga(const TgaSpec& spec)
{
    std::string out;
    const auto u8 = [&](uint32_t v) { out += static_cast<char>(v & 0xFF); };
    const auto u16 = [&](uint32_t v) { u8(v); u8(v >> 8); };
    u8(spec.m_byIdLength);
    u8(spec.m_byColourMapType);
    u8(spec.m_byImageType);
    u16(spec.m_wFirstEntry);
    u16(spec.m_wMapLength);
    u8(spec.m_byEntrySize);
    u16(0);
    u16(0);
    u16(spec.m_wWidth);
    u16(spec.m_wHeight);
    u8(spec.m_byDepth);
    u8(spec.m_byDescriptor);
    out += std::string(spec.m_byIdLength, 'I');
    return out + spec.m_map + spec.m_data;
}
}
