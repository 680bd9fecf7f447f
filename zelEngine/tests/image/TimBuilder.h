#pragma once
// TIM files for the tests (no tool at hand writes them): pictures of any mode with or
// without a CLUT block, back to back, and bytes after the last one.

#include <cstdint>
#include <string>
#include <vector>

namespace timkit
{
struct TimPicture
{
    uint8_t m_byFlags = 2;               // first flag byte: mode in bits 0-2, 0x08 CLUT present
    uint16_t m_wClutWidth = 0;           // colours a CLUT row
    uint16_t m_wClutHeight = 0;          // CLUT rows
    std::vector<uint16_t> m_clut;        // row by row
    uint16_t m_wWords = 0;               // W, in 16-bit words
    uint16_t m_wRows = 0;                // H
    std::vector<uint16_t> m_words;       // row by row
};

// A picture of the given flags and size; its CLUT and words are the caller's to add.
inline TimPicture Picture(uint8_t byFlags, uint16_t wWords, uint16_t wRows)
{
    TimPicture picture;
    picture.m_byFlags = byFlags;
    picture.m_wWords = wWords;
    picture.m_wRows = wRows;
    return picture;
}

inline void PutU16(std::string& out, uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
inline void PutU32(std::string& out, uint32_t value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

inline std::string BuildTim(const std::vector<TimPicture>& pictures, const std::string& trailing = "")
{
    std::string out;
    for (const TimPicture& picture : pictures) {
        PutU32(out, 0x10);
        PutU32(out, picture.m_byFlags);
        if (picture.m_byFlags & 0x08) {
            PutU32(out, 12 + 2 * static_cast<uint32_t>(picture.m_clut.size()));
            PutU16(out, 0);
            PutU16(out, 480);
            PutU16(out, picture.m_wClutWidth);
            PutU16(out, picture.m_wClutHeight);
            for (uint16_t colour : picture.m_clut)
                PutU16(out, colour);
        }
        PutU32(out, 12 + 2 * static_cast<uint32_t>(picture.m_words.size()));
        PutU16(out, 320);
        PutU16(out, 0);
        PutU16(out, picture.m_wWords);
        PutU16(out, picture.m_wRows);
        for (uint16_t word : picture.m_words)
            PutU16(out, word);
    }
    return out + trailing;
}

// A 16-bit colour from 5-bit channels; bTransparent sets bit 15.
constexpr uint16_t Colour15(uint32_t r, uint32_t g, uint32_t b, bool bTransparent = false)
{
    return static_cast<uint16_t>((r & 31) | ((g & 31) << 5) | ((b & 31) << 10) | (bTransparent ? 0x8000 : 0));
}
}
