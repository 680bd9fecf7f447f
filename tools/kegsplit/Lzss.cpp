#include "Lzss.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr unsigned FlagSentinel = 0x100;
constexpr unsigned MinMatch = 3;
constexpr unsigned WindowSize = 4096;
}

uint64_t LzssMaxOutput(uint64_t inputLength)
{
    // The densest stream is all matches: two input bytes give at most 18 output bytes.
    return inputLength * 9;
}

bool LzssDecode(uint8_t* output, const uint8_t* input, size_t outputSize, size_t inputLength)
{
    if (outputSize == 0)
        return true;
    if (inputLength == 0)
    {
        std::memset(output, 0, outputSize);
        return true;
    }

    size_t in = 0;
    size_t out = 0;
    unsigned flags = input[in++] | FlagSentinel;

    for (;;)
    {
        if (flags & 1)
        {
            if (in >= inputLength)
                break;
            output[out++] = input[in++];
        }
        else
        {
            if (in + 2 > inputLength)
                break;
            const unsigned code = input[in] | unsigned(input[in + 1]) << 8;
            in += 2;
            const size_t length = (code >> 12) + MinMatch;
            const size_t distance = WindowSize - (code & 0x0FFF);
            if (distance > out)
                return false;
            // The copy stops at the end of the output. A distance shorter than the
            // length repeats the bytes just written, so those are copied forward one
            // byte at a time.
            const size_t count = std::min(length, outputSize - out);
            uint8_t* to = output + out;
            const uint8_t* from = to - distance;
            if (distance >= count)
                std::memcpy(to, from, count);
            else
                for (size_t i = 0; i < count; ++i)
                    to[i] = from[i];
            out += count;
        }

        flags >>= 1;
        if (flags == 1)
        {
            if (in >= inputLength)
                break;
            flags = input[in++] | FlagSentinel;
        }
        if (out >= outputSize)
            break;
    }
    std::memset(output + out, 0, outputSize - out);
    return true;
}
