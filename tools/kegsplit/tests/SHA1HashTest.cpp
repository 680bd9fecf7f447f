#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "SHA1Hash.h"
#include "TestUtil.h"

namespace
{
std::string DigestOf(const std::vector<uint8_t>& message)
{
    DV::SHA1Hash hasher;
    hasher.Update(message.data(), message.size());
    hasher.Final();
    return hasher.DigestText().c_str();
}

std::vector<uint8_t> Text(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(SHA1Hash, MatchesTheStandardTestMessages)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> message;
        const char* digest;
    };
    const Case cases[] = {
        {"empty", {}, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", Text("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"448 bits", Text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"896 bits",
         Text("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
              "nopqrstu"),
         "a49b2446a02c645bf419f995b67091253a04a259"},
        {"a million a", std::vector<uint8_t>(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DigestOf(c.message), c.digest);
    }
}

// Lengths around the padding boundaries (55 fits the length into the last block, 56
// needs one more) and around whole blocks, checked against the system's sha1sum.
TEST(SHA1Hash, AgreesWithSha1sumAcrossPaddingBoundaries)
{
    kegtest::ScratchDir scratch;
    std::mt19937 random(1805);
    for (size_t length : {1u, 54u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 4097u})
    {
        SCOPED_TRACE(length);
        std::vector<uint8_t> message(length);
        for (uint8_t& b : message)
            b = uint8_t(random());
        kegtest::WriteFile("message.bin", message);
        const kegtest::RunResult run = kegtest::RunProgram("sha1sum message.bin");
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_EQ(DigestOf(message), run.output.substr(0, 40));
    }
}

TEST(SHA1Hash, PiecewiseUpdatesEqualOneUpdate)
{
    std::vector<uint8_t> message(300);
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = uint8_t(i * 7 + 3);
    DV::SHA1Hash hasher;
    for (size_t start = 0, piece = 1; start < message.size(); start += piece, piece = piece * 2 + 1)
        hasher.Update(message.data() + start, std::min(piece, message.size() - start));
    hasher.Final();
    EXPECT_EQ(std::string(hasher.DigestText().c_str()), DigestOf(message));
}

// Reset starts a new message: nothing of the bytes fed before may leak into it.
TEST(SHA1Hash, ResetForgetsTheEarlierMessage)
{
    DV::SHA1Hash hasher;
    const std::vector<uint8_t> earlier(70, 'x');
    hasher.Update(earlier.data(), earlier.size());
    hasher.Reset();
    const std::vector<uint8_t> abc = Text("abc");
    hasher.Update(abc.data(), abc.size());
    hasher.Final();
    EXPECT_STREQ(hasher.DigestText().c_str(), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// At 2^29 bytes the 32-bit bit count wraps: the hasher marks itself corrupted, ignores
// further input, and Final still pads within its block (the wrap happens on the last
// byte of a full block, which Final must compress before it pads).
TEST(SHA1Hash, WrappedBitCountMarksTheHasherCorrupted)
{
    const std::vector<uint8_t> chunk(1u << 20, 0);
    DV::SHA1Hash wrapped;
    for (int i = 0; i < 512; ++i)
        wrapped.Update(chunk.data(), chunk.size());
    EXPECT_TRUE(wrapped.corrupted());
    DV::SHA1Hash wrappedMore = wrapped;
    wrappedMore.Update(chunk.data(), 100);
    wrapped.Final();
    wrappedMore.Final();
    EXPECT_STREQ(wrapped.DigestText().c_str(), wrappedMore.DigestText().c_str());
}
}
