#pragma once
// PNG files that no encoder writes, for the tests: chunks with their CRC, and a file of
// a header of any size, depth, colour type and interlace followed by image data of the
// test's own choosing (none at all, or bytes that cannot give the image).

#include <cstdint>
#include <string>

namespace pngkit
{
inline const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

// The CRC-32 that closes each chunk, over its type and data.
inline uint32_t Crc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void PutBe32(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

inline std::string Chunk(const std::string& type, const std::string& data)
{
    std::string chunk;
    PutBe32(chunk, static_cast<uint32_t>(data.size()));
    chunk += type + data;
    PutBe32(chunk, Crc32(type + data));
    return chunk;
}

struct PngHeader
{
    uint32_t m_dwWidth = 0;
    uint32_t m_dwHeight = 0;
    uint8_t m_byBitDepth = 8;
    uint8_t m_byColourType = 6;  // 0 grey, 2 RGB, 3 indexed, 4 grey and alpha, 6 RGBA
    uint8_t m_byInterlace = 0;   // 1: Adam7
};

// The signature, IHDR, one IDAT chunk holding imageData (none when it is empty) and IEND.
inline std::string BuildPng(const PngHeader& header, const std::string& imageData = "")
{
    std::string ihdr;
    PutBe32(ihdr, header.m_dwWidth);
    PutBe32(ihdr, header.m_dwHeight);
    ihdr += static_cast<char>(header.m_byBitDepth);
    ihdr += static_cast<char>(header.m_byColourType);
    ihdr += std::string(2, '\0');  // compression and filter method
    ihdr += static_cast<char>(header.m_byInterlace);
    std::string file = kSignature + Chunk("IHDR", ihdr);
    if (!imageData.empty())
        file += Chunk("IDAT", imageData);
    return file + Chunk("IEND", "");
}
}  // namespace pngkit
