#pragma once
// Bounds-checked little-endian reads from a file held in memory, shared by the image
// format policies. Every read states its offset; a read that does not lie wholly inside
// the buffer gives 0 and marks the reader as overrun, so a format can read its fields one
// per line and test Overrun() once, or test Has() before it reads.

#include <cstdint>

class zelByteReader
{
public:
    zelByteReader(const uint8_t* pData, uint64_t qwSize) noexcept : m_pData(pData), m_qwSize(pData ? qwSize : 0) {}

    uint64_t Size() const noexcept { return m_qwSize; }
    bool Overrun() const noexcept { return m_bOverrun; }

    // True when qwCount bytes from qwOffset lie inside the buffer.
    bool Has(uint64_t qwOffset, uint64_t qwCount) const noexcept
    {
        return qwOffset <= m_qwSize && qwCount <= m_qwSize - qwOffset;
    }
    // The bytes from qwOffset when qwCount of them lie inside the buffer, else null.
    const uint8_t* Bytes(uint64_t qwOffset, uint64_t qwCount) noexcept
    {
        if (!Check(qwOffset, qwCount))
            return nullptr;
        return m_pData + qwOffset;
    }

    uint8_t U8(uint64_t qwOffset) noexcept { return Check(qwOffset, 1) ? m_pData[qwOffset] : 0; }
    uint16_t U16(uint64_t qwOffset) noexcept
    {
        if (!Check(qwOffset, 2))
            return 0;
        const uint8_t* p = m_pData + qwOffset;
        return static_cast<uint16_t>(p[0] | (p[1] << 8));
    }
    uint32_t U32(uint64_t qwOffset) noexcept
    {
        if (!Check(qwOffset, 4))
            return 0;
        const uint8_t* p = m_pData + qwOffset;
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
               (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
    int32_t I32(uint64_t qwOffset) noexcept { return static_cast<int32_t>(U32(qwOffset)); }
    int16_t I16(uint64_t qwOffset) noexcept { return static_cast<int16_t>(U16(qwOffset)); }

private:
    bool Check(uint64_t qwOffset, uint64_t qwCount) noexcept
    {
        if (Has(qwOffset, qwCount))
            return true;
        m_bOverrun = true;
        return false;
    }

    const uint8_t* m_pData;
    uint64_t m_qwSize;
    bool m_bOverrun = false;
};
