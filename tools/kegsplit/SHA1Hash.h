// SHA-1 (FIPS 180): the digest that identifies identical texture images across maps.
// Nothing uses it for security. The message length is kept in one 32-bit word of
// bits, so messages of 2^29 bytes or more mark the hasher corrupted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qstring.h"

namespace DV
{
class SHA1Hash
{
public:
    static constexpr int BlockSize = 64;
    static constexpr int LengthPosition = 56;   // where the bit count's 64-bit field starts
    static constexpr int LowLengthPosition = 60; // the 32-bit bit count this hasher keeps
    static constexpr uint32_t InitialValues[5] = {
        0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0,
    };

    SHA1Hash();
    virtual ~SHA1Hash() = default;
    SHA1Hash(const SHA1Hash&) = default;
    SHA1Hash& operator=(const SHA1Hash&) = default;

    // Starts a new message.
    virtual void Reset();
    // Appends `count` bytes to the message, one byte at a time.
    virtual void Update(const uint8_t* bytes, size_t count);
    // Pads the message; the digest is then in digest().
    virtual void Final();
    // The digest size in 32-bit words.
    virtual int DigestWords() const { return 5; }

    const uint32_t* digest() const { return m_h; }
    bool corrupted() const { return m_corrupted; }

    // The five digest words as 40 lowercase hexadecimal digits.
    qstring DigestText() const;

private:
    void Compress();

    uint32_t m_h[5];
    uint32_t m_lengthBits = 0;
    uint8_t m_block[BlockSize] = {};
    int32_t m_blockPosition = 0;
    bool m_corrupted = false;
};
}
