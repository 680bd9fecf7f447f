/*
 * Checks the script tokenizer and the script reader. ReadToken copies one token from
 * NUL-terminated text into a caller's buffer and returns the cursor after it, or null when no
 * token is left. ScriptTokenizer wraps that cursor. ReadScript loads a script file and fills
 * ArtDirectory and TextureNameTable from its keyword sections, and fixture tests reset those
 * globals with ClearMapTables between cases.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MapTestFixture.h"
#include "ScriptReader.h"

using namespace maptest;

namespace
{
// Collects tokens until ReadToken returns null. The capacity counts the terminating NUL, so the
// longest token kept has capacity - 1 characters.
std::vector<std::string> Tokens(const std::string& text, size_t capacity = kTokenCapacity)
{
    std::vector<std::string> tokens;
    std::vector<char> buffer(capacity);
    const char* cursor = text.c_str();
    while ((cursor = ReadToken(cursor, buffer.data(), capacity)) != nullptr)
        tokens.emplace_back(buffer.data());
    return tokens;
}

class ScriptReader : public MapTest
{
protected:
    // Writes the text to a fixed file first, so ReadScript is exercised through file loading as
    // well.
    bool ReadText(const std::string& text)
    {
        WriteText("map.scrpt", text);
        return ReadScript("map.scrpt");
    }
};
}

TEST(ScriptTokens, SplitsWordsQuotesAndComments)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::vector<std::string> tokens;
    };
    // A quote or '#' has meaning only at the start of a token. Inside a word both are plain
    // characters, and an unterminated quote runs to the end of the text.
    const Case cases[] = {
        {"words split at blanks and control bytes", "a  b\tc\r\nd\x01" "e", {"a", "b", "c", "d", "e"}},
        {"a quoted token keeps its blanks", "x \"brick wide\" y", {"x", "brick wide", "y"}},
        {"an empty quoted token", "\"\" z", {"", "z"}},
        {"quote and '#' inside a word are ordinary", "a\"b c#d", {"a\"b", "c#d"}},
        {"a quote ends at the next quote, not at a blank", "\"a\"b", {"a", "b"}},
        {"an unterminated quote takes the rest of the text", "a \"rest of it\n more", {"a", "rest of it\n more"}},
        {"bytes above 127 are part of words", "caf\xC3\xA9 x", {"caf\xC3\xA9", "x"}},
        {"a comment ends at a carriage return", "a # note\rb", {"a", "b"}},
        {"a comment ends at a line feed", "a # note\nb # more\nc", {"a", "b", "c"}},
        {"a comment ends at CR LF", "# top\r\na\r\n#x\r\nb", {"a", "b"}},
        {"a comment runs to the end of the text", "a #b c", {"a"}},
        {"only blanks and comments", "  # nothing\n\t", {}},
        {"empty text", "", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Tokens(c.text), c.tokens);
    }
}

TEST(ScriptTokens, LongTokensAreCutAndConsumedWhole)
{
    // With capacity 4 a token keeps three characters plus the NUL. "abcdefg" and the quoted
    // "jklmnop" are cut to "abc" and "jkl", and their remaining characters are skipped rather than
    // returned as further tokens.
    EXPECT_EQ(Tokens("abcdefg hi \"jklmnop\" q", 4), (std::vector<std::string>{"abc", "hi", "jkl", "q"}));
    const std::string longWord(3000, 'w');
    const std::vector<std::string> tokens = Tokens(longWord + " next");
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0], std::string(kTokenCapacity - 1, 'w'));
    EXPECT_EQ(tokens[1], "next");
}

TEST(ScriptTokens, NoCursorGivesNoToken)
{
    char buffer[8] = "junk";
    // A null cursor returns null and still leaves an empty string in the buffer.
    EXPECT_EQ(ReadToken(nullptr, buffer, sizeof(buffer)), nullptr);
    EXPECT_STREQ(buffer, "");

    ScriptTokenizer tokens;
    tokens.cursor = "\"open";
    ASSERT_TRUE(tokens.Next());
    EXPECT_STREQ(tokens.token, "open");
    // Once the text is used up, Next keeps returning false.
    EXPECT_FALSE(tokens.Next());
    EXPECT_FALSE(tokens.Next());
}

TEST_F(ScriptReader, FillsArtDirectoryAndTextureNames)
{
    using Table = TextMap<std::string>;
    struct Case
    {
        const char* what;
        std::string script;
        std::string artDirectory;
        Table names;
    };
    // In the colon form every ':' becomes '/' and "./" is put in front, so ":Art:Hi:" gives
    // "./Art/Hi/". A later directory without a leading colon is appended to the first. Each
    // texture file gets ".png" appended, and a name with no file token after it gets ".png" alone.
    const Case cases[] = {
        {"the colon form with a trailing colon", ">ARTHI :Art:Hi:\n", "./Art/Hi/", {}},
        {"the colon form without a trailing colon", ">ARTHI :Art:Hi\n", "./Art/Hi", {}},
        {"a second directory without a colon extends the first", ">ARTHI :Art:Hi:\n>ARTHI More:\n",
         "./Art/Hi/More/", {}},
        {"a second directory with a colon replaces the first", ">ARTHI :A:\n>ARTHI :B:\n", "./B/", {}},
        {"keywords in any case", ">arthi :a:\n>ArtArray\nW1 one\n", "./a/", {{"W1", "one.png"}}},
        {"pairs until the next keyword", ">ARTARRAY W1 one W2 \"two words\" >ARTHI :x:\n", "./x/",
         {{"W1", "one.png"}, {"W2", "two words.png"}}},
        {"a name listed twice keeps its first file", ">ARTARRAY\nW1 first\nW1 second\n", "",
         {{"W1", "first.png"}}},
        {"names are case-sensitive", ">ARTARRAY w1 lower W1 upper", "",
         {{"w1", "lower.png"}, {"W1", "upper.png"}}},
        {"a file token beginning with '>' is still a file", ">ARTARRAY W1 >END W2 two", "",
         {{"W1", ">END.png"}, {"W2", "two.png"}}},
        {"a name at the end of the text gets '.png' alone", ">ARTARRAY W1 one W2", "",
         {{"W1", "one.png"}, {"W2", ".png"}}},
        {"skipped sections take their arguments with them",
         ">ARTLO :lo: >WAD a.wad >TRIGGER >ARTHI b c >YOFF 4 >ZONE 1 2 >ARTARRAY W1 one", "",
         {{"W1", "one.png"}}},
        {"unknown tokens are skipped", "hello >MUSIC song >ARTARRAY W1 one", "", {{"W1", "one.png"}}},
        {">END stops the reading", ">ARTARRAY W1 one\n>end\n>ARTHI :late:\nW2 two\n", "", {{"W1", "one.png"}}},
        {"a missing argument at the end", ">ARTARRAY W1 one >ARTHI", "", {{"W1", "one.png"}}},
        {"line-feed line ends with comments", "# header\n>ARTHI :Art:Hi: # art\n>ARTARRAY # table\nW1 one\n",
         "./Art/Hi/", {{"W1", "one.png"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearMapTables();
        EXPECT_TRUE(ReadText(c.script));
        EXPECT_EQ(std::string(ArtDirectory), c.artDirectory);
        EXPECT_EQ(TextureNameTable, c.names);
    }
}

TEST_F(ScriptReader, MissingOrEmptyScriptFails)
{
    EXPECT_FALSE(ReadScript("missing.scrpt"));
    // An empty file fails, while a lone line feed succeeds with nothing read.
    EXPECT_FALSE(ReadText(""));
    EXPECT_TRUE(ReadText("\n"));
}

TEST_F(ScriptReader, RefusesAnArtDirectoryThatDoesNotFit)
{
    const std::string longName(kArtDirectoryCapacity, 'd');
    EXPECT_FALSE(ReadText(">ARTHI :" + longName + "\n"));
    ClearMapTables();
    // "./a/" is 4 characters, so appending kArtDirectoryCapacity - 4 more fills the buffer with no
    // room for the NUL, and the read fails. One character fewer gives kArtDirectoryCapacity - 1
    // characters plus the NUL, the longest directory that fits.
    EXPECT_FALSE(ReadText(">ARTHI :a:\n>ARTHI " + std::string(kArtDirectoryCapacity - 4, 'e') + "\n"));
    ClearMapTables();
    EXPECT_TRUE(ReadText(">ARTHI :a:\n>ARTHI " + std::string(kArtDirectoryCapacity - 5, 'e') + "\n"));
    EXPECT_EQ(std::string(ArtDirectory).size(), kArtDirectoryCapacity - 1);
}

TEST_F(ScriptReader, LoadTextFileEndsTheTextWithZeroBytes)
{
    WriteText("t.txt", "abc");
    // The second argument is the number of zero bytes added after the text: size reports the 3
    // bytes of text while the buffer holds 5.
    const TextFile file = LoadTextFile("t.txt", 2);
    ASSERT_TRUE(file.text);
    EXPECT_EQ(file.size, 3u);
    EXPECT_EQ(std::string(file.text.get(), 5), std::string("abc\0\0", 5));

    EXPECT_FALSE(LoadTextFile("missing.txt", 1).text);
    WriteText("empty.txt", "");
    const TextFile empty = LoadTextFile("empty.txt", 1);
    // An empty file gives no buffer and a size of 0, the same as a missing file.
    EXPECT_FALSE(empty.text);
    EXPECT_EQ(empty.size, 0u);
}
