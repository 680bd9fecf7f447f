/*
 * Tests the KEG archive reader on archives written to test.keg. KegBuilder makes well-formed
 * archives, and HandMade writes raw index words to reach layouts the builder cannot. The index
 * these tests read is a 12-byte header (magic, group count, a second word). Each group then has a
 * 12-byte (type, first kegnum, count) header followed by count three-word entries (offset word,
 * length, unused word), and the data comes after the index. Open must refuse broken headers and
 * indexes, and Load and LoadPalette must report nothing for absent, malformed or unsupported
 * entries.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "KegArchive.h"
#include "KegBuilder.h"
#include "TestUtil.h"

using kegtest::Bytes;
using kegtest::ByteWriter;
using kegtest::KegBuilder;

namespace
{
// Byte i is seed + 7*i modulo 256, so seed 1 gives 1, 8, 15 and so on. Because 7 is odd, the bytes
// repeat only every 256, and different seeds give different contents, so loading the wrong entry
// shows up.
Bytes Sequence(size_t size, uint8_t seed)
{
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = uint8_t(seed + i * 7);
    return b;
}

// Every call overwrites the same test.keg, so the archive is opened from the bytes just written;
// the result is Open's.
bool OpenBytes(KegArchive& archive, const Bytes& bytes)
{
    kegtest::WriteFile("test.keg", bytes);
    return archive.Open("test.keg");
}

// An archive with hand-made index words: `groups` lists (type, first, count) and then
// the entry words; the data follows.
Bytes HandMade(std::initializer_list<uint32_t> words, const Bytes& tail = {}, uint32_t groupCount = 1)
{
    ByteWriter w(true);
    // The second header word is always 1 here and the group count defaults to 1. Data offsets in
    // the tests count this 12-byte header first.
    w.bytes("MRRW", 4).u32(groupCount).u32(1);
    for (uint32_t v : words)
        w.u32(v);
    w.bytes(tail);
    return w.take();
}
}

TEST(KegArchive, LoadsRawAndPackedEntriesByKegnumAndType)
{
    kegtest::ScratchDir dir;
    const Bytes a = Sequence(100, 1), b = Sequence(3000, 2), c(2000, 9);
    KegBuilder keg;
    // These are kegnums 10 to 13 of type 1, in entry order: kegnum 12 is absent, and the 3000-byte
    // sequence and the 2000-byte run are packed.
    keg.group(1, 10).raw(a).packed(b).absent().packed(c);
    keg.group(5, 10).raw(Bytes{5, 5});

    KegArchive archive;
    ASSERT_TRUE(OpenBytes(archive, keg.build()));
    EXPECT_EQ(archive.groupCount(), 2u);
    ASSERT_EQ(archive.groups().size(), 2u);
    EXPECT_EQ(archive.groups()[0].count, 4u);

    struct Case
    {
        uint32_t kegnum, type;
        const Bytes* expected;  // null: not loaded
    };
    const Bytes five = {5, 5};
    // These must fail: absent entry 12, kegnum 14 past the group's four, 9 below its first, 11
    // past the one-entry type-5 group, and type 2, which has no group.
    const Case cases[] = {
        {10, 1, &a}, {11, 1, &b}, {12, 1, nullptr}, {13, 1, &c},
        {14, 1, nullptr}, {9, 1, nullptr}, {10, 5, &five}, {11, 5, nullptr}, {10, 2, nullptr},
    };
    for (const Case& t : cases)
    {
        SCOPED_TRACE(testing::Message() << "kegnum " << t.kegnum << " type " << t.type);
        const KegResource r = archive.Load(t.kegnum, t.type);
        if (t.expected == nullptr)
        {
            EXPECT_FALSE(r.loaded());
            EXPECT_EQ(r.size, 0u);
            continue;
        }
        ASSERT_TRUE(r.loaded());
        EXPECT_EQ(Bytes(r.data.get(), r.data.get() + r.size), *t.expected);
    }
}

TEST(KegArchive, TheFirstMatchingGroupWins)
{
    kegtest::ScratchDir dir;
    KegBuilder keg;
    keg.group(1, 20).raw(Bytes{1});        // kegnum 5 lies below this group: no match
    keg.group(1, 4).raw(Bytes{2}).raw(Bytes{3});
    keg.group(1, 5).raw(Bytes{4});         // 5 again: the earlier group wins
    KegArchive archive;
    ASSERT_TRUE(OpenBytes(archive, keg.build()));
    const KegResource r = archive.Load(5, 1);
    ASSERT_TRUE(r.loaded());
    // Kegnum 5 is the second entry of the group that starts at 4, whose data is the single byte 3.
    EXPECT_EQ(r.data[0], 3);
}

TEST(KegArchive, EntryWordCarriesOffsetAndCompression)
{
    kegtest::ScratchDir dir;
    // The 12-byte header, the 12-byte group header and two 12-byte entries make 48. Both entries
    // point there, where the three data bytes start.
    const uint32_t dataOffset = 12 + 12 + 2 * 12;
    const Bytes raw = {'r', 'a', 'w'};
    // Entry 0: bit 31 set, compression 0, raw data. Entry 1: compression 2 (unsupported).
    const Bytes bytes = HandMade({1, 0, 2, 0x80000000u | dataOffset, 3, 0, 0x40000000u | dataOffset, 3, 0}, raw);
    KegArchive archive;
    ASSERT_TRUE(OpenBytes(archive, bytes));
    const KegResource r = archive.Load(0, 1);
    ASSERT_TRUE(r.loaded());
    EXPECT_EQ(Bytes(r.data.get(), r.data.get() + r.size), raw);
    // Entry 1 points at the same bytes as entry 0 and is refused only because of its compression
    // field.
    EXPECT_FALSE(archive.Load(1, 1).loaded());
}

TEST(KegArchive, MalformedEntriesAreNotLoaded)
{
    kegtest::ScratchDir dir;
    // The header, the group header and one entry make 36.
    const uint32_t dataOffset = 12 + 12 + 12;
    struct Case
    {
        const char* name;
        uint32_t word, length;
        Bytes data;
    };
    // Packed data starts with a four-byte unpacked size, low byte first, then the LZSS stream. In
    // the last case the stream opens with a match one byte back at output position 0.
    const Case cases[] = {
        {"zero length", dataOffset, 0, {1, 2}},
        {"data past the end of the file", dataOffset, 10, {1, 2}},
        {"offset past the end of the file", 0x1000000, 1, {1}},
        {"packed entry of four bytes", 0x20000000u | dataOffset, 4, {1, 0, 0, 0}},
        {"packed entry with unpacked size 0", 0x20000000u | dataOffset, 6, {0, 0, 0, 0, 0xFF, 1}},
        {"unpacked size larger than the packed bytes can give", 0x20000000u | dataOffset, 6, {0, 0, 0, 0x40, 0xFF, 1}},
        {"packed stream with a match before the start", 0x20000000u | dataOffset, 7, {4, 0, 0, 0, 0x00, 0xFF, 0x0F}},
        {"compression 3", 0x60000000u | dataOffset, 2, {1, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KegArchive archive;
        // One group of type 1 starting at kegnum 0, with a single entry: the offset word, the
        // length and an unused 0.
        ASSERT_TRUE(OpenBytes(archive, HandMade({1, 0, 1, c.word, c.length, 0}, c.data)));
        EXPECT_FALSE(archive.Load(0, 1).loaded());
    }
}

TEST(KegArchive, OpenRefusesBrokenHeadersAndIndexes)
{
    kegtest::ScratchDir dir;
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    ByteWriter zeroGroups(true), zeroSecond(true), wrongMagic(true), hugeGroups(true);
    zeroGroups.bytes("MRRW", 4).u32(0).u32(1);
    zeroSecond.bytes("MRRW", 4).u32(1).u32(0).u32(1).u32(0).u32(0);
    wrongMagic.bytes("MRRX", 4).u32(1).u32(1).u32(1).u32(0).u32(0);
    hugeGroups.bytes("MRRW", 4).u32(0xFFFFFFFF).u32(1).u32(1).u32(0).u32(0);
    // The two huge cases claim far more index than the file holds. "entry count beyond the file"
    // claims 3 entries but gives only two.
    const Case cases[] = {
        {"empty file", {}},
        {"short magic", {'M', 'R'}},
        {"wrong magic", wrongMagic.take()},
        {"zero group count", zeroGroups.take()},
        {"zero second word", zeroSecond.take()},
        {"no second word", {'M', 'R', 'R', 'W', 1, 0, 0, 0}},
        {"huge group count", hugeGroups.take()},
        {"huge entry count", HandMade({1, 0, 0x40000000})},
        {"entry count beyond the file", HandMade({1, 0, 3, 40, 1, 0, 40, 1, 0})},
        {"group header cut short", HandMade({1, 0})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KegArchive archive;
        EXPECT_FALSE(OpenBytes(archive, c.bytes));
    }
    KegArchive archive;
    EXPECT_FALSE(archive.Open("no-such-file.keg"));
}

TEST(KegArchive, TheLastUnusedWordMayBeMissing)
{
    kegtest::ScratchDir dir;
    // This is one entry whose unused word is cut off. Open accepts it, and the entry still fails
    // to load because its length is 0.
    Bytes bytes = HandMade({1, 0, 1, 0, 0, 0});
    bytes.resize(bytes.size() - 4);
    KegArchive archive;
    EXPECT_TRUE(OpenBytes(archive, bytes));
    EXPECT_FALSE(archive.Load(0, 1).loaded());
}

TEST(KegArchive, LoadPaletteCopiesOnlyExactly768Bytes)
{
    kegtest::ScratchDir dir;
    KegBuilder keg;
    // Kegnums 1 to 4 hold 768 raw bytes, 767, 769, then 768 packed; kegnum 99 is not in the
    // archive.
    keg.group(1, 1).raw(Sequence(768, 3)).raw(Bytes(767, 1)).raw(Bytes(769, 1)).packed(Sequence(768, 4));
    KegArchive archive;
    ASSERT_TRUE(OpenBytes(archive, keg.build()));

    uint8_t palette[768];
    // The 0xEE fill shows any byte a failed LoadPalette writes.
    std::memset(palette, 0xEE, sizeof palette);
    for (uint32_t kegnum : {2u, 3u, 99u})
    {
        EXPECT_FALSE(LoadPalette(archive, palette, kegnum));
        EXPECT_EQ(Bytes(palette, palette + 768), Bytes(768, 0xEE));
    }
    EXPECT_TRUE(LoadPalette(archive, palette, 1));
    EXPECT_EQ(Bytes(palette, palette + 768), Sequence(768, 3));
    EXPECT_TRUE(LoadPalette(archive, palette, 4));
    EXPECT_EQ(Bytes(palette, palette + 768), Sequence(768, 4));
}

// Every prefix of a valid archive, and every single-byte change of its index, either
// fails to open or loads entries within bounds; run under the sanitizers this shows
// that no damage reads outside a buffer or asks for a huge allocation.
TEST(KegArchive, SurvivesTruncationAndDamage)
{
    kegtest::ScratchDir dir;
    KegBuilder keg;
    keg.group(1, 1).raw(Sequence(40, 1)).packed(Sequence(300, 2)).absent();
    keg.group(5, 7).packed(Bytes(200, 3)).raw(Bytes{1, 2, 3});
    const Bytes valid = keg.build();

    // At most 64 entries per group are loaded, so damaged counts cannot make this loop long. The
    // size bound holds because a raw entry lies within the file and a two-byte match yields at
    // most 18 bytes.
    auto exercise = [](const Bytes& bytes) {
        KegArchive archive;
        if (!OpenBytes(archive, bytes))
            return;
        for (const KegGroup& g : archive.groups())
            for (uint32_t i = 0; i < g.count && i < 64; ++i)
            {
                const KegResource r = archive.Load(g.firstKegnum + i, g.type);
                if (r.loaded())
                {
                    EXPECT_LE(r.size, bytes.size() * 9);
                }
            }
    };
    // Runs every prefix, from the empty file to the whole archive.
    for (size_t n = 0; n <= valid.size(); ++n)
        exercise(Bytes(valid.begin(), valid.begin() + long(n)));

    // The index spans a 12-byte header, 12 + 3*12 for the first group and 12 + 2*12 for the
    // second: 96 bytes.
    const size_t indexEnd = 12 + 12 + 3 * 12 + 12 + 2 * 12;
    for (size_t i = 0; i < indexEnd; ++i)
        for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x7F), uint8_t(0x20)})
        {
            Bytes damaged = valid;
            damaged[i] = value;
            exercise(damaged);
        }

    // Packed streams with every byte flipped: bad back-references and wild sizes.
    const size_t packedStart = indexEnd + 40;
    // The first packed stream starts after the 40 raw bytes of kegnum 1. The flips run to the end
    // of the file, through the second group's data as well.
    for (size_t i = packedStart; i < valid.size(); ++i)
    {
        Bytes damaged = valid;
        damaged[i] ^= 0xFF;
        exercise(damaged);
    }
}
