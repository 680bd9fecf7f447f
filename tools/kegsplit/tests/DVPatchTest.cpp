/*
 * Tests the sprite patch decoder DVPatch, the per-sprite DVPatches and ConvertSprite. Each test
 * builds column-post patches and sprites with the test helpers, decodes them, and compares the
 * RGBA pixels, the written PNG and offset JSON files, and the exact printed messages. The Sprites
 * fixture converts into a scratch folder using a one-row frame table for kegnum 7, and it resets
 * ContentLittleEndian after each test. The malformed-input cases change single bytes of a good
 * resource to reach each check, and the truncation test decodes every prefix of a sprite.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DVPatch.h"
#include "ImageResources.h"
#include "PngDecode.h"
#include "RunSettings.h"
#include "TestUtil.h"

namespace fs = std::filesystem;
using kegtest::Bytes;
using kegtest::PatchSpec;
using kegtest::Post;

namespace
{
using Rgba = std::array<uint8_t, 4>;
constexpr Rgba Clear{0, 0, 0, 0};
constexpr uint32_t SpriteKegnum = 7;

// What a patch shows: posts painted down their columns in order.
std::vector<Rgba> Expected(const PatchSpec& patch, const Bytes& palette)
{
    // Starts fully clear and lets later posts in a column overwrite earlier ones. Pixel (c, top +
    // i) lands at (top + i) * width + c.
    std::vector<Rgba> pixels(size_t(patch.width) * patch.height, Clear);
    for (size_t c = 0; c < patch.columns.size(); ++c)
        for (const Post& post : patch.columns[c])
            for (size_t i = 0; i < post.pixels.size(); ++i)
                pixels[(post.top + i) * patch.width + c] = kegtest::Opaque(palette, post.pixels[i]);
    return pixels;
}

std::vector<Rgba> Pixels(const kegtest::DecodedPng& png)
{
    std::vector<Rgba> pixels;
    for (uint32_t y = 0; y < png.height; ++y)
        for (uint32_t x = 0; x < png.width; ++x)
            pixels.push_back(png.pixel(x, y));
    return pixels;
}

std::vector<Rgba> Pixels(const DVPatch& patch)
{
    std::vector<Rgba> pixels(size_t(patch.width()) * patch.height());
    // Takes the decoded pixels as four bytes each in row order and copies them straight into the
    // Rgba array.
    std::copy_n(patch.pixels(), pixels.size() * 4, &pixels[0][0]);
    return pixels;
}

// A small patch whose every column differs: an empty column, two overlapping posts,
// and a one-pixel post at the bottom.
PatchSpec SamplePatch(uint16_t xOffset, uint16_t yOffset, uint8_t shade)
{
    // With shade 40, column 1 reads 41, 49, 43 and clear from the top, and column 2 has only 45,
    // in row 3. These are the values the decoding test checks.
    PatchSpec patch{3, 4, xOffset, yOffset, {}};
    patch.columns = {
        {},
        {{0, {uint8_t(shade + 1), uint8_t(shade + 2), uint8_t(shade + 3)}}, {1, {uint8_t(shade + 9)}}},
        {{3, {uint8_t(shade + 5)}}},
    };
    return patch;
}

// A patch of the given size with one post per column.
PatchSpec PlainPatch(uint16_t width, uint16_t height, uint8_t shade)
{
    PatchSpec patch{width, height, 0, 0, {}};
    for (uint16_t c = 0; c < width; ++c)
        patch.columns.push_back({{0, Bytes(height, uint8_t(shade + c))}});
    return patch;
}

std::set<std::string> FilesIn(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

class Sprites : public testing::Test
{
protected:
    void TearDown() override { ContentLittleEndian = false; }

    bool Convert(const Bytes& resource, uint32_t frameCount, std::string* output = nullptr)
    {
        // The only row is for SpriteKegnum, so frameCount alone sets how many frames the converter
        // reads, and a count of 0 acts as if no row existed.
        const SpriteFrameInfo table[] = {{SpriteKegnum, frameCount}};
        // Files are named out/spr plus _frame_rotation, so each test that expects files creates
        // the out folder first.
        const ConvertRequest request{SpriteKegnum, qstring("out/spr"), resource.data(), uint32_t(resource.size()),
                                     m_palette.data(), nullptr};
        testing::internal::CaptureStdout();
        const bool result = ConvertSprite(request, table);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (output != nullptr)
            *output = printed;
        return result;
    }

    kegtest::ScratchDir m_dir;
    const Bytes m_palette = kegtest::DistinctPalette();
};
}

TEST_F(Sprites, WriteAPngAndOffsetsFilePerFrameAndRotationInEitherByteOrder)
{
    std::vector<PatchSpec> rotations;
    for (uint16_t r = 1; r <= 8; ++r)
        rotations.push_back(PlainPatch(r, uint16_t(9 - r), uint8_t(16 * r)));
    // Frame 0 holds one patch, written as rotation _0, and frame 1 holds eight, written as _1 to
    // _8.
    const std::vector<std::vector<PatchSpec>> frames = {{SamplePatch(2, 3, 0)}, rotations};

    for (bool little : {false, true})
    {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        fs::remove_all("out");
        fs::create_directory("out");
        // ContentLittleEndian must match the byte order BuildSprite used, and TearDown puts it
        // back to false.
        ContentLittleEndian = little;
        std::string output;
        EXPECT_TRUE(Convert(kegtest::BuildSprite(frames, little), 2, &output));
        EXPECT_EQ(output, "");

        std::set<std::string> expectedNames = {"spr_00_0.png", "spr_00_0.png.json"};
        for (int r = 1; r <= 8; ++r)
        {
            expectedNames.insert("spr_01_" + std::to_string(r) + ".png");
            expectedNames.insert("spr_01_" + std::to_string(r) + ".png.json");
        }
        EXPECT_EQ(FilesIn("out"), expectedNames);

        const auto first = kegtest::DecodePng("out/spr_00_0.png");
        ASSERT_TRUE(first.ok) << first.error;
        // PNG colour type 6 is RGBA, eight bits per channel here.
        EXPECT_EQ(first.colourType, 6);
        EXPECT_EQ(Pixels(first), Expected(frames[0][0], m_palette));
        EXPECT_EQ(kegtest::ReadText("out/spr_00_0.png.json"), "{\n  \"offset_x\": 2,\n  \"offset_y\": 3\n}");
        for (int r = 1; r <= 8; ++r)
        {
            SCOPED_TRACE(r);
            const auto png = kegtest::DecodePng("out/spr_01_" + std::to_string(r) + ".png");
            ASSERT_TRUE(png.ok) << png.error;
            EXPECT_EQ(png.width, uint32_t(r));
            EXPECT_EQ(Pixels(png), Expected(rotations[r - 1], m_palette));
        }
    }
}

TEST_F(Sprites, PatchDecodesEmptyColumnsAndOverlappingPosts)
{
    const Bytes patchBytes = kegtest::BuildPatch(SamplePatch(0, 0, 40), false);
    DVPatch patch(0, 0);
    ASSERT_TRUE(patch.ConvertFromData(patchBytes.data(), patchBytes.size(), m_palette.data()));
    const auto pixels = Pixels(patch);
    // The patch is 3 pixels wide, so pixel (x, y) is at index y * 3 + x.
    const auto at = [&](int x, int y) { return pixels[y * 3 + x]; };
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(at(0, y), Clear) << "row " << y;
    // The second post of column 1 overwrites the middle of the first.
    EXPECT_EQ(at(1, 0), kegtest::Opaque(m_palette, 41));
    EXPECT_EQ(at(1, 1), kegtest::Opaque(m_palette, 49));
    EXPECT_EQ(at(1, 2), kegtest::Opaque(m_palette, 43));
    EXPECT_EQ(at(1, 3), Clear);
    EXPECT_EQ(at(2, 2), Clear);
    EXPECT_EQ(at(2, 3), kegtest::Opaque(m_palette, 45));
}

TEST_F(Sprites, OffsetsAreWrittenAsSigned16BitNumbers)
{
    fs::create_directory("out");
    // Read as signed 16-bit numbers, 0xFFF0 is -16 and 0x8000 is -32768.
    const std::vector<std::vector<PatchSpec>> frames = {{SamplePatch(0xFFF0, 0x8000, 0)}};
    ASSERT_TRUE(Convert(kegtest::BuildSprite(frames, false), 1));
    EXPECT_EQ(kegtest::ReadText("out/spr_00_0.png.json"), "{\n  \"offset_x\": -16,\n  \"offset_y\": -32768\n}");
}

TEST_F(Sprites, FrameNumbersGrowPastTwoDigits)
{
    fs::create_directory("out");
    // 101 frames are numbered 00 to 100: two digits at least, and more when needed. Two files each
    // gives 202 in all.
    const std::vector<std::vector<PatchSpec>> frames(101, {PlainPatch(1, 1, 3)});
    ASSERT_TRUE(Convert(kegtest::BuildSprite(frames, false), 101));
    EXPECT_TRUE(fs::exists("out/spr_00_0.png"));
    EXPECT_TRUE(fs::exists("out/spr_99_0.png"));
    EXPECT_TRUE(fs::exists("out/spr_100_0.png.json"));
    EXPECT_EQ(FilesIn("out").size(), 202u);
}

TEST_F(Sprites, LargestCountOfTheMatchingRowsIsTheFrameCount)
{
    // Kegnum 5 has three rows, with counts 2, 9 and 4, and the largest, 9, wins. A kegnum with no
    // row gives 0.
    const SpriteFrameInfo table[] = {{5, 2}, {7, 3}, {5, 9}, {5, 4}};
    EXPECT_EQ(SpriteFrameCount(table, 5), 9u);
    EXPECT_EQ(SpriteFrameCount(table, 7), 3u);
    EXPECT_EQ(SpriteFrameCount(table, 6), 0u);
}

TEST_F(Sprites, EverySpriteRowOfTheResourceTableHasFrames)
{
    for (const ResourceInfo& row : ResourceTable)
    {
        if (row.kind == ResourceKind::Sprite)
        {
            EXPECT_GT(SpriteFrameCount(SpriteFrameTable, row.kegnum), 0u) << row.name;
        }
    }
}

TEST_F(Sprites, MalformedPatchesReportTheirFault)
{
    // The frame 3 and rotation 2 in each message come from the DVPatch(3, 2) built below.
    const std::string prefix = "DVPatch::ConvertFromData: frame 3 rot 2 - ";
    const Bytes good = kegtest::BuildPatch(PlainPatch(2, 3, 10), false);
    // Patch layout of `good`: header 0-7, column offsets 8-11, column 0 posts at 12
    // (top, count, pixel offset) ended at 16, column 1 at 17, pixels from 22.
    const auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + at);
        return b;
    };
    struct Case
    {
        const char* name;
        Bytes data;
        std::string message;
        bool valid;
    };
    // The header and column-table faults leave the patch invalid. The column and post faults only
    // print a message, and the patch stays valid, as the last field records.
    const Case cases[] = {
        {"no header", Bytes(good.begin(), good.begin() + 7), "bad patch: insufficient data for header\n", false},
        {"too wide", with(0, {0x01, 0x01}), "bad patch: insane width or height: 257x3\n", false},
        {"too tall", with(2, {0x01, 0x01}), "bad patch: insane width or height: 2x257\n", false},
        {"no width", with(0, {0, 0}), "bad patch: 0 width or height: 0x3\n", false},
        {"no height", with(2, {0, 0}), "bad patch: 0 width or height: 2x0\n", false},
        {"short column table", Bytes(good.begin(), good.begin() + 11),
         "bad patch: insufficient data for offset table\n", false},
        {"column past the end", with(10, {0x01, 0x00}), "insufficient data for columnofs[1]: 0x00000100\n", true},
        {"top row below the patch", with(12, {250}), "bad topy or count (250, 3) vs height 3\n", true},
        {"count runs out of the patch", with(12, {1, 3}), "bad topy or count (1, 3) vs height 3\n", true},
        {"pixels past the end", with(14, {0x00, 0xFF}), "bad patch: insufficient data for offset to post\n", true},
        {"post header cut off", with(10, {0x00, 0x1A}), "insufficient data for post in column 1 at 0x1a\n", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DVPatch patch(3, 2);
        testing::internal::CaptureStdout();
        const bool valid = patch.ConvertFromData(c.data.data(), c.data.size(), m_palette.data());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), prefix + c.message);
        EXPECT_EQ(valid, c.valid);
        EXPECT_EQ(patch.valid(), c.valid);
    }
}

TEST_F(Sprites, BadColumnKeepsThePostsDrawnBeforeIt)
{
    // Column 0: a good post at rows 0-1, then one whose top row lies below the patch.
    PatchSpec spec{1, 200, 0, 0, {{{0, {7, 8}}, {150, {9}}}}};
    Bytes data = kegtest::BuildPatch(spec, false);
    // Eight header bytes, one 2-byte column offset and the first post's 4 bytes put the second
    // post's top at byte 14.
    data[8 + 2 + 4] = 250;   // second post's top row
    DVPatch patch(0, 0);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(patch.ConvertFromData(data.data(), data.size(), m_palette.data()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "DVPatch::ConvertFromData: frame 0 rot 0 - bad topy or count (250, 1) vs height 200\n");
    const auto pixels = Pixels(patch);
    EXPECT_EQ(pixels[0], kegtest::Opaque(m_palette, 7));
    EXPECT_EQ(pixels[1], kegtest::Opaque(m_palette, 8));
    // The patch is one pixel wide, so index 150 is row 150, where the dropped post would have
    // drawn.
    EXPECT_EQ(pixels[150], Clear);
}

TEST_F(Sprites, PatchSidesUpTo256AreAccepted)
{
    fs::create_directory("out");
    // A side of 256 passes and 257 fails, so frame 1 is invalid: its writes report it, Convert
    // returns false, and only frame 0's two files appear.
    const std::vector<std::vector<PatchSpec>> frames = {{PlainPatch(256, 2, 0)}, {PlainPatch(257, 2, 0)}};
    std::string output;
    EXPECT_FALSE(Convert(kegtest::BuildSprite(frames, false), 2, &output));
    EXPECT_EQ(output,
              "DVPatch::ConvertFromData: frame 1 rot 0 - bad patch: insane width or height: 257x2\n"
              "DVPatch::WriteToPNG: 'out/spr_01_0.png': patch is invalid\n"
              "DVPatch::WriteOffsets: 'out/spr_01_0.png.json': patch is invalid\n");
    EXPECT_EQ(FilesIn("out"), (std::set<std::string>{"spr_00_0.png", "spr_00_0.png.json"}));
    EXPECT_EQ(kegtest::DecodePng("out/spr_00_0.png").width, 256u);
}

TEST_F(Sprites, MalformedFrameTablesReportAndWriteWhatTheyCan)
{
    std::vector<PatchSpec> rotations;
    for (uint8_t r = 0; r < 8; ++r)
        rotations.push_back(PlainPatch(1, 1, r));
    const Bytes good = kegtest::BuildSprite({{PlainPatch(1, 1, 0)}, rotations}, false);
    // Frame words at 0 and 4, frame 0's patch at 8, then frame 1's rotation table.
    const size_t table = size_t(good[6]) << 8 | good[7];
    const auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + at);
        return b;
    };
    const std::string invalid0 = "DVPatch::WriteToPNG: 'out/spr_00_0.png': patch is invalid\n"
                                 "DVPatch::WriteOffsets: 'out/spr_00_0.png.json': patch is invalid\n";
    struct Case
    {
        const char* name;
        Bytes data;
        uint32_t frames;
        std::string output;
        bool result;
        size_t files;
    };
    // The good sprite has 1 + 8 patches and eighteen files, and losing one patch leaves 16. The
    // rotation word at index 5 is printed as rot 5 but written as file _6, since rotation files
    // count from 1. A frame table cut short still returns true and writes nothing.
    const Case cases[] = {
        {"frame table cut short", Bytes(good.begin(), good.begin() + 7), 2,
         "DVPatches::ConvertFromData: insufficient data for frame offsets\n", true, 0},
        {"no row for the kegnum", good, 0, "", true, 0},
        {"frame outside the resource", with(0, {0x00, 0x00, 0x10, 0x00}), 2, invalid0, false, 16},
        {"rotation outside the resource", with(table + 4 * 5, {0x3F, 0x00, 0x00, 0x00}), 2,
         "DVPatches::ConvertFromData: bad rotation offset for rot 5: 1056964608\n"
         "DVPatch::WriteToPNG: 'out/spr_01_6.png': patch is invalid\n"
         "DVPatch::WriteOffsets: 'out/spr_01_6.png.json': patch is invalid\n",
         false, 16},
        {"rotation table cut short", Bytes(good.begin(), good.begin() + table + 31), 2,
         "DVPatches::ConvertFromData: insufficient data for rotation offsets of frame 1\n", false, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all("out");
        fs::create_directory("out");
        std::string output;
        EXPECT_EQ(Convert(c.data, c.frames, &output), c.result);
        if (c.files == 2)   // the eight undecoded rotations report themselves too
            EXPECT_EQ(output.substr(0, c.output.size()), c.output);
        else
            EXPECT_EQ(output, c.output);
        // The file count shows which patches were still written after the fault.
        EXPECT_EQ(FilesIn("out").size(), c.files);
    }
}

// The whole sprite is decoded before any patch is written, so a fault found in a later
// patch is reported ahead of the writes of the patches before it. With no folder to
// write into, every write reports too, and the order shows line for line.
TEST_F(Sprites, EveryDecodingMessageComesBeforeTheFirstWrite)
{
    PatchSpec badColumn = PlainPatch(1, 4, 9);
    // The added post starts at row 9 of a 4-row patch, so it draws nothing and only reports, and
    // the patch stays valid.
    badColumn.columns[0].push_back({9, {1}});
    Bytes sprite = kegtest::BuildSprite(
        {{PlainPatch(2, 2, 0)}, std::vector<PatchSpec>(8, PlainPatch(1, 1, 5)), {badColumn}}, false);
    // Frame 1's rotation table: the word of rotation index 4 points far past the end.
    const size_t table = size_t(sprite[6]) << 8 | sprite[7];
    const uint8_t farAway[] = {0x3F, 0x00, 0x00, 0x00};
    // Rotation index 4 is file _01_5, the one reported invalid in the expected output.
    std::copy(std::begin(farAway), std::end(farAway), sprite.begin() + table + 4 * 4);

    // The out folder is never created here, so each write of a valid patch fails to open its file.
    const auto unwritable = [](const char* suffix) {
        return std::string("DVPatch::WriteToPNG: could not fopen 'out/spr_") + suffix + ".png'\n" +
               "DVPatch::WriteOffsets: could not fopen 'out/spr_" + suffix + ".png.json'\n";
    };
    // Both decoding messages come first. Frame 2, with its bad column, still writes like a valid
    // patch, while _01_5 is reported invalid.
    const std::string expected =
        "DVPatches::ConvertFromData: bad rotation offset for rot 4: 1056964608\n"
        "DVPatch::ConvertFromData: frame 2 rot 0 - bad topy or count (9, 1) vs height 4\n" +
        unwritable("00_0") + unwritable("01_1") + unwritable("01_2") + unwritable("01_3") + unwritable("01_4") +
        "DVPatch::WriteToPNG: 'out/spr_01_5.png': patch is invalid\n"
        "DVPatch::WriteOffsets: 'out/spr_01_5.png.json': patch is invalid\n" +
        unwritable("01_6") + unwritable("01_7") + unwritable("01_8") + unwritable("02_0");
    std::string output;
    // Returns false, as in the other cases that leave an invalid patch.
    EXPECT_FALSE(Convert(sprite, 3, &output));
    EXPECT_EQ(output, expected);
}

TEST_F(Sprites, TruncatedSpritesDrawOnlyWhereTheFullSpriteDraws)
{
    std::vector<PatchSpec> rotations;
    for (uint16_t r = 1; r <= 8; ++r)
        rotations.push_back(SamplePatch(r, r, uint8_t(r * 20)));
    const std::vector<std::vector<PatchSpec>> frames = {{SamplePatch(1, 1, 0)}, rotations, {PlainPatch(4, 3, 9)}};
    for (bool little : {false, true})
    {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        ContentLittleEndian = little;
        const Bytes full = kegtest::BuildSprite(frames, little);
        DVPatches whole(3);
        whole.ConvertFromData(full.data(), full.size(), m_palette.data());
        // One patch for frame 0, eight for frame 1 and one for frame 2 make 10.
        ASSERT_EQ(whole.patches().size(), 10u);
        for (const DVPatch& patch : whole.patches())
            ASSERT_TRUE(patch.valid());

        // Decodes every prefix length from 0 up to one byte short of the whole sprite.
        for (size_t length = 0; length < full.size(); ++length)
        {
            // An exact-size copy, so a read past the end trips the address sanitizer.
            auto prefix = std::make_unique<uint8_t[]>(length);
            std::copy_n(full.data(), length, prefix.get());
            DVPatches cut(3);
            testing::internal::CaptureStdout();
            cut.ConvertFromData(prefix.get(), length, m_palette.data());
            testing::internal::GetCapturedStdout();
            for (size_t i = 0; i < cut.patches().size(); ++i)
            {
                const DVPatch& patch = cut.patches()[i];
                // A cut patch that failed to decode has nothing to compare, so it is skipped.
                if (!patch.valid())
                    continue;
                const auto drawn = Pixels(patch);
                const auto reference = Pixels(whole.patches()[i]);
                // A valid cut patch has an intact header, so its size must equal the whole patch's
                // size.
                ASSERT_EQ(drawn.size(), reference.size()) << "length " << length;
                for (size_t p = 0; p < drawn.size(); ++p)
                {
                    // Posts only add pixels: a cut can uncover an overlapped one, never
                    // draw where the whole patch draws nothing.
                    if (drawn[p] != Clear)
                    {
                        // A drawn pixel where the whole patch is clear would mean the decoder
                        // invented pixels from cut data.
                        ASSERT_NE(reference[p], Clear) << "length " << length << " patch " << i;
                    }
                }
            }
        }
    }
}
