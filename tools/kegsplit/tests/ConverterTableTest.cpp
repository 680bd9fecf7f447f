/*
 * Drives the -convert walk from start to finish. It builds small archives with KegBuilder, runs
 * DumpConverted or RunCommandLine into a scratch folder, and checks both the printed lines and the
 * decoded PNG and JSON files. One test uses hand-made table rows, one uses the palette and image
 * rows of GameContent against the sample archive, and one checks that -transp and -little given on
 * the command line reach the converters through the global settings, which it then resets.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ImageResources.h"
#include "KegBuilder.h"
#include "PngDecode.h"
#include "RunModes.h"
#include "RunSettings.h"
#include "SpriteFrameTable.h"
#include "TestUtil.h"

namespace fs = std::filesystem;
using kegtest::Bytes;

// The -convert walk hands each image kind to its converter with the row's palette
// and extra list.
TEST(ConverterTable, ConvertWalkWritesEveryImageKind)
{
    kegtest::ScratchDir dir;
    const int kindValues[] = {2, 3};
    // The mixed shape row carries this extra list, and only its first shape comes out without a
    // .png.json beside it.
    const ExtraList kinds{kindValues, 2};
    const ResourceInfo rows[] = {
        {"pal", ResourceKind::Palette, 1, 0, nullptr},
        {"pic", ResourceKind::Picture, 2, 1, nullptr},
        {"shp", ResourceKind::Shapes, 3, 1, nullptr},
        {"mix", ResourceKind::ShapesMixed, 4, 1, &kinds},
        {"fnt", ResourceKind::Font, 5, 1, nullptr},
        {"spr", ResourceKind::Sprite, 400, 1, nullptr},
    };
    const char* const noSounds[] = {nullptr};
    const ContentTables tables{rows, noSounds};

    const Bytes palette = kegtest::DistinctPalette();
    const kegtest::ShapeSpec plain{false, 0, 0, 2, 1, {7, 8}};
    const kegtest::ShapeSpec offset{true, -2, 9, 1, 1, {9}};
    // The sprite's frame count comes from the compiled SpriteFrameTable row for kegnum 400, which
    // is why the sprite row uses that kegnum.
    const uint32_t frames = SpriteFrameCount(SpriteFrameTable, 400);
    ASSERT_GT(frames, 0u);
    // Every frame is one 1x1 patch whose single post paints palette index 33 at row 0.
    const std::vector<std::vector<kegtest::PatchSpec>> sprite(frames, {{1, 1, 0, 0, {{{0, {33}}}}}});

    kegtest::KegBuilder keg;
    keg.add(1, 1, palette)
        .add(2, 1, kegtest::BuildShape(plain, false))
        .add(3, 1, kegtest::BuildShapeSet({offset, offset}, false), kegtest::KegBuilder::Storage::Lzss)
        .add(4, 1, kegtest::BuildShapeSet({plain, offset}, false))
        .add(5, 1, kegtest::BuildFont({1, 0, {{1, {1}}}, {{0, 0, 0}, {100, 155, 188}}}))
        .add(400, 1, kegtest::BuildSprite(sprite, false));
    ASSERT_TRUE(keg.writeTo("k.keg"));

    testing::internal::CaptureStdout();
    DumpConverted("k.keg", tables);
    // Adding 26, the length of the sprite's line with its newline, cuts the output right after
    // that line.
    const std::string output = testing::internal::GetCapturedStdout();
    // What the walk reports after the resources (the run-wide textures) is not ours.
    EXPECT_EQ(output.substr(0, output.find("Converted './dumpfmt/spr'\n") + 26),
              "KEG file 'k.keg': 6 entries\n"
              "Converted './dumpfmt/pic'\n"
              "Converted './dumpfmt/shp'\n"
              "Converted './dumpfmt/mix'\n"
              "Converted './dumpfmt/fnt'\n"
              "Converted './dumpfmt/spr'\n");

    // The shapes built from the offset spec get a .png.json file beside their PNG, and the two
    // plain ones are checked below to have none.
    for (const char* name : {"pic_0000.png", "shp_0000.png.json", "shp_0001.png.json", "mix_0000.png",
                             "mix_0001.png.json", "fnt.png", "spr_00_0.png", "spr_00_0.png.json"})
        EXPECT_TRUE(fs::exists(fs::path("dumpfmt") / name)) << name;
    EXPECT_FALSE(fs::exists("dumpfmt/pic_0000.png.json"));
    EXPECT_FALSE(fs::exists("dumpfmt/mix_0000.png.json"));

    // Colours come from the row's palette.
    EXPECT_EQ(kegtest::DecodePng("dumpfmt/pic_0000.png").palette.at(7), (std::array<uint8_t, 3>{7, 248, 49}));
    // The sprite's index 33 and the font's pixel at (1, 0), index 100, both come out as the opaque
    // DistinctPalette colour at that index.
    EXPECT_EQ(kegtest::DecodePng("dumpfmt/spr_00_0.png").pixel(0, 0), kegtest::Opaque(palette, 33));
    EXPECT_EQ(kegtest::DecodePng("dumpfmt/fnt.png").pixel(1, 0), kegtest::Opaque(palette, 100));
}

// The sample archive's pictures, shapes, fonts and sprites all convert, and every PNG
// they give decodes.
TEST(ConverterTable, SampleArchiveImagesConvertWithoutErrors)
{
    // Keeps the palette rows so every image row can find its palette, and takes each kind from
    // Picture through Sprite by their order in ResourceKind.
    std::vector<ResourceInfo> rows;
    for (const ResourceInfo& row : GameContent().resources)
        if (row.kind == ResourceKind::Palette ||
            (row.kind >= ResourceKind::Picture && row.kind <= ResourceKind::Sprite))
            rows.push_back(row);
    const ContentTables tables{rows, GameContent().soundNames};

    kegtest::ScratchDir dir;
    testing::internal::CaptureStdout();
    DumpConverted(SAMPLE_ARCHIVE, tables);
    const std::string output = testing::internal::GetCapturedStdout();
    size_t converted = 0;
    // Counts each "Converted '" line by restarting the search one character past the last hit.
    for (size_t at = output.find("Converted '"); at != std::string::npos; at = output.find("Converted '", at + 1))
        ++converted;
    EXPECT_EQ(converted, 38u) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
    // The DVPatch messages name their method with "::", so finding none shows that no converter
    // reported a fault.
    EXPECT_EQ(output.find("::"), std::string::npos) << output;

    size_t pngs = 0;
    for (const auto& entry : fs::directory_iterator("dumpfmt"))
    {
        if (entry.path().extension() != ".png")
            continue;
        ++pngs;
        const auto png = kegtest::DecodePng(entry.path());
        EXPECT_TRUE(png.ok) << entry.path() << ": " << png.error;
    }
    // More PNGs than converted resources are expected, since a shape set or a sprite gives several
    // files.
    EXPECT_GT(pngs, 38u);
}

// -little and -transp reach the converters from the command line: a little-endian
// archive reads right, and -transp 300 makes index 44 the transparent one.
TEST(ConverterTable, CommandLineSettingsReachTheConverters)
{
    kegtest::ScratchDir dir;
    // The first picture row and the first sprite row of the compiled table that name
    // palette 1.
    const ResourceInfo* pictureRow = nullptr;
    const ResourceInfo* spriteRow = nullptr;
    for (const ResourceInfo& row : GameContent().resources)
    {
        if (row.paletteKegnum != 1)
            continue;
        if (row.kind == ResourceKind::Picture && pictureRow == nullptr)
            pictureRow = &row;
        if (row.kind == ResourceKind::Sprite && spriteRow == nullptr)
            spriteRow = &row;
    }
    ASSERT_TRUE(pictureRow != nullptr && spriteRow != nullptr);

    const Bytes palette = kegtest::DistinctPalette();
    const uint32_t frames = SpriteFrameCount(SpriteFrameTable, spriteRow->kegnum);
    // Each frame is a 2x1 patch with offsets 3 and 0xFFFE, which reads back as -2. Column 0 has a
    // post of index 44, and the empty column 1 stays clear.
    const std::vector<std::vector<kegtest::PatchSpec>> sprite(frames, {{2, 1, 3, 0xFFFE, {{{0, {44}}}, {}}}});
    kegtest::ShapeSpec picture{false, 0, 0, 2, 1, {44, 45}};
    kegtest::KegBuilder keg;
    // Both image resources are built little-endian, so they decode right only if -little reached
    // the converters.
    keg.add(1, 1, palette)
        .add(pictureRow->kegnum, 1, kegtest::BuildShapeSet({picture, picture}, true))
        .add(spriteRow->kegnum, 1, kegtest::BuildSprite(sprite, true));
    ASSERT_TRUE(keg.writeTo("k.keg"));

    {
        // The run is expected to leave index 44, which is 300 minus 256.
        kegtest::ArgsScope args({"kegsplit", "-file", "k.keg", "-transp", "300", "-little", "-convert"});
        testing::internal::CaptureStdout();
        RunCommandLine();
        testing::internal::GetCapturedStdout();
    }
    // Reads the globals, then puts them back to 255 and false before any check, so later tests
    // start from those values.
    const uint8_t transparent = TransparentIndex;
    const bool little = ContentLittleEndian;
    TransparentIndex = 255;
    ContentLittleEndian = false;
    EXPECT_EQ(transparent, 44);
    EXPECT_TRUE(little);

    const fs::path base = fs::path("dumpfmt");
    // The shape set's second shape, numbered _0001, is the one checked.
    const auto shape = kegtest::DecodePng(base / (std::string(pictureRow->name) + "_0001.png"));
    ASSERT_TRUE(shape.ok) << shape.error;
    EXPECT_EQ(shape.indices, picture.pixels);
    // Pixel 0 holds index 44, now the transparent one, so its alpha is 0, while index 45 beside it
    // stays opaque.
    EXPECT_EQ(shape.pixel(0, 0)[3], 0);
    EXPECT_EQ(shape.pixel(1, 0)[3], 255);

    const std::string spriteBase = (base / spriteRow->name).string();
    const auto patch = kegtest::DecodePng(spriteBase + "_00_0.png");
    ASSERT_TRUE(patch.ok) << patch.error;
    EXPECT_EQ(patch.pixel(0, 0), kegtest::Opaque(palette, 44));
    EXPECT_EQ(patch.pixel(1, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(kegtest::ReadText(spriteBase + "_00_0.png.json"), "{\n  \"offset_x\": 3,\n  \"offset_y\": -2\n}");
}
