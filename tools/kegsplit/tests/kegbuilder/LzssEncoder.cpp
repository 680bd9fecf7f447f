/*
 * Encodes data as groups of up to eight items, each group led by a flag byte in which a set bit
 * marks a literal byte and a clear bit a two-byte back-reference. Candidate matches come from hash
 * chains: head holds the latest position for each hash, and previous links each position to the
 * earlier one with the same hash. Positions are inserted only as they are consumed, so every
 * candidate lies behind pos.
 */
#include <vector>

#include "KegBuilder.h"

namespace kegtest
{
// Greedy LZSS with hash chains over three-byte prefixes, so that large test archives
// pack in linear time. Matches may overlap the bytes being produced.
Bytes LzssEncode(const Bytes& data)
{
    constexpr size_t MinMatch = 3;
    constexpr size_t MaxMatch = 18;
    constexpr size_t Window = 4096;
    constexpr size_t HashSize = 1 << 14;
    constexpr int MaxCandidates = 64;
    constexpr size_t None = size_t(-1);

    auto hashAt = [&](size_t p) {
        return (size_t(data[p]) << 6 ^ size_t(data[p + 1]) << 3 ^ size_t(data[p + 2]) * 2654435761u) & (HashSize - 1);
    };
    std::vector<size_t> head(HashSize, None);
    std::vector<size_t> previous(data.size(), None);
    // The last two positions are never inserted because they have no three bytes to hash.
    auto insert = [&](size_t p) {
        if (p + MinMatch > data.size())
            return;
        const size_t h = hashAt(p);
        previous[p] = head[h];
        head[h] = p;
    };

    Bytes out;
    size_t flagPos = 0;
    int itemsInGroup = 8;
    size_t pos = 0;
    while (pos < data.size())
    {
        // Starting itemsInGroup at 8 makes the first pass reserve a flag byte, while empty input
        // produces empty output.
        if (itemsInGroup == 8)
        {
            flagPos = out.size();
            out.push_back(0);
            itemsInGroup = 0;
        }
        size_t bestLength = 0, bestDistance = 0;
        if (pos + MinMatch <= data.size())
        {
            size_t candidate = head[hashAt(pos)];
            // The walk stops at the first candidate more than 4096 bytes back, or after 64 tries,
            // and keeps the earliest-found longest match.
            for (int tries = 0; candidate != None && pos - candidate <= Window && tries < MaxCandidates; ++tries)
            {
                size_t length = 0;
                // The compare may run past pos into the bytes being matched, which gives
                // overlapping matches such as long runs of one byte.
                while (length < MaxMatch && pos + length < data.size() && data[pos + length] == data[candidate + length])
                    ++length;
                if (length > bestLength)
                {
                    bestLength = length;
                    bestDistance = pos - candidate;
                    if (length == MaxMatch)
                        break;
                }
                candidate = previous[candidate];
            }
        }
        if (bestLength >= MinMatch)
        {
            // Length minus 3 goes in the top four bits and 4096 minus the distance in the low
            // twelve, low byte first. Example: length 5 at distance 10 gives 0x2FF6, written F6
            // 2F.
            const unsigned code = unsigned(bestLength - MinMatch) << 12 | (unsigned(Window - bestDistance) & 0x0FFF);
            out.push_back(uint8_t(code));
            out.push_back(uint8_t(code >> 8));
            for (size_t i = 0; i < bestLength; ++i)
                insert(pos + i);
            pos += bestLength;
        }
        else
        {
            // A literal sets its own bit in the group's flag byte.
            out[flagPos] |= uint8_t(1u << itemsInGroup);
            insert(pos);
            out.push_back(data[pos++]);
        }
        ++itemsInGroup;
    }
    return out;
}
}
