#include "SHA1Hash.h"

#include <cstring>

namespace DV
{
namespace
{
constexpr uint32_t RoundConstants[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};

uint32_t Rotate(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }
}

SHA1Hash::SHA1Hash()
{
    std::memcpy(m_h, InitialValues, sizeof(m_h));
}

// A reset forgets the message as well as the chaining values; keeping the old
// length or a half-filled block would give every later digest a wrong padding.
void SHA1Hash::Reset()
{
    std::memcpy(m_h, InitialValues, sizeof(m_h));
    m_lengthBits = 0;
    std::memset(m_block, 0, sizeof(m_block));
    m_blockPosition = 0;
    m_corrupted = false;
}

void SHA1Hash::Update(const uint8_t* bytes, size_t count)
{
    if (count == 0 || m_corrupted)
        return;
    for (size_t i = 0; i < count; ++i)
    {
        m_block[m_blockPosition++] = bytes[i];
        m_lengthBits += 8;
        if (m_lengthBits == 0)
        {
            m_corrupted = true;
            return;
        }
        if (m_blockPosition == BlockSize)
            Compress();
    }
}

void SHA1Hash::Final()
{
    // A block filled to the end by a corrupted message has not been compressed yet.
    if (m_blockPosition == BlockSize)
        Compress();
    m_block[m_blockPosition++] = 0x80;
    if (m_blockPosition > LengthPosition)
    {
        std::memset(m_block + m_blockPosition, 0, BlockSize - m_blockPosition);
        Compress();
        std::memset(m_block, 0, LowLengthPosition);
    }
    else
    {
        std::memset(m_block + m_blockPosition, 0, LowLengthPosition - m_blockPosition);
    }
    m_block[60] = uint8_t(m_lengthBits >> 24);
    m_block[61] = uint8_t(m_lengthBits >> 16);
    m_block[62] = uint8_t(m_lengthBits >> 8);
    m_block[63] = uint8_t(m_lengthBits);
    Compress();
}

// The 80 rounds, written so that the compiler unrolls them: the message schedule lives
// in a ring of 16 words, and the five working variables are renamed by index from
// round to round instead of being moved, so that once unrolled they stay in registers.
// This runs several times faster than a rolled loop; the texture code hashes every
// texture it draws.
void SHA1Hash::Compress()
{
    uint32_t w[16];
    for (int t = 0; t < 16; ++t)
    {
        w[t] = uint32_t(m_block[4 * t]) << 24 | uint32_t(m_block[4 * t + 1]) << 16 |
               uint32_t(m_block[4 * t + 2]) << 8 | uint32_t(m_block[4 * t + 3]);
    }

    uint32_t v[5] = {m_h[0], m_h[1], m_h[2], m_h[3], m_h[4]};
#pragma GCC unroll 80
    for (int t = 0; t < 80; ++t)
    {
        // In round t the variables a to e are v[-t], v[1-t], ... v[4-t] (modulo 5).
        const int shift = t % 5;
        const uint32_t a = v[(5 - shift) % 5];
        uint32_t& b = v[(6 - shift) % 5];
        const uint32_t c = v[(7 - shift) % 5];
        const uint32_t d = v[(8 - shift) % 5];
        uint32_t& e = v[(9 - shift) % 5];
        if (t >= 16)
            w[t & 15] = Rotate(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
        uint32_t f;
        if (t < 20)
            f = d ^ (b & (c ^ d));  // (b & c) | (~b & d)
        else if (t < 40 || t >= 60)
            f = b ^ c ^ d;
        else
            f = (b & c) | (d & (b | c));  // (b & c) | (b & d) | (c & d)
        e += Rotate(a, 5) + f + w[t & 15] + RoundConstants[t / 20];
        b = Rotate(b, 30);
    }
    for (int i = 0; i < 5; ++i)
        m_h[i] += v[i];
    m_blockPosition = 0;
}

qstring SHA1Hash::DigestText() const
{
    static const char Digits[] = "0123456789abcdef";
    char text[41];
    for (int word = 0; word < 5; ++word)
    {
        for (int nibble = 0; nibble < 8; ++nibble)
            text[word * 8 + nibble] = Digits[(m_h[word] >> (28 - 4 * nibble)) & 0xF];
    }
    text[40] = '\0';
    return qstring(text);
}
}
