/*
 * Tests WriteLineSpecs, which writes dumpfmt/defs/lines.txt as a run of entries, each a special
 * number followed by a braced title and prefix. The first test checks the exact text at the start,
 * at the end and where the ranges meet. It then parses every byte into entries and walks the
 * ranges 1000-1199, 1600-1699, 1700-1799 and 1200-1299 in that order. The second test makes the
 * write fail in two ways and checks that no file is left.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "FullVolume.h"
#include "LineActions.h"
#include "TestUtil.h"

namespace
{
namespace fs = std::filesystem;
using kegtest::ScratchDir;

const fs::path LinesFile = "dumpfmt/defs/lines.txt";

const char* const LowerLock = "Lower Floor Spec-1000 Lock ID == tag";
const char* const Raise = "Raise Floor spec-1600, Change to spec+100";
const char* const Lower = "Lower Floor spec-1700, Change to spec-100";
const char* const Spawn = "Spawn Actor ednum = tag in Sector spec-1200";

// Builds one entry exactly as the file holds it. For example, Entry(1299, Spawn, "S1") gives
// "1299", an opening brace, the title and prefix lines indented by two spaces, and a closing
// brace, each line ending in a newline.
std::string Entry(unsigned special, const char* title, const char* prefix)
{
    return std::to_string(special) + "\n{\n  title = \"" + title + "\";\n  prefix = \"" + prefix + "\";\n}\n";
}

struct Parsed
{
    unsigned special;
    std::string title;
    std::string prefix;
};

// Splits the file into entries; every byte must belong to one, the last included.
std::vector<Parsed> ParseEntries(const std::string& text)
{
    // Titles and prefixes may hold no quote and no newline.
    static const std::regex entry("([0-9]+)\n\\{\n  title = \"([^\"\n]*)\";\n  prefix = \"([^\"\n]*)\";\n\\}\n");
    std::vector<Parsed> entries;
    auto position = text.cbegin();
    std::smatch match;
    while (position != text.cend())
    {
        // match_continuous anchors the match at position, so a stray byte between entries fails
        // the test instead of being skipped.
        if (!std::regex_search(position, text.cend(), match, entry, std::regex_constants::match_continuous))
        {
            ADD_FAILURE() << "no entry at byte " << (position - text.cbegin());
            break;
        }
        entries.push_back({unsigned(std::stoul(match[1])), match[2], match[3]});
        position = match[0].second;
    }
    return entries;
}

TEST(LineSpecs, WritesTheFourRangesInOrder)
{
    ScratchDir scratch;
    ASSERT_TRUE(WriteLineSpecs());
    const std::string text = kegtest::ReadText(LinesFile);

    // This entry is spelled out rather than built with Entry, so Entry's own format is checked
    // too.
    const std::string first = "1000\n{\n  title = \"Lower Floor Spec-1000 Lock ID == tag\";\n  prefix = \"SR\";\n}\n";
    EXPECT_EQ(text.substr(0, first.size()), first);
    const std::string last = Entry(1299, Spawn, "S1");
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);

    struct Join
    {
        std::string before, after;
    };
    // Each range's last entry must be followed directly by the next range's first, with nothing
    // between them.
    const Join joins[] = {
        {Entry(1199, LowerLock, "SR"), Entry(1600, Raise, "SR")},
        {Entry(1699, Raise, "SR"), Entry(1700, Lower, "SR")},
        {Entry(1799, Lower, "SR"), Entry(1200, Spawn, "S1")},
    };
    for (const Join& join : joins)
    {
        SCOPED_TRACE(join.before);
        EXPECT_NE(text.find(join.before + join.after), std::string::npos);
    }

    struct Range
    {
        unsigned first, last;
        const char* title;
        const char* prefix;
    };
    const Range ranges[] = {
        {1000, 1199, LowerLock, "SR"},
        {1600, 1699, Raise, "SR"},
        {1700, 1799, Lower, "SR"},
        {1200, 1299, Spawn, "S1"},
    };
    const std::vector<Parsed> entries = ParseEntries(text);
    // next runs through all 500 entries across the four ranges, so order and count are checked
    // together.
    size_t next = 0;
    for (const Range& range : ranges)
    {
        for (unsigned special = range.first; special <= range.last; ++special, ++next)
        {
            SCOPED_TRACE(special);
            ASSERT_LT(next, entries.size());
            EXPECT_EQ(entries[next].special, special);
            EXPECT_EQ(entries[next].title, range.title);
            EXPECT_EQ(entries[next].prefix, range.prefix);
        }
    }
    EXPECT_EQ(next, entries.size()) << "entries past the last range";
}

TEST(LineSpecs, FailedWritesReportFalseAndLeaveNoFile)
{
    struct Case
    {
        const char* what;
        bool diskFull;   // else the output directory cannot be made
    };
    const Case cases[] = {{"no directory", false}, {"disk full", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kegtest::FullVolume volume;
        ASSERT_TRUE(volume.ready());
        // A plain file named dumpfmt stops the output folder from being made.
        if (!c.diskFull)
            kegtest::WriteFile("dumpfmt", {});   // a file where the folder would go
        {
            // filled keeps the volume full only until the end of this block, after WriteLineSpecs
            // has returned.
            const auto filled = volume.fill();
            EXPECT_FALSE(WriteLineSpecs());
        }
        // A failed write must not leave a partial lines.txt behind.
        EXPECT_FALSE(fs::exists(LinesFile));
    }
}
}
