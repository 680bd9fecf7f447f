/*
 * Tests for zelArray, zelStack and zelUniquePtr: growth by granularity, zero-filled appends,
 * keeping values through reallocation, element lifetimes, allocation and copy failures, and the
 * conditions of failed assertions. Tracked and Fragile count their live instances, and the
 * TrackedTest fixture resets Tracked's count before each test and expects it back at zero
 * afterwards, so each container in such a test must destroy every element it made. Assertions are
 * checked by comparing the conditions gathered by a RecordedAsserts object with the expected list.
 */
#include "reduda/containers/array.h"
#include "reduda/containers/stack.h"
#include "reduda/containers/uniquePtr.h"
#include "reduda/text/kstring.h"

#include "RecordedAsserts.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

static_assert(!std::is_trivially_copyable_v<zelStr>, "a zelStr points into itself: it moves by construction");
static_assert(!std::is_copy_constructible_v<zelUniquePtr<int>> && std::is_move_constructible_v<zelUniquePtr<int>>,
              "an owning pointer moves and is never copied");

namespace {

// Counts its live instances; not trivially copyable, so arrays move it element by element.
struct Tracked {
    // Constructions minus destructions; copies and moves count too, because the object moved from
    // is still destroyed later.
    static inline int s_live = 0;
    int value = 0;
    Tracked() { ++s_live; }
    explicit Tracked(int v) : value(v) { ++s_live; }
    Tracked(const Tracked& other) : value(other.value) { ++s_live; }
    Tracked(Tracked&& other) noexcept : value(other.value) { ++s_live; }
    // Assignment makes no object, so it leaves s_live alone.
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --s_live; }
};

struct PlainRecord {
    int a;
    double b;
    void* c;
};

// Large enough that a few billion of them cannot be allocated.
struct BigPlainRecord {
    int a;
    char payload[1024];
};
// The zelStr member makes this record not trivially copyable, so its growth goes element by
// element, unlike BigPlainRecord.
struct BigRecord {
    zelStr name;
    char payload[1024];
};

class TrackedTest : public ::testing::Test {
protected:
    void SetUp() override { Tracked::s_live = 0; }
    void TearDown() override { EXPECT_EQ(Tracked::s_live, 0); }
};

template <typename T>
void AppendN(zelArray<T>& array, int n)
{
    for (int i = 0; i < n; ++i)
        array.Append();
}

} // namespace

// With granularity 64 the 64th append already raises capacity to 128, as the 4th does to 8 with
// granularity 4; with granularity 1 the table expects capacity equal to the count.
TEST(ZelArray, GrowsByGranularityKeepingOneSlotFree)
{
    struct Case {
        uint32_t granularity;
        int appends;
        uint32_t capacity;
    };
    const Case cases[] = {
        {64, 1, 64}, {64, 63, 64}, {64, 64, 128}, {64, 127, 128}, {64, 128, 192},
        {1, 1, 1}, {1, 2, 2}, {1, 3, 3}, {4, 3, 4}, {4, 4, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.granularity) + " x" + std::to_string(c.appends));
        zelArray<int> ints;
        ints.SetGranularity(c.granularity);
        AppendN(ints, c.appends);
        EXPECT_EQ(ints.Capacity(), c.capacity);
        EXPECT_EQ(ints.Length(), static_cast<uint32_t>(c.appends));

        // The same expectations for an element type that is not trivially copyable, so both ways
        // of growing are held to one rule.
        zelArray<zelStr> strings;
        strings.SetGranularity(c.granularity);
        AppendN(strings, c.appends);
        EXPECT_EQ(strings.Capacity(), c.capacity);
    }
}

TEST(ZelArray, AppendedElementsStartEmpty)
{
    zelArray<PlainRecord> records;
    for (int i = 0; i < 10; ++i)
        records.Append() = PlainRecord{i + 1, 2.5, &records};
    records.Resize(2);  // the slots after the second keep their old bytes
    // The third slot held {3, 2.5, &records} before Resize(2); Append must clear it instead of
    // handing back those bytes.
    const PlainRecord& fresh = records.Append();
    EXPECT_EQ(fresh.a, 0);
    EXPECT_EQ(fresh.b, 0.0);
    EXPECT_EQ(fresh.c, nullptr);
    EXPECT_EQ(records[1].a, 2);

    zelArray<zelStr> strings;
    EXPECT_STREQ(strings.Append().c_str(), "");
}

TEST(ZelArray, PlainElementsKeepValuesThroughReallocation)
{
    zelArray<uint64_t> values;
    // Granularity 3 makes a thousand appends reallocate over three hundred times.
    values.SetGranularity(3);
    for (uint64_t i = 0; i < 1000; ++i)
        values.Append() = i * 7919;
    for (uint32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(values[i], i * 7919u);
}

TEST(ZelArray, InlineStringsSurviveManyGrowths)
{
    zelArray<zelStr> strings;
    strings.SetGranularity(1);  // every append re-allocates and moves every element
    for (int i = 0; i < 600; ++i) {
        // Every tenth text, such as "a heap string, number 0" at 23 characters, is too long to
        // stay inline; "s1" to "s599" are at most four.
        const std::string text = i % 10 == 0 ? "a heap string, number " + std::to_string(i) : "s" + std::to_string(i);
        strings.Append() = text.c_str();
    }
    for (uint32_t i = 0; i < strings.Length(); ++i) {
        const std::string text = i % 10 == 0 ? "a heap string, number " + std::to_string(i) : "s" + std::to_string(i);
        ASSERT_STREQ(strings[i].c_str(), text.c_str());
        ASSERT_EQ(strings[i].IsInline(), text.size() < 16);
    }
}

TEST_F(TrackedTest, ResizeToZeroDestroysEveryElement)
{
    zelArray<Tracked> array;
    for (int i = 0; i < 70; ++i)
        array.Append().value = i;
    EXPECT_EQ(Tracked::s_live, 70);
    array.Resize(0);
    EXPECT_EQ(Tracked::s_live, 0);
    EXPECT_EQ(array.Data(), nullptr);
    EXPECT_EQ(array.Capacity(), 0u);
    EXPECT_EQ(array.Length(), 0u);
    // Dropping to zero frees the storage but keeps the default granularity of 64.
    EXPECT_EQ(array.Granularity(), 64u);

    zelArray<zelStr> strings;
    strings.Append() = "a heap string that must be released";
    strings.Resize(0);
    EXPECT_EQ(strings.Data(), nullptr);
}

TEST_F(TrackedTest, ResizeBelowLengthLowersLengthAndDestroysTheRest)
{
    zelArray<Tracked> array;
    array.SetGranularity(4);
    for (int i = 0; i < 10; ++i)
        array.Append().value = i;
    // The new length is rounded up to the granularity: 3 becomes 4 here, and 5 becomes 8 for the
    // ints below.
    array.Resize(3);
    EXPECT_EQ(array.Length(), 3u);
    EXPECT_EQ(array.Capacity(), 4u);
    EXPECT_EQ(Tracked::s_live, 3);
    EXPECT_EQ(array[2].value, 2);

    zelArray<int> ints;
    ints.SetGranularity(4);
    AppendN(ints, 10);
    ints.Resize(5);
    EXPECT_EQ(ints.Length(), 5u);
    EXPECT_EQ(ints.Capacity(), 8u);
    ints.Reserve(2);  // never shrinks
    EXPECT_EQ(ints.Capacity(), 8u);
}

TEST_F(TrackedTest, AppendingAnArrayCopiesItsElements)
{
    zelArray<Tracked> a;
    zelArray<Tracked> b;
    for (int i = 0; i < 3; ++i) {
        a.Append().value = i;
        b.Append().value = 10 + i;
    }
    a.Append(b);
    // Appending the array to itself copies its six elements while it may be reallocating, giving
    // twelve.
    a.Append(a);
    std::vector<int> values;
    for (const Tracked& t : a)
        values.push_back(t.value);
    EXPECT_EQ(values, (std::vector<int>{0, 1, 2, 10, 11, 12, 0, 1, 2, 10, 11, 12}));
    EXPECT_EQ(b.Length(), 3u);
    // Twelve in a plus three in b; the copies and the assignment below must all be destroyed by
    // the time the fixture checks for zero.
    EXPECT_EQ(Tracked::s_live, 15);

    zelArray<Tracked> copy(a);
    zelArray<Tracked> moved(std::move(copy));
    EXPECT_EQ(copy.Length(), 0u);
    EXPECT_EQ(moved.Length(), 12u);
    b = moved;
    EXPECT_EQ(b.Length(), 12u);
    EXPECT_EQ(b[11].value, 12);
}

TEST(ZelArray, FailedAllocationThrowsAndKeepsStorage)
{
    zelArray<BigPlainRecord> plain;
    plain.Append().a = 7;
    const uint32_t capacity = plain.Capacity();
    EXPECT_THROW(plain.Reserve(UINT32_MAX), std::bad_alloc);  // rounds past 32 bits
    // 4294967231 rounds to 4294967232, still within 32 bits, so this one fails on size alone: that
    // many 1028-byte records cannot be allocated.
    EXPECT_THROW(plain.Reserve(UINT32_MAX - 64), std::bad_alloc);
    EXPECT_EQ(plain.Capacity(), capacity);
    EXPECT_EQ(plain.Length(), 1u);
    EXPECT_EQ(plain[0].a, 7);

    zelArray<BigRecord> big;
    big.Append().name = "still here after a failed growth";
    // A failed growth must leave the heap string of the kept element untouched.
    EXPECT_THROW(big.Reserve(UINT32_MAX - 64), std::bad_alloc);
    EXPECT_EQ(big.Length(), 1u);
    EXPECT_STREQ(big[0].name.c_str(), "still here after a failed growth");
}

namespace {
// Its copy throws once armed; its move may throw, so growth copies it.
struct Fragile {
    static inline int s_copiesLeft = -1;
    static inline int s_live = 0;
    std::string text;
    Fragile() { ++s_live; }
    Fragile(const Fragile& other) : text(other.text)
    {
        if (s_copiesLeft == 0)
            throw std::runtime_error("copy refused");
        // A negative count means unarmed: copies never throw.
        if (s_copiesLeft > 0)
            --s_copiesLeft;
        ++s_live;
    }
    Fragile(Fragile&& other) noexcept(false) : text(std::move(other.text)) { ++s_live; }
    Fragile& operator=(const Fragile&) = default;
    ~Fragile() { --s_live; }
};
} // namespace

TEST(ZelArray, GrowthThatFailsPartWayKeepsTheElements)
{
    Fragile::s_live = 0;
    {
        zelArray<Fragile> array;
        array.SetGranularity(1);
        for (int i = 0; i < 5; ++i)
            array.Append().text = "element " + std::to_string(i);
        // Two copies succeed and bring the count to 0, and the third throws.
        Fragile::s_copiesLeft = 2;  // the growth below fails at its third element
        EXPECT_THROW(array.Append(), std::runtime_error);
        Fragile::s_copiesLeft = -1;
        EXPECT_EQ(array.Length(), 5u);
        EXPECT_EQ(array.Capacity(), 5u);
        for (uint32_t i = 0; i < 5; ++i)
            EXPECT_EQ(array[i].text, "element " + std::to_string(i));
        // The two copies made before the throw must have been destroyed, or seven would be live.
        EXPECT_EQ(Fragile::s_live, 5);
    }
    EXPECT_EQ(Fragile::s_live, 0);
}

TEST(ZelArray, AssertionsNameTheirConditions)
{
    struct Case {
        const char* name;
        void (*action)();
        std::vector<std::string> conditions;
    };
    // Each case lists the conditions expected in order: none for clearing an empty array, and for
    // the stack only the read of index 4 out of 4 slots, since index 3 is in range.
    const Case cases[] = {
        {"Clear of an array that never allocated", [] { zelArray<zelStr>().Clear(); }, {}},
        {"Last of an empty array", [] { zelArray<int> a; (void)a.Last(); }, {"m_dwLength > 0"}},
        {"Reserve 0 without storage", [] { zelArray<int>().Reserve(0); }, {"newSize != 0"}},
        {"rounding with granularity 0",
         [] {
             zelArray<int> a;
             a.SetGranularity(0);
             (void)a.RoundToGranularity(5);
         },
         {"m_dwGranularity > 0"}},
        {"stack Init 0", [] { zelStack<int>().Init(0); }, {"stackSize != 0"}},
        {"stack index past the slots",
         [] {
             zelStack<int> s;
             s.Init(4);
             (void)s[3];
             (void)s[4];
         },
         {"index < length"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedAsserts asserts;
        c.action();
        EXPECT_EQ(asserts.Conditions(), c.conditions);
        // Each recorded file must contain "containers", which places the assertion inside the
        // container code, not in this test.
        for (const RecordedAssert& entry : asserts.All())
            EXPECT_TRUE(entry.file.find("containers") != std::string::npos) << entry.file;
    }
}

// Length counts slots and Top counts pushes: the 513th push doubles 512 slots to 1024, and slot
// 513 holds an empty string.
TEST(ZelStack, GrowsByItsSizeCopyingPushedElements)
{
    zelStack<zelStr> stack;
    stack.Init(512);
    for (int i = 0; i < 512; ++i)
        stack.Push() = std::to_string(i).c_str();
    EXPECT_EQ(stack.Length(), 512u);
    stack.Push() = "the 513th";
    EXPECT_EQ(stack.Length(), 1024u);
    EXPECT_EQ(stack.Top(), 513u);
    for (uint32_t i = 0; i < 512; ++i)
        ASSERT_STREQ(stack[i].c_str(), std::to_string(i).c_str());
    EXPECT_STREQ(stack[512].c_str(), "the 513th");
    EXPECT_STREQ(stack[513].c_str(), "");
}

TEST_F(TrackedTest, StackInitDropsItsElements)
{
    zelStack<Tracked> stack;
    stack.Init(8);
    stack.Push().value = 1;
    // Init constructs every slot, not just the pushed one, and a second Init destroys those eight
    // before making three and resetting Top.
    EXPECT_EQ(Tracked::s_live, 8);
    stack.Init(3);
    EXPECT_EQ(Tracked::s_live, 3);
    EXPECT_EQ(stack.Top(), 0u);
}

TEST(ZelStack, PushWithoutSizeAssertsAndThrows)
{
    RecordedAsserts asserts;
    zelStack<int> stack;
    // The assertion alone does not stop a push without slots: Push also throws.
    EXPECT_THROW(stack.Push(), std::logic_error);
    EXPECT_EQ(asserts.Conditions(), std::vector<std::string>{"stackSize != 0"});
}

namespace {
struct Base {
    static inline int s_deleted = 0;
    virtual ~Base() = default;
};
struct Derived : Base {
    ~Derived() override { ++s_deleted; }
};
} // namespace

TEST(ZelUniquePtr, DeletesThroughVirtualDestructorOnceOwnershipEnds)
{
    Base::s_deleted = 0;
    {
        zelUniquePtr<Base> first(new Derived);
        zelUniquePtr<Base> second(std::move(first));
        EXPECT_EQ(first.Get(), nullptr);
        EXPECT_EQ(Base::s_deleted, 0);
        // Move-assigning a new pointer deletes the object owned before; the moved-from first owns
        // nothing and deletes nothing.
        second = zelUniquePtr<Base>(new Derived);
        EXPECT_EQ(Base::s_deleted, 1);
        second.Reset();
        EXPECT_EQ(Base::s_deleted, 2);
        // This third object is deleted only when second leaves the scope.
        second.Reset(new Derived);
    }
    EXPECT_EQ(Base::s_deleted, 3);
}
