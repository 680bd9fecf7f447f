// Reads the multi-byte fields of a resource in the byte order chosen for it: the
// content of maps, textures, sprites and shapes follows -little, fonts are always
// little-endian. Every read names its position from the start of the data; callers
// check with has() first, a read outside the data is a programming error.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

class ContentReader
{
public:
    ContentReader(const uint8_t* data, size_t size, bool littleEndian)
        : m_data(data), m_size(size), m_little(littleEndian)
    {
    }

    size_t size() const { return m_size; }
    const uint8_t* data() const { return m_data; }

    // True when `count` bytes from `position` lie inside the data (no overflow for
    // positions far past the end).
    bool has(uint64_t position, uint64_t count) const
    {
        return position <= m_size && count <= m_size - position;
    }

    uint8_t u8(size_t position) const
    {
        assert(has(position, 1));
        return m_data[position];
    }

    uint16_t u16(size_t position) const
    {
        assert(has(position, 2));
        const uint8_t* p = m_data + position;
        return m_little ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]);
    }

    int16_t i16(size_t position) const { return int16_t(u16(position)); }

    uint32_t u32(size_t position) const
    {
        assert(has(position, 4));
        const uint8_t* p = m_data + position;
        return m_little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                        : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    bool m_little;
};
