// Sweeps of damaged WADs and scripts through the whole conversion. Run under
// AddressSanitizer and UndefinedBehaviorSanitizer, they show that nothing is read or
// written outside a table or buffer, whatever the input holds.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>

#include "MapDriver.h"
#include "MapTestFixture.h"
#include "MapWadReader.h"
#include "ScriptReader.h"
#include "SmallMap.h"

using namespace maptest;

namespace
{
// Writes a good small map into the working directory and keeps the bytes of a WAD built from
// SmallMap, together with its directory offset, so each test can damage a copy of them.
class Malformed : public MapTest
{
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        WriteSmallMap(".", "good");
        m_wad = BuildMapWad(SmallMap());
    }

    // Converts the bytes as a map beside the good script; returns ConvertMap's result.
    bool Convert(const Bytes& wad)
    {
        // Both files are rewritten on every call, so each case pairs the same intact script with
        // the WAD bytes under test.
        WriteBytes("map.wad", wad);
        WriteText("map.scrpt", SmallMapScript());
        // The captured text is thrown away; these tests judge only the returned result and the
        // files left behind.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool ok = ConvertMap("map.wad", nullptr);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        return ok;
    }

    BuiltWad m_wad;
};
}

TEST_F(Malformed, EveryTruncatedWadConvertsOrFailsCleanly)
{
    const Bytes& whole = m_wad.bytes;
    // Every strict prefix is tried, from empty up to one byte short. The whole WAD is converted
    // last, to show that the failures come from the truncation.
    for (size_t length = 0; length < whole.size(); ++length)
    {
        SCOPED_TRACE(length);
        const bool ok = Convert(Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
        // The directory sits at the end, so every prefix loses it.
        EXPECT_FALSE(ok);
        EXPECT_FALSE(std::filesystem::exists("map_udmf.wad"));
        // A failed conversion leaves no output file and empty tables.
        EXPECT_TRUE(Things.empty() && Sidedefs.empty());
    }
    EXPECT_TRUE(Convert(whole));
}

TEST_F(Malformed, CorruptedHeaderAndDirectoryBytes)
{
    std::vector<size_t> positions;
    // The WAD header is 12 bytes: a 4-byte identification, then the lump count and the directory
    // offset. Every header byte and every directory byte gets corrupted in turn.
    for (size_t i = 0; i < 12; ++i)
        positions.push_back(i);
    for (size_t i = m_wad.directoryOffset; i < m_wad.bytes.size(); ++i)
        positions.push_back(i);
    for (size_t position : positions)
    {
        // Zero, one, the signed byte limits on either side, and all bits set.
        for (uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF})
        {
            SCOPED_TRACE(std::to_string(position) + " = " + std::to_string(value));
            Bytes wad = m_wad.bytes;
            wad[position] = value;
            const bool ok = Convert(wad);
            // Only a changed byte among the four identification bytes must fail. A value equal to
            // the original leaves the WAD intact. Other positions may succeed or fail, but a
            // success must still produce a non-empty TEXTMAP.
            if (position < 4 && wad[position] != m_wad.bytes[position])
            {
                EXPECT_FALSE(ok) << "not a PWAD";
            }
            if (ok)
            {
                EXPECT_FALSE(TextMapOf(ReadBytes("map_udmf.wad")).empty());
            }
        }
    }
}

// Lumps that disagree (indexes past their tables, random names and heights) still convert.
TEST_F(Malformed, RandomLumpContentsAlwaysConvert)
{
    std::mt19937 random(7);
    // Only bytes between the header and the directory are hit, so the WAD's structure stays
    // readable and every round must convert.
    std::uniform_int_distribution<size_t> position(12, m_wad.directoryOffset - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 300; ++round)
    {
        SCOPED_TRACE(round);
        Bytes wad = m_wad.bytes;
        // Twelve random bytes are changed per round. The fixed seed makes the 300 rounds the same
        // on every run.
        for (int i = 0; i < 12; ++i)
            wad[position(random)] = static_cast<uint8_t>(byte(random));
        EXPECT_TRUE(Convert(wad));
    }
}

TEST_F(Malformed, IndexesOutsideTheirTables)
{
    MapLayout map = SmallMap();
    // Indexes past a table, or negative ones, are not rejected. The searches below show them
    // written into the text unchanged.
    map.linedefs.push_back({1, 400, 0, 0, 0, 2, -1});    // vertex past the table
    map.linedefs.push_back({-5, 2, 0, 0, 0, 900, 1});    // sidedef past the table, negative vertex
    map.linedefs.push_back({0, 1, 0, 0, 0, -9, -32768});  // negative sidedefs
    map.sidedefs.push_back({0, 0, "WALL1", "WALL1", "WALL1", 77});  // sector past the table
    // The last linedef's front side is the sidedef just added, the one whose sector 77 lies past
    // the table.
    map.linedefs.push_back({0, 1, 0, 0, 0, static_cast<int16_t>(map.sidedefs.size() - 1), 0});
    ASSERT_TRUE(Convert(BuildMapWad(map).bytes));
    const std::string text = TextMapOf(ReadBytes("map_udmf.wad"));
    EXPECT_NE(text.find("v1 = 1;\nv2 = 400;\nsidefront = 2;\n"), std::string::npos);
    EXPECT_NE(text.find("sidefront = 900;\nsideback = 1;\n"), std::string::npos);
    EXPECT_NE(text.find("sector = 77;\ntexturetop"), std::string::npos) << "no scales for a side without sector";
}

TEST_F(Malformed, ScriptSweep)
{
    const std::string script = SmallMapScript();
    // Every prefix from one character up to the whole script must read successfully.
    for (size_t length = 1; length <= script.size(); ++length)
    {
        SCOPED_TRACE(length);
        ClearMapTables();
        WriteText("s.scrpt", script.substr(0, length));
        EXPECT_TRUE(ReadScript("s.scrpt"));
    }

    // The length is passed explicitly and the zero byte is added as its own character, so the
    // alphabet includes it as one of its choices.
    const std::string alphabet = std::string("ab>#\" :\\\r\n\t\x01\x80\xFF", 15) + std::string(1, '\0');
    const char* const keywords[] = {">ARTHI", ">ARTARRAY", ">TRIGGER", ">ZONE", ">END", ">arthi", "\""};
    std::mt19937 random(11);
    for (int round = 0; round < 500; ++round)
    {
        SCOPED_TRACE(round);
        ClearMapTables();
        std::string text;
        const int pieces = std::uniform_int_distribution<int>(1, 60)(random);
        for (int i = 0; i < pieces; ++i)
        {
            // One piece in ten is a keyword, one in ten is a run of up to 3000 'x' characters, and
            // the rest are single characters from the alphabet.
            const int kind = std::uniform_int_distribution<int>(0, 9)(random);
            if (kind == 0)
                text += keywords[std::uniform_int_distribution<size_t>(0, std::size(keywords) - 1)(random)];
            else if (kind == 1)
                text += std::string(std::uniform_int_distribution<size_t>(1, 3000)(random), 'x');
            else
                text += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
        }
        WriteText("s.scrpt", text);
        // Only an art directory that overflows its buffer makes the read fail.
        const bool ok = ReadScript("s.scrpt");
        EXPECT_TRUE(ok || std::strlen(ArtDirectory) == kArtDirectoryCapacity - 1);
        // Whatever the script holds, every texture name recorded maps to a file name ending in
        // ".png".
        for (const auto& [name, file] : TextureNameTable)
            EXPECT_EQ(file.substr(file.size() - 4), ".png");
    }
}
