/*
 * Checks the compiled tables from GameContent against the fixed shape the converter depends on:
 * row counts per kind, unique kegnums and names, a palette row behind every drawable row, and the
 * map rows placed every 11 kegnums from 191. Sound names are checked as 200 entries with an empty
 * slot 0, followed by unique plain .wav file names.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "ResourceTable.h"

TEST(ContentTables, ResourceTableHasTheShapeTheConverterReliesOn)
{
    const ContentTables& tables = GameContent();
    // SCOPED_TRACE below tags each failure with the row name, so a bad row is named in the test
    // output.
    ASSERT_EQ(tables.resources.size(), 211u);

    std::map<ResourceKind, int> perKind;
    std::set<uint32_t> kegnums;
    std::set<std::string> names;
    std::vector<uint32_t> maps;
    for (const ResourceInfo& row : tables.resources)
    {
        SCOPED_TRACE(row.name);
        ++perKind[row.kind];
        EXPECT_TRUE(kegnums.insert(row.kegnum).second) << "kegnum used twice";
        EXPECT_TRUE(names.insert(row.name).second) << "name used twice";
        EXPECT_EQ(std::strpbrk(row.name, "/\\."), nullptr) << "a name is a plain file-name stem";
        // Palettes, translations and maps are not drawn, so only the other kinds must name a
        // palette row, and these three must leave paletteKegnum at zero.
        const bool drawable = row.kind != ResourceKind::Palette && row.kind != ResourceKind::Translation &&
                              row.kind != ResourceKind::Map;
        if (drawable)
        {
            const ResourceInfo* palette = tables.FindResource(row.paletteKegnum);
            ASSERT_NE(palette, nullptr) << "names no palette";
            EXPECT_EQ(palette->kind, ResourceKind::Palette);
        }
        else
        {
            EXPECT_EQ(row.paletteKegnum, 0u);
        }
        if (row.kind == ResourceKind::Map)
            maps.push_back(row.kegnum);
    }
    const std::map<ResourceKind, int> expected = {
        {ResourceKind::Palette, 11}, {ResourceKind::Translation, 1}, {ResourceKind::Picture, 15},
        {ResourceKind::Shapes, 10},  {ResourceKind::ShapesMixed, 2}, {ResourceKind::Font, 6},
        {ResourceKind::Sprite, 144}, {ResourceKind::Map, 19},        {ResourceKind::NoConverter, 3},
    };
    EXPECT_EQ(perKind, expected);
    ASSERT_EQ(maps.size(), 19u);
    // Map k sits at 191 + 11k, so the 19 maps run 191, 202 and so on up to 389, each eleven apart.
    for (size_t k = 0; k < maps.size(); ++k)
        EXPECT_EQ(maps[k], 191 + 11 * k);
    // A map takes its kegnum and the ten after it: no other row may sit there.
    for (uint32_t first : maps)
        for (uint32_t k = first + 1; k <= first + 10; ++k)
            EXPECT_EQ(tables.FindResource(k), nullptr) << k;
}

TEST(ContentTables, SoundNamesAreWavFilesIndexedByKegnum)
{
    const ContentTables& tables = GameContent();
    ASSERT_EQ(tables.soundNames.size(), 200u);
    // Slot 0 holds the empty string, so the loop checks names from index 1 on.
    EXPECT_STREQ(tables.soundNames[0], "");
    std::set<std::string> seen;
    for (size_t i = 1; i < tables.soundNames.size(); ++i)
    {
        const std::string name = tables.soundNames[i];
        SCOPED_TRACE(name);
        // A name must be longer than its four-character extension before its last four characters
        // are compared with it.
        ASSERT_GT(name.size(), 4u);
        EXPECT_EQ(name.substr(name.size() - 4), ".wav");
        EXPECT_EQ(name.find_first_of("/\\"), std::string::npos);
        EXPECT_TRUE(seen.insert(name).second);
    }
}
