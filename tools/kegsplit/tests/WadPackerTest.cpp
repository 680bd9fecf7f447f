/*
 * Tests of CopyLumpName and WadPacker, run in a ScratchDir so relative paths land in a fresh
 * directory. The byte-level cases compare whole output files. The listing cases read the WAD back
 * through ReadWad and check lump order, names, offsets and data. The failure cases check that a
 * missing input, an unwritable output path or a full volume makes WadPacker return false, and that
 * no output file is left behind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "FullVolume.h"
#include "TestUtil.h"
#include "WadLumps.h"
#include "WadPacker.h"

namespace
{
namespace fs = std::filesystem;
using kegtest::Bytes;

// Keeps every byte of the fixed-size field, including those behind the NUL, so the padding
// CopyLumpName leaves can be compared.
std::string Field(const char (&field)[LumpNameFieldSize])
{
    return std::string(field, LumpNameFieldSize);
}

TEST(CopyLumpName, PadsWithTheDigitZeroBehindOneNul)
{
    struct Case
    {
        const char* source;
        std::string field;  // all 9 bytes after copying into a '0'-filled field
    };
    // One NUL goes right behind the name and the '0' fill stays behind it. An 8-character name
    // puts its NUL in the ninth byte, and a longer source is cut to 8 while the return value is
    // still its full length: "LONGTEXTURE" returns 11.
    const Case cases[] = {
        {"1", std::string("1\0" "0000000", 9)},
        {"TX_END", std::string("TX_END\0" "00", 9)},
        {"F_END", std::string("F_END\0" "000", 9)},
        {"SEVENCH", std::string("SEVENCH\0" "0", 9)},
        {"TX_START", std::string("TX_START\0", 9)},
        {"LONGTEXTURE", std::string("LONGTEXT\0", 9)},
        {"", std::string("\0" "00000000", 9)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.source);
        char field[LumpNameFieldSize];
        std::memset(field, '0', sizeof field);
        EXPECT_EQ(CopyLumpName(field, c.source), std::strlen(c.source));
        EXPECT_EQ(Field(field), c.field);
    }
}

TEST(WadPacker, EmptyDirectoryGivesTheTwoMarkersOnly)
{
    kegtest::ScratchDir scratch;
    fs::create_directory("empty");
    struct Case
    {
        WadMarkers markers;
        Bytes expected;
    };
    // With no data the header says 2 lumps and directory offset 12, and both entries have offset
    // and size 0. "TX_START" and "FF_START" fill all 8 name bytes with no NUL, and the end markers
    // keep the packer's '0' fill behind their NUL.
    const Case cases[] = {
        {WadMarkers::Textures,
         Bytes{'P', 'W', 'A', 'D', 2, 0, 0, 0, 12, 0, 0, 0,
               0, 0, 0, 0, 0, 0, 0, 0, 'T', 'X', '_', 'S', 'T', 'A', 'R', 'T',
               0, 0, 0, 0, 0, 0, 0, 0, 'T', 'X', '_', 'E', 'N', 'D', 0, '0'}},
        {WadMarkers::Flats,
         Bytes{'P', 'W', 'A', 'D', 2, 0, 0, 0, 12, 0, 0, 0,
               0, 0, 0, 0, 0, 0, 0, 0, 'F', 'F', '_', 'S', 'T', 'A', 'R', 'T',
               0, 0, 0, 0, 0, 0, 0, 0, 'F', '_', 'E', 'N', 'D', 0, '0', '0'}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.markers));
        ASSERT_TRUE(WadPacker("empty", "out.wad", c.markers));
        EXPECT_EQ(kegtest::ReadFile("out.wad"), c.expected);
    }
}

// The listing hands out names sorted; hidden files, sub-directories and empty files
// are left out; names lose their last extension, are upper-cased and cut to 8.
TEST(WadPacker, PacksEachFileAsOneLumpInListingOrder)
{
    kegtest::ScratchDir scratch;
    // The sub-directory is there to show that directories inside the input are skipped.
    fs::create_directories("in/sub");
    const struct
    {
        const char* file;
        Bytes data;
    } files[] = {
        {"1.png", {1, 2, 3}},
        {"10.png", {10}},
        {"longtexture.png", {7, 7, 7, 7, 7}},
        {"noextension", {9, 8}},
        {"two.dots.png", {5}},
        {".hidden", {6}},
        {"empty.png", {}},
        {"sub/inner.png", {4}},
        {"12_anim_3.png", {12, 3}},
    };
    for (const auto& f : files)
        kegtest::WriteFile(fs::path("in") / f.file, f.data);

    ASSERT_TRUE(WadPacker("in", "out.wad", WadMarkers::Textures));
    const kegtest::WadContents wad = kegtest::ReadWad("out.wad");
    ASSERT_TRUE(wad.ok) << wad.error;
    EXPECT_EQ(wad.identification, "PWAD");
    EXPECT_EQ(wad.names(), (std::vector<std::string>{"TX_START", "1", "10", "12_ANIM_", "LONGTEXT", "NOEXTENS",
                                                     "TWO.DOTS", "TX_END"}));

    // Data back to back from offset 12, in lump order; markers at {0, 0}.
    const struct
    {
        const char* name;
        Bytes data;
    } expected[] = {{"1", {1, 2, 3}}, {"10", {10}}, {"12_ANIM_", {12, 3}}, {"LONGTEXT", {7, 7, 7, 7, 7}},
                    {"NOEXTENS", {9, 8}}, {"TWO.DOTS", {5}}};
    // Data starts right behind the 12-byte header, each lump following the previous one: 1 at 12,
    // 10 at 15, 12_ANIM_ at 16, LONGTEXT at 18, NOEXTENS at 23, TWO.DOTS at 25, which puts the
    // directory at 26.
    uint32_t offset = 12;
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.name);
        const kegtest::WadLump* lump = wad.find(e.name);
        ASSERT_NE(lump, nullptr);
        EXPECT_EQ(lump->offset, offset);
        EXPECT_EQ(lump->data, e.data);
        offset += lump->size;
    }
    EXPECT_EQ(wad.directoryOffset, offset);
    for (const char* marker : {"TX_START", "TX_END"})
    {
        EXPECT_EQ(wad.find(marker)->offset, 0u);
        EXPECT_EQ(wad.find(marker)->size, 0u);
    }
    // The short name keeps the '0' padding behind its NUL.
    EXPECT_EQ(std::string(wad.find("1")->nameField.data(), 8), std::string("1\0" "000000", 8));
}

TEST(WadPacker, NamesAgreeingInTheirFirstEightCharactersGiveTwoLumps)
{
    kegtest::ScratchDir scratch;
    fs::create_directory("in");
    kegtest::WriteFile("in/abcdefghone.png", {1});
    kegtest::WriteFile("in/abcdefghtwo.png", {2});
    ASSERT_TRUE(WadPacker("in", "out.wad", WadMarkers::Flats));
    const kegtest::WadContents wad = kegtest::ReadWad("out.wad");
    ASSERT_TRUE(wad.ok) << wad.error;
    // Names cut to the same 8 characters are neither merged nor renamed; find would return only
    // the first, so the data is checked by position.
    EXPECT_EQ(wad.names(), (std::vector<std::string>{"FF_START", "ABCDEFGH", "ABCDEFGH", "F_END"}));
    EXPECT_EQ(wad.lumps[1].data, Bytes{1});
    EXPECT_EQ(wad.lumps[2].data, Bytes{2});
}

TEST(WadPacker, FailsWithoutInputDirectoryOrOutputFile)
{
    kegtest::ScratchDir scratch;
    fs::create_directory("in");
    kegtest::WriteFile("in/a.png", {1, 2});
    kegtest::WriteFile("plain-file", {1});

    // A missing input directory and a plain file given as the input both fail before any output
    // exists.
    EXPECT_FALSE(WadPacker("missing", "out.wad", WadMarkers::Textures));
    EXPECT_FALSE(WadPacker("plain-file", "out.wad", WadMarkers::Textures));
    EXPECT_FALSE(fs::exists("out.wad"));  // nothing is created when the listing fails
    EXPECT_FALSE(WadPacker("in", "no-such-dir/out.wad", WadMarkers::Textures));
}

// Every write must transfer all its bytes: on a full volume the packing fails even
// though the file opens, and no WAD cut short is left behind.
TEST(WadPacker, FullVolumeMakesItFalseAndLeavesNoFile)
{
    kegtest::ScratchDir scratch;
    fs::create_directory("in");
    kegtest::WriteFile("in/a.png", {1, 2});
    // Made absolute because FullVolume moves the working directory into its own temporary
    // directory.
    const fs::path input = fs::absolute("in");
    kegtest::FullVolume volume;
    ASSERT_TRUE(volume.ready());
    {
        // The limit lasts only while filled is in scope, so just the packing runs against the full
        // volume; out.wad is then looked for in the volume's directory.
        const auto filled = volume.fill();
        EXPECT_FALSE(WadPacker(input.string().c_str(), "out.wad", WadMarkers::Textures));
    }
    EXPECT_FALSE(fs::exists("out.wad"));
}
}
