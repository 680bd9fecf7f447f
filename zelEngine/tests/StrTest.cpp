/*
 * Tests zelStr, a text type that keeps up to 15 characters in an inline 16-byte buffer and moves
 * longer text to a heap buffer. The cases trace how length, appends, Resize and the capacity
 * constructor pick that buffer and its size. They also check that every byte after the text stays
 * zero, and cover moves, copies, null and overlapping sources, ASCII-only case folding, and path
 * helpers that accept both slash kinds but write backslashes. The last group checks fmt formatting
 * and a back inserter. TailIsZero and Texts are shared helpers, and the test that uses the
 * constinit globals clears them again before it ends.
 */
#include "reduda/text/kstring.h"

#include "RecordedAsserts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Constant-initialised: usable from any static initialiser, before this file's own run.
constinit zelStr g_constantString;
// Like the string, the array starts empty; its one test appends to it and clears it before
// returning.
constinit zelArray<zelStr> g_constantArray;

// Every byte of the buffer after the text up to its end is zero.
bool TailIsZero(zelStr& s)
{
    const char* p = s.Data();
    // The range runs from Length up to Capacity and includes the terminator, so inline "abc" has
    // bytes 3 to 15 checked.
    return std::all_of(p + s.Length(), p + s.Capacity(), [](char c) { return c == '\0'; });
}

// Copies each element's c_str into a std::string so a whole array can be compared and printed with
// one EXPECT_EQ.
std::vector<std::string> Texts(const zelArray<zelStr>& array)
{
    std::vector<std::string> texts;
    for (const zelStr& s : array)
        texts.emplace_back(s.c_str());
    return texts;
}

} // namespace

TEST(ZelStr, TextLengthPicksInlineOrRoundedHeapBuffer)
{
    struct Case {
        size_t length;
        bool isInline;
        uint64_t capacity;
    };
    // Heap capacity is the length plus the NUL, rounded up to a multiple of 32: length 31 needs 32
    // bytes and gets 32, while length 32 needs 33 and gets 64; length 15 still fits inline with
    // its NUL.
    const Case cases[] = {
        {0, true, 16}, {1, true, 16}, {15, true, 16}, {16, false, 32},
        {31, false, 32}, {32, false, 64}, {63, false, 64}, {64, false, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'x');
        zelStr constructed(text.c_str());
        // Assigning into a default, inline string is checked next to construction, so both paths
        // must apply the same sizing rule.
        zelStr assigned;
        assigned = text.c_str();
        for (zelStr* s : {&constructed, &assigned}) {
            EXPECT_EQ(s->IsInline(), c.isInline);
            EXPECT_EQ(s->Capacity(), c.capacity);
            EXPECT_EQ(s->Length(), c.length);
            EXPECT_EQ(std::string(s->c_str()), text);
            EXPECT_TRUE(TailIsZero(*s));
        }
    }
}

TEST(ZelStr, ConstantInitialisedStringsTakeText)
{
    // A constinit default string is inline and empty before any code has touched it.
    EXPECT_TRUE(g_constantString.IsInline());
    EXPECT_STREQ(g_constantString.c_str(), "");
    // 31 characters plus the NUL fill a 32-byte heap buffer, so the global leaves its inline state
    // here.
    g_constantString = "a text long enough for the heap";
    g_constantArray.Append() = g_constantString;
    EXPECT_STREQ(g_constantArray.Last().c_str(), "a text long enough for the heap");
    // Clearing both globals leaves them empty and inline for anything that reads them later.
    g_constantString.Clear();
    g_constantArray.Clear();
}

TEST(ZelStr, CharacterAppendsGrowInStepsOf32)
{
    zelStr s;
    std::vector<std::pair<int, uint64_t>> growths;  // (character number, new capacity)
    for (int i = 1; i <= 100; ++i) {
        const uint64_t before = s.Capacity();
        s += static_cast<char>('a' + i % 26);
        if (s.Capacity() != before)
            growths.emplace_back(i, s.Capacity());
    }
    // Capacity changes only when length plus NUL would pass it: the 16th character leaves inline
    // for 32, the 32nd needs 33 bytes and gets 64, and each later growth adds one step of 32
    // rather than doubling.
    const std::vector<std::pair<int, uint64_t>> expected = {{16, 32}, {32, 64}, {64, 96}, {96, 128}};
    EXPECT_EQ(growths, expected);
    s += '\0';  // a NUL is no text: the length would count past the terminator
    EXPECT_EQ(s.Length(), 100u);
    // The length and the C-string length must still agree after the NUL append.
    EXPECT_EQ(std::char_traits<char>::length(s.c_str()), 100u);
    EXPECT_TRUE(TailIsZero(s));
}

TEST(ZelStr, ResizeRoundsKeepsOrDropsAndCuts)
{
    struct Case {
        const char* name;
        std::string text;
        uint64_t n;
        bool keep;
        uint64_t capacity;
        std::string result;
    };
    const std::string twenty(20, 'h');
    const std::string forty(40, 'f');
    // Resize rounds n up to a multiple of 32 (8 and 10 to 32, 40 to 64, 100 to 128); a heap string
    // stays on the heap even for a small n. With keep, text longer than the new capacity minus one
    // is cut: forty bytes in 32 leave 31. Without keep the text is emptied, and n of 0 or an
    // inline n up to 16 leaves the string unchanged.
    const Case cases[] = {
        {"heap shrinks to 32 and keeps 20 bytes", twenty, 8, true, 32, twenty},
        {"inline moves to 64", "abc", 40, true, 64, "abc"},
        {"inline without keep empties", "abc", 40, false, 64, ""},
        {"inline up to 16 does nothing", "abc", 16, false, 16, "abc"},
        {"zero does nothing", twenty, 0, false, 32, twenty},
        {"heap shrink cuts the text", forty, 10, true, 32, forty.substr(0, 31)},
        {"heap without keep empties", forty, 100, false, 128, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zelStr s(c.text.c_str());
        // The keep flag alone decides whether the existing text survives the new buffer.
        s.Resize(c.n, c.keep);
        EXPECT_EQ(s.Capacity(), c.capacity);
        EXPECT_EQ(std::string(s.c_str()), c.result);
        EXPECT_EQ(s.Length(), c.result.size());
        EXPECT_TRUE(TailIsZero(s));
    }
}

TEST(ZelStr, CapacityConstructorAllocatesExactlyAboveInline)
{
    struct Case {
        uint64_t n;
        bool isInline;
        uint64_t capacity;
    };
    // Unlike text-driven sizing, an explicit capacity above 16 is allocated exactly, with no
    // rounding: 17 gives 17 and 100 gives 100; 16 or less stays inline.
    for (const Case& c : {Case{0, true, 16}, Case{16, true, 16}, Case{17, false, 17}, Case{100, false, 100}}) {
        SCOPED_TRACE(c.n);
        zelStr s(c.n);
        EXPECT_EQ(s.IsInline(), c.isInline);
        EXPECT_EQ(s.Capacity(), c.capacity);
        EXPECT_EQ(s.Length(), 0u);
        EXPECT_TRUE(TailIsZero(s));
    }
}

TEST(ZelStr, MoveHandsOverHeapBufferAndCopiesInlineText)
{
    zelStr inlineSource("short");
    zelStr fromInline(std::move(inlineSource));
    EXPECT_STREQ(fromInline.c_str(), "short");
    EXPECT_TRUE(fromInline.IsInline());
    // An inline buffer cannot be handed over, so its bytes are copied.
    EXPECT_STREQ(inlineSource.c_str(), "short");  // an inline source is left as it was

    zelStr heapSource("a text long enough for the heap");
    // The buffer address is kept to show the move assignment takes this exact allocation instead
    // of copying it.
    const char* buffer = heapSource.c_str();
    zelStr target("another text that lives on the heap");
    target = std::move(heapSource);
    EXPECT_EQ(target.c_str(), buffer);
    EXPECT_STREQ(target.c_str(), "a text long enough for the heap");
    // The moved-from string is reset to an empty inline 16-byte state, so it stays usable.
    EXPECT_TRUE(heapSource.IsInline());
    EXPECT_EQ(heapSource.Length(), 0u);
    EXPECT_EQ(heapSource.Capacity(), 16u);

    // A self-move must leave the text readable, not freed or reset.
    target = std::move(target);
    EXPECT_STREQ(target.c_str(), "a text long enough for the heap");
}

TEST(ZelStr, CopiesAreIndependent)
{
    zelStr original("a text long enough for the heap");
    zelStr copy(original);
    zelStr assigned("x");
    assigned = original;
    copy[0] = 'A';
    assigned[0] = 'B';
    EXPECT_STREQ(original.c_str(), "a text long enough for the heap");
    // Distinct buffers confirm the copy allocated its own heap memory rather than sharing the
    // original's.
    EXPECT_NE(copy.c_str(), original.c_str());
    // Self-assignment must keep the text, including the 'B' written just before.
    assigned = assigned;
    EXPECT_STREQ(assigned.c_str(), "B text long enough for the heap");
}

TEST(ZelStr, NullTextIsEmptyAndAssignKeepsHeapBuffer)
{
    zelStr fromNull(static_cast<const char*>(nullptr));
    EXPECT_EQ(fromNull.Length(), 0u);
    EXPECT_STREQ(fromNull.c_str(), "");

    zelStr s("a text long enough for the heap");
    // Assigning null empties the text but keeps the 32-byte heap buffer for reuse.
    s.Assign(static_cast<const char*>(nullptr));
    EXPECT_EQ(s.Length(), 0u);
    EXPECT_FALSE(s.IsInline());
    EXPECT_EQ(s.Capacity(), 32u);
    EXPECT_TRUE(TailIsZero(s));

    // Clear, unlike an empty Assign, drops the heap buffer and returns to the inline 16 bytes.
    s.Clear();
    EXPECT_TRUE(s.IsInline());
    EXPECT_EQ(s.Capacity(), 16u);
}

TEST(ZelStr, TextViewStopsAtEmbeddedNul)
{
    // Five bytes are given, but the text ends at the embedded NUL, leaving a length of 2.
    zelStr s(std::string_view("ab\0cd", 5));
    EXPECT_EQ(s.Length(), 2u);
    EXPECT_STREQ(s.c_str(), "ab");
}

// Texts taken from inside the string itself, across growth: the source must be read
// after the buffer moved, or by memmove when it overlaps.
TEST(ZelStr, SelfAppendKeepsText)
{
    struct Case {
        std::string text;
    };
    // "abc" doubles within the inline buffer; 15, 20 and 31 characters each need a bigger buffer
    // when doubled, so the source still points into the old one while the copy is made.
    for (const Case& c : {Case{"abc"}, Case{std::string(15, 'i')}, Case{std::string(20, 'h')},
                          Case{std::string(31, 'g')}}) {
        SCOPED_TRACE(c.text.size());
        zelStr s(c.text.c_str());
        s += s;
        EXPECT_EQ(std::string(s.c_str()), c.text + c.text);

        zelStr t(c.text.c_str());
        // The source begins one byte inside the string's own buffer.
        t.Append(t.c_str() + 1);
        EXPECT_EQ(std::string(t.c_str()), c.text + c.text.substr(1));

        zelStr p(c.text.c_str());
        // Joining a path to itself puts one backslash between the two copies.
        p.AppendPath(p);
        EXPECT_EQ(std::string(p.c_str()), c.text + "\\" + c.text);
    }
}

TEST(ZelStr, OverlappingAssignMovesText)
{
    // One text fits inline and one needs the heap, so overlap is checked in both buffer kinds.
    for (const std::string text : {"abcdef", "abcdefghijklmnopqrstuvwxyz0123456789"}) {
        SCOPED_TRACE(text);
        zelStr s(text.c_str());
        // The source starts two bytes into the destination, so the copy overlaps forwards.
        s.Assign(s.c_str() + 2);
        EXPECT_EQ(std::string(s.c_str()), text.substr(2));

        zelStr v(text.c_str());
        // A view of three bytes inside the buffer must be copied before the terminator is written
        // at index 3.
        v.Assign(std::string_view(v.c_str() + 1, 3));
        EXPECT_EQ(std::string(v.c_str()), text.substr(1, 3));

        zelStr same(text.c_str());
        // Assigning the string's own text is an overlap with offset zero.
        same = same.c_str();
        EXPECT_EQ(std::string(same.c_str()), text);
    }
}

TEST(ZelStr, ConcatenationOperatorsLeaveOperandsAlone)
{
    const zelStr left("left-");
    const zelStr right("right side of the text");
    EXPECT_STREQ((left + right).c_str(), "left-right side of the text");
    EXPECT_STREQ((left + "c").c_str(), "left-c");
    EXPECT_STREQ(("c" + right).c_str(), "cright side of the text");
    EXPECT_STREQ(left.c_str(), "left-");
    EXPECT_STREQ(right.c_str(), "right side of the text");
    // The 27-character result plus its NUL rounds to 32.
    EXPECT_EQ((left + right).Capacity(), 32u);
}

TEST(ZelStr, IndexPastLengthAsserts)
{
    zelStr s("abc");
    const zelStr& cs = s;
    {
        // Asserts raised while this object is in scope are read back through All(); index 3 of
        // "abc" is the terminator, which is allowed.
        RecordedAsserts asserts;
        EXPECT_EQ(cs[3], '\0');
        EXPECT_EQ(s[2], 'c');
        EXPECT_TRUE(asserts.All().empty());
    }
    RecordedAsserts asserts;
    (void)cs[4];
    (void)s[5];
    ASSERT_EQ(asserts.All().size(), 2u);
    for (const RecordedAssert& entry : asserts.All()) {
        EXPECT_EQ(entry.condition, "index <= length");
        EXPECT_NE(entry.file.find("kstring"), std::string::npos) << entry.file;
    }
}

TEST(ZelStr, ContainsNoCaseFoldsOnlyAsciiLetters)
{
    struct Case {
        const char* text;
        const char* sub;
        bool expected;
    };
    // An empty or null search text counts as found; a longer search text than the text is never
    // found.
    const Case cases[] = {
        {"Developer", "VELO", true},
        {"listcmds", "", true},
        {"ab", "abc", false},
        {"\xC3\x84", "\xC3\xA4", false},  // non-ASCII letters do not fold
        {"abc", "BC", true},
        {"abcd", "cdx", false},
        {"", "", true},
        {"[x]", "{X}", false},  // '[' and '{' differ by the case bit but are not letters
        {"name", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + (c.sub ? c.sub : "(null)"));
        EXPECT_EQ(zelStr(c.text).ContainsNoCase(c.sub), c.expected);
    }
    zelStr self("Some Text");
    // Searching a string for its own text must work even though both pointers are the same.
    EXPECT_TRUE(self.ContainsNoCase(self.c_str()));
}

TEST(ZelStr, EqualsNoCaseFoldsOnlyAsciiLetters)
{
    struct Case {
        const char* a;
        const char* b;
        bool expected;
    };
    const Case cases[] = {
        {"-BasePath", "-basepath", true},
        {"AZ", "az", true},
        {"", "", true},
        {"abc", "abcd", false},  // a prefix is not equal, either way round
        {"abcd", "abc", false},
        {"", "a", false},
        {"@[", "`{", false},  // the bytes next to 'A' and 'Z' differ by the case bit too
        {"\xC3\x84", "\xC3\xA4", false},
        {"abc", "abd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(zelEqualsNoCase(c.a, c.b), c.expected);
        // Each pair is checked in both orders, so the comparison must be symmetric, including for
        // a prefix.
        EXPECT_EQ(zelEqualsNoCase(c.b, c.a), c.expected);
    }
}

TEST(ZelStr, LastSeparatorAndSubstr)
{
    struct SepCase {
        const char* text;
        uint64_t expected;
    };
    // Either slash counts: in "a\\b/c" the '/' at index 3 is last, and in "a/b\\" the trailing
    // backslash is.
    for (const SepCase& c : {SepCase{"", zelStr::kNpos}, SepCase{"abc", zelStr::kNpos}, SepCase{"a\\b/c", 3},
                             SepCase{"a/b\\", 3}, SepCase{"/", 0}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(zelStr(c.text).LastSeparatorIndex(), c.expected);
    }

    struct SubCase {
        uint64_t pos;
        uint64_t count;
        const char* expected;
    };
    const zelStr text("abcdef");
    // Substr clamps instead of failing: a count past the end stops at the end, and a position at
    // or past the length gives an empty string.
    for (const SubCase& c : {SubCase{0, zelStr::kNpos, "abcdef"}, SubCase{2, 2, "cd"}, SubCase{4, 100, "ef"},
                             SubCase{6, 1, ""}, SubCase{99, zelStr::kNpos, ""}, SubCase{1, 0, ""}}) {
        SCOPED_TRACE(c.pos);
        EXPECT_STREQ(text.Substr(c.pos, c.count).c_str(), c.expected);
    }
}

TEST(ZelStr, NormalizePathCollapsesSeparatorsAndKeepsRoots)
{
    struct Case {
        const char* path;
        const char* expected;
    };
    // Runs of either slash become one backslash and a trailing one is dropped. A leading pair is
    // kept as a network prefix, so four leading backslashes become that pair plus one. Root paths
    // keep their separator, and "1:\\" loses it because a digit is not taken as a drive.
    const Case cases[] = {
        {"a//b\\\\c/", "a\\b\\c"},
        {"\\\\server\\\\x", "\\\\server\\x"},
        {"\\\\\\\\x", "\\\\\\x"},
        {"a\\\\", "a"},
        {"/a/b", "\\a\\b"},
        {"", ""},
        {"C:", "C:"},
        // Roots keep their separator.
        {"/", "\\"},
        {"\\", "\\"},
        {"////", "\\"},
        {"\\\\", "\\"},
        {"C:\\", "C:\\"},
        {"C:/", "C:\\"},
        {"c:\\\\\\", "c:\\"},
        {"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\",
         "\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\"},
        {"C:\\dir\\", "C:\\dir"},
        {"1:\\", "1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        zelStr s(c.path);
        s.NormalizePath();
        EXPECT_STREQ(s.c_str(), c.expected);
        EXPECT_EQ(s.Length(), std::char_traits<char>::length(c.expected));
        EXPECT_TRUE(TailIsZero(s));
    }
}

TEST(ZelStr, AppendPathAndJoinPath)
{
    struct Case {
        const char* base;
        const char* other;
        const char* expected;
    };
    // Exactly one backslash joins the parts, and the other part's slashes are normalized too;
    // joining "C:" with nothing gives the drive root.
    const Case cases[] = {
        {"", "x/y/", "x\\y"},
        {"a", "b", "a\\b"},
        {"a\\", "\\b", "a\\b"},
        {"D:\\data\\", "logs/a.txt", "D:\\data\\logs\\a.txt"},
        {"C:", "", "C:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.other);
        zelStr s(c.base);
        s.AppendPath(zelStr(c.other));
        EXPECT_STREQ(s.c_str(), c.expected);

        const zelStr base(c.base);
        // JoinPath returns a new string and must leave the base as it was.
        EXPECT_STREQ(base.JoinPath(c.other).c_str(), c.expected);
        EXPECT_STREQ(base.c_str(), c.base);
    }
}

TEST(ZelStr, InsertSeparatorAtOrBeforeTheEnd)
{
    struct Case {
        const char* text;
        uint64_t pos;
        const char* expected;
    };
    const Case cases[] = {
        {"abc", 1, "a\\bc"}, {"abc", 0, "\\abc"}, {"abc", 3, "abc\\"}, {"abc", 4, "abc"}, {"", 0, "\\"},
        {"0123456789abcde", 7, "0123456\\789abcde"},  // 15 bytes: the 16th moves it to the heap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.pos));
        zelStr s(c.text);
        s.InsertSeparator(c.pos);
        EXPECT_STREQ(s.c_str(), c.expected);
        EXPECT_EQ(s.Length(), std::char_traits<char>::length(c.expected));
    }
}

TEST(ZelStr, SplitBySeparatorsNeedsASeparator)
{
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    // Pieces are appended after the existing entry, which must stay. Empty pieces between
    // separators are skipped, and text with no separator at all yields nothing.
    const Case cases[] = {
        {"\\a\\\\b\\", {"a", "b"}},
        {"a\\b", {"a", "b"}},
        {"ab", {}},
        {"", {}},
        {"\\\\/", {}},
        {"a/b\\c", {"a", "b", "c"}},
        {"/x", {"x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        zelArray<zelStr> out;
        out.Append() = "kept";
        zelStr(c.text).SplitBySeparators(out);
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(Texts(out), expected);
    }
}

TEST(ZelStrFormat, SpecificationsWorkAsOnACString)
{
    const char* const formats[] = {"{}", "{:>6}", "{:<6}|", "{:*^9}", "{:.2}", "[{0}{0}]", "{:>40}"};
    for (const char* text : {"ab", "a text long enough for the heap"}) {
        const zelStr s(text);
        for (const char* format : formats) {
            SCOPED_TRACE(std::string(format) + " " + text);
            // Every specification must give the same output for a zelStr as for the same const
            // char*, inline or on the heap.
            EXPECT_EQ(fmt::format(fmt::runtime(format), s), fmt::format(fmt::runtime(format), text));
        }
    }
    // A literal result guards against both sides going wrong in the same way.
    EXPECT_EQ(fmt::format("{:>6}", zelStr("ab")), "    ab");
}

TEST(ZelStrFormat, ParseWithoutClosingBraceThrowsInvalidFormat)
{
    fmt::formatter<zelStr> formatter;
    // A specification without its closing brace must be rejected.
    fmt::format_parse_context open(">6");
    try {
        formatter.parse(open);
        FAIL() << "no format error";
    } catch (const fmt::format_error& error) {
        EXPECT_STREQ(error.what(), "invalid format");
    }

    fmt::format_parse_context empty("");
    // An empty specification is accepted and parsing ends at its start.
    EXPECT_EQ(formatter.parse(empty), empty.begin());

    // The same error must surface through a full format call.
    EXPECT_THROW((void)fmt::format(fmt::runtime("{:>6"), zelStr("ab")), fmt::format_error);
}

TEST(ZelStrFormat, BackInserterAppendsEveryCharacter)
{
    zelStr s("head:");
    const std::string long_text(600, 'z');
    fmt::format_to(zelStr::BackInserter(s), "{}|{:>4}", long_text, 42);
    EXPECT_EQ(std::string(s.c_str()), "head:" + long_text + "|  42");
    // 5 + 600 + 1 + 4 = 610 characters; with the NUL that is 611, rounded to 640.
    EXPECT_EQ(s.Capacity(), 640u);  // 610 bytes and the NUL, in steps of 32
    EXPECT_TRUE(TailIsZero(s));

    zelStr copied;
    const std::string text = "copied through the inserter";
    // The inserter also works as a plain output iterator for standard algorithms.
    std::copy(text.begin(), text.end(), zelStr::BackInserter(copied));
    EXPECT_EQ(std::string(copied.c_str()), text);
}
