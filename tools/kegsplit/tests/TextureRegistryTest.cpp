#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TextureRegistry.h"

namespace
{
// A drawn texture of the given size whose rows are `rows`.
DVTexture Image(uint32_t width, uint32_t height, const std::vector<uint8_t>& rows, uint32_t index = 0)
{
    // Store the rows by columns, as a lump does, and draw them back.
    std::vector<uint8_t> stored(rows.size());
    for (uint32_t x = 0; x < width; ++x)
        for (uint32_t y = 0; y < height; ++y)
            stored[size_t(x) * height + y] = rows[size_t(y) * width + x];
    DVTexture t;
    t.width = width;
    t.height = height;
    t.index = index;
    t.DrawToBuffer(stored.data(), stored.size());
    return t;
}

std::vector<uint8_t> Filled(size_t n, uint8_t value)
{
    return std::vector<uint8_t>(n, value);
}

TEST(TextureRegistry, SameImageInTwoMapsGetsOneId)
{
    TextureRegistry registry;
    DVTexture first = Image(2, 2, {1, 2, 3, 4}, 4);
    DVTexture other = Image(2, 2, {9, 9, 9, 9}, 1);
    DVTexture again = Image(2, 2, {1, 2, 3, 4}, 0);
    registry.Register(first, 1, 4);
    registry.Register(other, 1, 1);
    registry.Register(again, 3, 0);

    ASSERT_EQ(registry.unique().size(), 2u);
    EXPECT_EQ(registry.Find(1, 4), registry.Find(3, 0));
    EXPECT_EQ(registry.UniqueId(1, 4), 0);
    EXPECT_EQ(registry.UniqueId(3, 0), 0);
    EXPECT_EQ(registry.UniqueId(1, 1), 1);
    // The record keeps the first texture's local index.
    EXPECT_EQ(registry.unique()[0]->index, 4u);
}

// The new image moves into the registry with its buffers; a known image leaves the
// registered texture its own.
TEST(TextureRegistry, TakesOverTheBuffersOfNewImagesOnly)
{
    TextureRegistry registry;
    DVTexture first = Image(2, 2, {1, 2, 3, 4});
    DVTexture duplicate = Image(2, 2, {1, 2, 3, 4});
    const uint8_t* rows = first.rows.get();
    registry.Register(first, 1, 0);
    registry.Register(duplicate, 1, 1);

    EXPECT_EQ(first.rows, nullptr);
    EXPECT_EQ(first.rawCopy, nullptr);
    ASSERT_NE(duplicate.rows, nullptr);
    EXPECT_EQ(registry.unique()[0]->rows.get(), rows);
    ASSERT_NE(registry.unique()[0]->rawCopy, nullptr);
    EXPECT_EQ(std::memcmp(registry.unique()[0]->rawCopy.get(), "\1\3\2\4", 4), 0);
    EXPECT_STREQ(registry.unique()[0]->hasher.DigestText().c_str(), duplicate.hasher.DigestText().c_str());
}

// An image is its pixels and its shape: the same bytes in row order at another size
// are another image (a 64 x 128 wall and a 128 x 64 one of one colour must not merge).
TEST(TextureRegistry, IdentityIsTheDigestWithWidthAndHeight)
{
    struct Case
    {
        const char* name;
        DVTexture a, b;
        bool same;
    };
    std::vector<uint8_t> sixteen(16);
    for (size_t i = 0; i < 16; ++i)
        sixteen[i] = uint8_t(i);
    Case cases[] = {
        {"same bytes, 2x8 and 8x2", Image(2, 8, sixteen), Image(8, 2, sixteen), false},
        {"one colour, 4x8 and 8x4", Image(4, 8, Filled(32, 7)), Image(8, 4, Filled(32, 7)), false},
        {"same size, one pixel differs", Image(2, 2, {1, 1, 1, 1}), Image(2, 2, {1, 1, 1, 2}), false},
        {"same size and bytes", Image(4, 2, sixteen), Image(4, 2, sixteen), true},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextureRegistry registry;
        const uint32_t width = c.a.width, height = c.a.height;
        registry.Register(c.a, 2, 0);
        registry.Register(c.b, 2, 1);
        EXPECT_EQ(registry.unique().size(), c.same ? 1u : 2u);
        EXPECT_EQ(registry.UniqueId(2, 1), c.same ? 0 : 1);
        EXPECT_EQ(registry.Find(2, 0)->width, width);
        EXPECT_EQ(registry.Find(2, 0)->height, height);
    }
}

TEST(TextureRegistry, FirstRecordOfAPairStays)
{
    TextureRegistry registry;
    DVTexture a = Image(1, 1, {5});
    DVTexture b = Image(1, 1, {6});
    registry.Register(a, 7, 2);
    registry.Register(b, 7, 2);
    EXPECT_EQ(registry.unique().size(), 2u);
    EXPECT_EQ(registry.Find(7, 2), registry.unique()[0].get());
}

// Names of local textures: unregistered indexes keep their own number, negative ones
// (no texture) stay negative, and the same local index means different images in
// different maps.
TEST(TextureRegistry, UniqueIdFallsBackToTheLocalIndex)
{
    TextureRegistry registry;
    DVTexture a = Image(1, 1, {1});
    DVTexture b = Image(1, 1, {2});
    registry.Register(a, 1, 0);
    registry.Register(b, 2, 0);
    struct Case
    {
        uint32_t map;
        int32_t local;
        int32_t id;
    };
    const Case cases[] = {{1, 0, 0}, {2, 0, 1}, {1, 5, 5}, {3, 0, 0}, {1, -1, -1}, {9, 12, 12}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "map " << c.map << " local " << c.local);
        EXPECT_EQ(registry.UniqueId(c.map, c.local), c.id);
    }
    EXPECT_EQ(registry.Find(3, 0), nullptr);
}
}
