/*
 * Tests the string-keyed hash map. It covers growth through a fixed list of prime bucket counts
 * with every key still found afterwards, and two key kinds: byte-exact strings, and the
 * console-variable key that folds ASCII letters and hashes bytes as signed. It also covers
 * duplicate keys, first-value-wins insertion, and what Clear destroys. The helpers build distinct
 * keys, an independent copy of the console-variable hash, and a type that counts its own
 * destructions.
 */
#include "reduda/containers/typeMap.h"
#include "reduda/containers/uniquePtr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Distinct keys that all share one prefix, so the hash, not the first byte, must tell them apart.
std::string Key(int i)
{
    return "key_" + std::to_string(i);
}

// The console-variable key's hash written out independently: sdbm over the bytes with
// 'A'-'Z' folded, each taken as a signed 8-bit value.
uint32_t ReferenceCvarHash(const std::string& key)
{
    uint32_t h = 0;
    for (char c : key) {
        const char folded = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        // Going through signed char makes bytes from 0x80 up negative, and the cast to uint32_t
        // then wraps them: 0x80 becomes -128, which adds 0xFFFFFF80.
        const int32_t signedByte = static_cast<signed char>(folded);
        h = h * 65599u + static_cast<uint32_t>(signedByte);
    }
    return h;
}

// Counts every destruction in one static shared by all instances, so a test can see how many owned
// values a map deleted.
struct Counted {
    static inline int s_deleted = 0;
    virtual ~Counted() { ++s_deleted; }
};

} // namespace

TEST(ZelTMap, GrowsToNinetySevenAtTheFortyFirstInsertion)
{
    zelTMap<int> map;
    EXPECT_EQ(map.HashSize(), 53u);
    EXPECT_EQ(map.LoadFactor(), 0.0f);
    for (int i = 0; i < 40; ++i)
        map.Insert(Key(i).c_str(), i);
    EXPECT_EQ(map.HashSize(), 53u);
    // 40/53 is about 0.755. The table keeps 53 buckets here and only grows on the next insertion.
    EXPECT_EQ(map.LoadFactor(), 40.0f / 53.0f);
    map.Insert(Key(40).c_str(), 40);
    EXPECT_EQ(map.HashSize(), 97u);
    EXPECT_EQ(map.Count(), 41u);
    EXPECT_EQ(map.LoadFactor(), 41.0f / 97.0f);
    for (int i = 0; i <= 40; ++i) {
        const int* value = map.Find(Key(i).c_str());
        ASSERT_NE(value, nullptr) << Key(i);
        EXPECT_EQ(*value, i);
    }
    EXPECT_EQ(map.Find("missing"), nullptr);
}

TEST(ZelTMap, GrowsThroughThePrimesAndStopsAtTheLast)
{
    zelTMap<int> map;
    std::vector<uint64_t> sizes = {map.HashSize()};
    for (int i = 0; i < 80000; ++i) {
        map.Insert(Key(i).c_str(), i);
        if (map.HashSize() != sizes.back())
            sizes.push_back(map.HashSize());
    }
    // 80000 keys in the last size, 98317, load about 0.81. Growth stops at the last prime even
    // though the load stays above three quarters.
    const std::vector<uint64_t> expected = {53, 97, 193, 389, 769, 1543, 3079, 6151, 12289, 24593, 49157, 98317};
    EXPECT_EQ(sizes, expected);
    EXPECT_GT(map.LoadFactor(), 0.75f);
    for (int i = 0; i < 80000; i += 997)
        ASSERT_NE(map.Find(Key(i).c_str()), nullptr) << Key(i);
}

TEST(ZelTMap, DuplicateKeysKeepBothAndTheNewerComesFirstThroughGrowth)
{
    zelTMap<int, zelCvarKey> map;
    map.Insert("developer", 1);
    map.Insert("Developer", 2);
    EXPECT_EQ(map.Count(), 2u);
    ASSERT_NE(map.Find("developer"), nullptr);
    EXPECT_EQ(*map.Find("developer"), 2);
    // Insert never replaces an entry, so after 60 more keys there are 62 entries. That is one
    // growth, to 97 buckets, and 62/97 is about 0.64, so no second growth.
    for (int i = 0; i < 60; ++i)
        map.Insert(Key(i).c_str(), i);
    EXPECT_EQ(map.HashSize(), 97u);
    EXPECT_EQ(*map.Find("DEVELOPER"), 2);  // both share the new bucket, in the old order
}

TEST(ZelTMap, KeyTypeDecidesCaseFolding)
{
    struct Case {
        const char* inserted;
        const char* looked;
        bool cvarFinds;
        bool strFinds;
    };
    // '[' and '{' differ by 32, just as an upper- and lower-case letter do, but only 'A' to 'Z'
    // fold, so neither key kind matches them. The empty key is found by both kinds.
    const Case cases[] = {
        {"developer", "DEVELOPER", true, false},
        {"png", "PNG", true, false},
        {"png", "png", true, true},
        {"\xC3\xA4x", "\xC3\x84x", false, false},  // non-ASCII never folds
        {"a[", "A{", false, false},
        {"", "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.inserted) + " / " + c.looked);
        zelTMap<int, zelCvarKey> cvars;
        zelTMap<int> strings;
        cvars.Insert(c.inserted, 1);
        strings.Insert(c.inserted, 1);
        EXPECT_EQ(cvars.Find(c.looked) != nullptr, c.cvarFinds);
        EXPECT_EQ(strings.Find(c.looked) != nullptr, c.strFinds);
    }
}

TEST(ZelTMap, CvarKeyHashesHighBytesAsSigned)
{
    struct Case {
        std::string key;
        uint32_t expected;
    };
    // Worked values: a single 0x80 adds -128, giving 0xFFFFFF80. For "A\x80", 'A' folds to 97,
    // then 97*65599 - 128. A single 0xFF adds -1, giving 0xFFFFFFFF.
    const Case cases[] = {
        {"\x80", 0xFFFFFF80u},
        {"A\x80", 97u * 65599u - 128u},
        {"\xFF", 0xFFFFFFFFu},
        {"Developer", ReferenceCvarHash("developer")},
        {"Zf_BasePath\xC3\xA4\xFE", ReferenceCvarHash("zf_basepath\xC3\xA4\xFE")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(zelCvarKey::Hash(c.key.c_str()), c.expected);
        EXPECT_EQ(zelCvarKey::Hash(c.key.c_str()), ReferenceCvarHash(c.key));
    }
    // Byte-exact keys take the same bytes unsigned.
    EXPECT_EQ(zelTMapKeyTraits<zelStr>::Hash("\x80"), 0x80u);

    // A map finds high-byte keys inserted in another case through its hash.
    zelTMap<int, zelCvarKey> map;
    // The high bytes stay as they are and only the ASCII letters fold, so "Name" and "NAME" hash
    // alike. The 200 insertions also force rehashes along the way.
    for (int i = 0; i < 200; ++i)
        map.Insert(("\xC3\xA4Name_" + std::to_string(i)).c_str(), i);
    for (int i = 0; i < 200; ++i) {
        const int* value = map.Find(("\xC3\xA4NAME_" + std::to_string(i)).c_str());
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(*value, i);
    }
}

TEST(ZelTMap, FindOrInsertKeepsTheFirstValue)
{
    zelTMap<int> map;
    EXPECT_EQ(map.FindOrInsert("png", 1), 1);
    // FindOrInsert returns a reference to the stored value, and the 2 is ignored because the key
    // exists. Writing through the reference changes the map.
    int& again = map.FindOrInsert("png", 2);
    EXPECT_EQ(again, 1);
    again = 5;
    EXPECT_EQ(*map.Find("png"), 5);
    EXPECT_EQ(map.Count(), 1u);
}

TEST(ZelTMap, ClearDestroysOwnedValuesAndLeavesNoBuckets)
{
    Counted::s_deleted = 0;
    Counted notOwned;
    {
        zelTMap<zelUniquePtr<Counted>> owning;
        zelTMap<Counted*> pointers;
        for (int i = 0; i < 50; ++i) {
            // The owning map holds 50 values to delete. The pointer map holds 50 copies of one
            // stack object that it must never delete.
            owning.Insert(Key(i).c_str(), zelUniquePtr<Counted>(new Counted));
            pointers.Insert(Key(i).c_str(), &notOwned);
        }
        owning.Clear();
        pointers.Clear();
        // Exactly 50 deletions after both Clears shows that only the owning map destroyed its
        // values.
        EXPECT_EQ(Counted::s_deleted, 50);
        EXPECT_FALSE(owning.HasBuckets());
        EXPECT_EQ(owning.Count(), 0u);
        EXPECT_EQ(owning.Find(Key(0).c_str()), nullptr);

        // A cleared map takes entries again.
        owning.Insert("again", zelUniquePtr<Counted>(new Counted));
        EXPECT_NE(owning.Find("again"), nullptr);
    }
    // The 51st deletion is the value inserted after Clear, destroyed when the map leaves scope.
    EXPECT_EQ(Counted::s_deleted, 51);
}

TEST(ZelTMap, NodeRemovedThroughItsOwnerLowersTheCount)
{
    zelTMap<int> map;
    map.Insert("a", 1);
    auto& node = map.Insert("b", 2);
    ASSERT_NE(node.m_pOwner, nullptr);
    // NodeRemoved lowers only the count. A load of 1/53 shows the bucket count stayed at 53.
    node.m_pOwner->NodeRemoved();
    EXPECT_EQ(map.Count(), 1u);
    EXPECT_EQ(map.LoadFactor(), 1.0f / 53.0f);
}
