// How much one resource may make. Every decoder checks the images (or lists) it is
// about to allocate against what its resource can describe: a resource of n bytes may
// yield at most max(FloorBytes, BytesPerResourceByte x n) bytes of decoded data,
// whatever its tables claim. Legitimate content stays far below that (an image is at
// most a few bytes per stored byte, and shared data is reused a few times at most);
// tables that name the same data over and over, or sizes that no data follows, are
// refused before they cost memory or time out of proportion to the resource.
#pragma once

#include <algorithm>
#include <cstdint>

class DecodeBudget
{
public:
    static constexpr uint64_t FloorBytes = uint64_t(16) << 20;
    static constexpr uint64_t BytesPerResourceByte = 8;

    explicit DecodeBudget(uint64_t resourceSize)
        : m_resourceSize(resourceSize), m_left(std::max(FloorBytes, BytesPerResourceByte * resourceSize))
    {
    }

    // Takes `bytes` from what is left; false, taking nothing, when they do not fit.
    bool Take(uint64_t bytes)
    {
        if (bytes > m_left)
            return false;
        m_left -= bytes;
        return true;
    }

    uint64_t resourceSize() const { return m_resourceSize; }
    uint64_t left() const { return m_left; }

private:
    uint64_t m_resourceSize;
    uint64_t m_left;
};
