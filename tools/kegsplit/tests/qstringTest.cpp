/*
 * Exercises qstring with GoogleTest. The checks cover when text stays inline and when it moves to
 * the heap, how size() grows, and that bytes past the text stay zero. They also cover moves that
 * hand over heap blocks, assign and append from the string's own text, fatal out-of-range
 * positions, formatting, and path joining with slash normalisation.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "qstring.h"

namespace
{
// Checks that every byte from the end of the text up to size() is NUL. As the tests show, size()
// counts the terminator: 15 characters give a size of 16.
bool TailIsZero(const qstring& s)
{
    for (uint32_t i = s.length(); i < s.size(); ++i)
        if (s.c_str()[i] != '\0')
            return false;
    return true;
}
}

// The inline buffer holds 15 characters plus the terminator; 16 characters need 17 bytes, and the
// heap block has exactly that size.
TEST(qstring, FifteenCharactersStayInlineAndTheSixteenthMovesToAnExactHeapBlock)
{
    qstring s("0123456789abcde");
    EXPECT_TRUE(s.isInline());
    EXPECT_EQ(s.size(), 16u);

    s.append("f");
    EXPECT_FALSE(s.isInline());
    EXPECT_EQ(s.size(), 17u);
    EXPECT_STREQ(s.c_str(), "0123456789abcdef");

    s.append('/');  // a single character at a full buffer doubles the size
    EXPECT_EQ(s.size(), 34u);
    EXPECT_STREQ(s.c_str(), "0123456789abcdef/");
    EXPECT_TRUE(TailIsZero(s));
}

// grow(n) adds n bytes to the size, 16 to 20 to 30, and grow(0) leaves the text inline.
TEST(qstring, GrowKeepsTheTextAndZeroesTheNewBytes)
{
    qstring s("abc");
    s.grow(0);
    EXPECT_TRUE(s.isInline());
    s.grow(4);
    EXPECT_EQ(s.size(), 20u);
    s.grow(10);
    EXPECT_EQ(s.size(), 30u);
    EXPECT_STREQ(s.c_str(), "abc");
    EXPECT_TRUE(TailIsZero(s));
}

TEST(qstring, MoveLeavesTheSourceEmptyAndInline)
{
    qstring heap("a text that is longer than sixteen bytes");
    const char* block = heap.c_str();
    qstring moved(std::move(heap));
    EXPECT_EQ(moved.c_str(), block);  // the heap block was taken over, not copied
    EXPECT_TRUE(heap.isInline());
    EXPECT_TRUE(heap.empty());

    qstring small("short");
    qstring target;
    target = std::move(small);
    EXPECT_STREQ(target.c_str(), "short");
    EXPECT_TRUE(small.empty());
}

// Assigning from its own c_str() must still give "x".
TEST(qstring, AssignReplacesTheTextAndIgnoresItsOwnBuffer)
{
    qstring s("a long text that lives on the heap");
    s.assign("x");
    EXPECT_STREQ(s.c_str(), "x");
    EXPECT_EQ(s.length(), 1u);
    EXPECT_TRUE(TailIsZero(s));
    s.assign(s.c_str());
    EXPECT_STREQ(s.c_str(), "x");
}

TEST(qstring, AppendOfItsOwnTextSurvivesTheBufferMoving)
{
    // Ten inline characters doubled to twenty need a heap block, so append must copy its argument
    // before the old buffer is released.
    qstring s("0123456789");
    s.append(s.c_str());
    EXPECT_STREQ(s.c_str(), "01234567890123456789");
}

TEST(qstring, InsertAndTruncate)
{
    qstring s("world");
    s.insert("hello ", 0);
    EXPECT_STREQ(s.c_str(), "hello world");
    s.truncate(5);
    EXPECT_STREQ(s.c_str(), "hello");
    EXPECT_TRUE(TailIsZero(s));
}

// Both are fatal with exit code 255 and the message on standard error: truncate at a position
// equal to the length, and insert at position 0 of an empty string.
TEST(qstringDeathTest, PositionsOutsideTheTextAreFatal)
{
    EXPECT_EXIT(
        {
            qstring s("abc");
            s.truncate(3);
        },
        testing::ExitedWithCode(255), "kegsplit: qstring::truncate: position out of range");
    EXPECT_EXIT(
        {
            qstring s;
            s.insert("x", 0);
        },
        testing::ExitedWithCode(255), "kegsplit: qstring::insert: position out of range");
}

// Three cases: an empty target adopts the temporary's block, a short own text goes in front inside
// the temporary's larger block, and two small strings are simply appended.
TEST(qstring, AppendMovedTakesOverInsertsOrAppends)
{
    {
        qstring empty;
        qstring temp("a temporary on the heap, long enough");
        const char* block = temp.c_str();
        empty += std::move(temp);
        EXPECT_EQ(empty.c_str(), block);
    }
    {
        // Own buffer too small, the temporary's large enough: own text goes in front of it.
        qstring own("0123456789");
        qstring temp(64);
        temp.append("abcdefghij");
        const char* block = temp.c_str();
        own += std::move(temp);
        EXPECT_STREQ(own.c_str(), "0123456789abcdefghij");
        EXPECT_EQ(own.c_str(), block);
    }
    {
        qstring own("ab");
        own += qstring("cd");
        EXPECT_STREQ(own.c_str(), "abcd");
    }
}

// format() replaces the old text, and formatted() leaves no spare room: size is length plus the
// terminator.
TEST(qstring, FormatReplacesTheTextAndFormattedIsExact)
{
    qstring s("old text");
    s.format("%s_%u_%02u", "name", 12u, 3u);
    EXPECT_STREQ(s.c_str(), "name_12_03");
    EXPECT_EQ(s.length(), 10u);
    EXPECT_TRUE(TailIsZero(s));

    const qstring f = qstring::formatted("MAP%02d has %zu lines, and a long tail", 7, size_t(42));
    EXPECT_STREQ(f.c_str(), "MAP07 has 42 lines, and a long tail");
    EXPECT_EQ(f.size(), f.length() + 1);
}

TEST(qstring, EndsWith)
{
    // An empty string has no last character, so even '\0' does not match.
    EXPECT_FALSE(qstring().endsWith('\0'));
    EXPECT_TRUE(qstring("a/").endsWith('/'));
    EXPECT_FALSE(qstring("a/b").endsWith('/'));
}

TEST(qstring, JoinPathAndNormaliseSlashes)
{
    struct Case
    {
        const char* left;
        const char* right;
        const char* joined;
    };
    // One separator goes between the parts, and trailing separators are dropped. A left part
    // starting with two slashes of either kind makes the whole result use backslashes, and
    // otherwise every separator becomes '/'.
    const Case cases[] = {
        {"", "a/b", "a/b"},
        {"./dumpfmt/", "x", "./dumpfmt/x"},
        {"./dumpfmt", "MAP01", "./dumpfmt/MAP01"},
        {"./dumpfmt/", "/MAP01\\", "./dumpfmt/MAP01"},
        {".\\dumpfmt", "sounds\\a.wav", "./dumpfmt/sounds/a.wav"},
        {"\\\\host\\share", "/a/b", "\\\\host\\share\\a\\b"},
        {"//host/share//", "a", "\\\\host\\share\\a"},
        {"/", "", ""},
        {"a", "", "a"},
    };
    // Each case is checked through all three overloads that mix qstring and plain C strings.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.left) + " + " + c.right);
        EXPECT_STREQ(qstring::joinPath(qstring(c.left), c.right).c_str(), c.joined);
        EXPECT_STREQ(qstring::joinPath(c.left, qstring(c.right)).c_str(), c.joined);
        EXPECT_STREQ(qstring::joinPath(qstring(c.left), qstring(c.right)).c_str(), c.joined);
    }

    struct Normalise
    {
        const char* in;
        const char* out;
    };
    // Runs of separators collapse to one and trailing ones are removed, so "//" and "///" both
    // become empty.
    const Normalise texts[] = {
        {"./dumpfmt//MAP01\\", "./dumpfmt/MAP01"},
        {"\\\\host\\share//a/b", "\\\\host\\share\\a\\b"},
        {"//", ""},
        {"///", ""},
        {"a\\\\b", "a/b"},
        {"", ""},
    };
    for (const Normalise& t : texts)
    {
        SCOPED_TRACE(t.in);
        qstring s(t.in);
        NormaliseSlashes(s);
        EXPECT_STREQ(s.c_str(), t.out);
        EXPECT_EQ(s.length(), std::strlen(t.out));
        EXPECT_TRUE(TailIsZero(s));
    }
}
