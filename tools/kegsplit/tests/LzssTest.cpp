#include <gtest/gtest.h>

#include <random>

#include "KegBuilder.h"
#include "Lzss.h"

using kegtest::Bytes;

namespace
{
// Decodes into a buffer of `size` bytes that holds other bytes beforehand, so the
// decoder must write every byte itself; `ok` receives the decoder's answer.
Bytes Decode(const Bytes& packed, size_t size, bool* ok = nullptr)
{
    Bytes out(size, 0xAA);
    const bool result = LzssDecode(out.data(), packed.data(), out.size(), packed.size());
    if (ok)
        *ok = result;
    return out;
}
}

TEST(Lzss, RoundTripsThroughTheTestEncoder)
{
    std::mt19937 random(7);
    std::vector<Bytes> inputs = {Bytes{42}, Bytes(5000, 0xAB)};
    Bytes text;
    for (int i = 0; i < 3000; ++i)
        text.push_back(uint8_t("the quick brown fox "[i % 20]));
    inputs.push_back(text);
    Bytes noise(10000);
    for (auto& b : noise)
        b = uint8_t(random() % 4);  // small alphabet: many short and long matches
    inputs.push_back(noise);
    Bytes far(9000);
    for (size_t i = 0; i < far.size(); ++i)
        far[i] = uint8_t(i < 4500 ? random() : far[i - 4096]);  // matches exactly 4096 back
    inputs.push_back(far);

    for (const Bytes& input : inputs)
    {
        SCOPED_TRACE(input.size());
        const Bytes packed = kegtest::LzssEncode(input);
        bool ok = false;
        EXPECT_EQ(Decode(packed, input.size(), &ok), input);
        EXPECT_TRUE(ok);
        EXPECT_LE(input.size(), LzssMaxOutput(packed.size()));
    }
}

TEST(Lzss, LiteralsAndShortMatches)
{
    struct Case
    {
        const char* name;
        Bytes packed;
        size_t size;
        Bytes expected;
    };
    const Case cases[] = {
        {"eight literals", {0xFF, 1, 2, 3, 4, 5, 6, 7, 8}, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        // literal 'A', then a match of 3 from one byte back (low 0xFF, high 0x0F)
        {"one byte back repeats", {0x01, 'A', 0xFF, 0x0F}, 4, {'A', 'A', 'A', 'A'}},
        // code 0xF000 | 0xFFE: length 18, distance 2
        {"overlapping copy", {0x03, 'a', 'b', 0xFE, 0xFF}, 20,
         {'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b'}},
        {"stops when the output is full", {0xFF, 1, 2, 3, 4, 5, 6, 7, 8}, 3, {1, 2, 3}},
        {"a match is cut at the end of the output", {0x01, 'z', 0xFF, 0xFF}, 5, {'z', 'z', 'z', 'z', 'z'}},
        // four literals, then a match of 3 from four bytes back, cut to 2
        {"a match from beyond its length is cut at the end", {0x0F, 'a', 'b', 'c', 'd', 0xFC, 0x0F}, 6,
         {'a', 'b', 'c', 'd', 'a', 'b'}},
        {"input ending early leaves zeros", {0xFF, 9, 8}, 5, {9, 8, 0, 0, 0}},
        {"a match missing its high byte leaves zeros", {0x01, 7, 0xFF}, 4, {7, 0, 0, 0}},
        {"a second flag byte", {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0x01, 9}, 9, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"empty input", {}, 3, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool ok = false;
        EXPECT_EQ(Decode(c.packed, c.size, &ok), c.expected);
        EXPECT_TRUE(ok);
    }
}

TEST(Lzss, RejectsAMatchBeforeTheFirstOutputByte)
{
    const Bytes cases[] = {
        {0x00, 0xFF, 0x0F},          // one byte back at position 0
        {0x01, 'a', 0xFE, 0x0F},     // two bytes back at position 1
        {0x01, 'a', 0x00, 0x00},     // 4096 bytes back at position 1
    };
    for (const Bytes& packed : cases)
    {
        bool ok = true;
        Decode(packed, 16, &ok);
        EXPECT_FALSE(ok);
    }
}
