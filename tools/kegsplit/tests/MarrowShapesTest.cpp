/*
 * Tests the shape converters. They split a resource into shapes through a table of four-byte
 * offsets and write each shape as an indexed PNG named out/s_NNNN.png; a shape that carries x/y
 * offsets also gets a .png.json file. ConvertPicture, ConvertShapes and ConvertShapesMixed run
 * through the Shapes fixture with stdout captured, and the mixed converter needs a kind list to
 * choose which shapes have offsets. MarrowShapes is also driven directly to check how the offset
 * table is read and which shapes survive truncation. Tests that change the global
 * ContentLittleEndian or TransparentIndex rely on TearDown to restore them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ImageResources.h"
#include "MarrowShapes.h"
#include "PngDecode.h"
#include "RunSettings.h"
#include "TestUtil.h"

namespace fs = std::filesystem;
using kegtest::Bytes;
using kegtest::ShapeSpec;

namespace
{
// Only names directly inside dir are collected, into a set, so comparisons ignore listing order.
std::set<std::string> FilesIn(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// A width x height shape whose pixels count up from `first`.
ShapeSpec Shape(bool withOffsets, int16_t x, int16_t y, uint16_t width, uint16_t height, uint8_t first)
{
    // The pixels are uint8_t and wrap past 255, so a 16x16 shape starting at 0 holds every index
    // from 0 to 255 exactly once.
    ShapeSpec shape{withOffsets, x, y, width, height, Bytes(size_t(width) * height)};
    for (size_t i = 0; i < shape.pixels.size(); ++i)
        shape.pixels[i] = uint8_t(first + i);
    return shape;
}

std::string OffsetsText(int x, int y)
{
    // This is the exact offsets file text, with two-space indent and no trailing newline. For
    // example, OffsetsText(-1, 0) gives the offsets -1 and 0 on separate lines.
    return "{\n  \"offset_x\": " + std::to_string(x) + ",\n  \"offset_y\": " + std::to_string(y) + "\n}";
}

class Shapes : public testing::Test
{
protected:
    void SetUp() override { fs::create_directory("out"); }
    void TearDown() override
    {
        ContentLittleEndian = false;
        // Put back to 255 so that later tests start from the same transparent index.
        TransparentIndex = 255;
    }

    // Same as the font fixture's Convert, but it takes the converter and kind list and writes
    // under the base name "out/s".
    bool Convert(Converter convert, const Bytes& resource, const ExtraList* kinds, std::string* output = nullptr)
    {
        const ConvertRequest request{1, qstring("out/s"), resource.data(), uint32_t(resource.size()), m_palette.data(),
                                     kinds};
        testing::internal::CaptureStdout();
        const bool result = convert(request);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (output != nullptr)
            *output = printed;
        return result;
    }

    kegtest::ScratchDir m_dir;
    const Bytes m_palette = kegtest::DistinctPalette();
};
}

TEST_F(Shapes, OffsetTableEndsBeforeTheSmallestOffsetOrAtOneOutsideTheResource)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> words;
        size_t size;
        std::vector<uint32_t> offsets;
    };
    // The cases expect reading to stop once the read position reaches the smallest offset seen so
    // far, or at an offset past the resource, which is dropped. With {8, 4, 100}, 8 is read at
    // byte 0 and 4 at byte 4, then byte 8 is past 4, giving {8, 4}. In {16, 20, 300, 24}, 300 is
    // past 200. With no usable word, the result is one shape at 0.
    const Case cases[] = {
        {"three shapes", {12, 40, 90}, 200, {12, 40, 90}},
        {"lone picture", {0x00100010}, 200, {0}},
        {"smaller offset shortens the table", {8, 4, 100}, 200, {8, 4}},
        {"offset outside the resource", {16, 20, 300, 24}, 200, {16, 20}},
        {"fewer than four bytes", {}, 3, {0}},
    };
    for (bool little : {false, true})
    {
        ContentLittleEndian = little;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (little ? ", little-endian" : ", big-endian"));
            kegtest::ByteWriter data(little);
            for (uint32_t word : c.words)
                data.u32(word);
            Bytes bytes = data.take();
            // Resizing pads with zeros or trims, so `size` sets the resource length. In the last
            // case, three zero bytes hold no full word.
            bytes.resize(c.size);
            EXPECT_EQ(MarrowShapes::ReadOffsetTable(bytes.data(), bytes.size()), c.offsets);
        }
    }
}

TEST_F(Shapes, EachKindWritesItsPngsAndOffsetsFiles)
{
    // In these tests kind 3 goes with a shape that has offsets and kind 2 with one that does not;
    // shapes past the end of the list get none.
    const int kindsValues[] = {2, 3};
    const ExtraList kinds{kindsValues, 2};
    struct Case
    {
        const char* name;
        Converter convert;
        const ExtraList* kinds;
        std::vector<bool> withOffsets;
        std::set<std::string> files;
    };
    const Case cases[] = {
        {"picture", ConvertPicture, nullptr, {false, false, false}, {"s_0000.png", "s_0001.png", "s_0002.png"}},
        {"shapes", ConvertShapes, nullptr, {true, true, true},
         {"s_0000.png", "s_0000.png.json", "s_0001.png", "s_0001.png.json", "s_0002.png", "s_0002.png.json"}},
        // Shape 2 lies past the end of the kind list: no offsets.
        {"mixed", ConvertShapesMixed, &kinds, {false, true, false},
         {"s_0000.png", "s_0001.png", "s_0001.png.json", "s_0002.png"}},
    };
    for (bool little : {false, true})
    {
        ContentLittleEndian = little;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (little ? ", little-endian" : ", big-endian"));
            // Emptied between cases because the whole file set is compared exactly.
            fs::remove_all("out");
            fs::create_directory("out");
            std::vector<ShapeSpec> shapes;
            // Shape i is at (-1 - i, 100i), is 2 + i wide and 3 - i high, with pixels from 50i.
            // For example, shape 2 is 4x1 at (-3, 200) with indices 100 to 103.
            for (size_t i = 0; i < 3; ++i)
                shapes.push_back(Shape(c.withOffsets[i], int16_t(-1 - int(i)), int16_t(100 * i), uint16_t(2 + i),
                                       uint16_t(3 - i), uint8_t(50 * i)));
            std::string output;
            EXPECT_TRUE(Convert(c.convert, kegtest::BuildShapeSet(shapes, little), c.kinds, &output));
            EXPECT_EQ(output, "");
            EXPECT_EQ(FilesIn("out"), c.files);
            for (size_t i = 0; i < 3; ++i)
            {
                SCOPED_TRACE(i);
                const std::string name = "out/s_000" + std::to_string(i) + ".png";
                const auto png = kegtest::DecodePng(name);
                ASSERT_TRUE(png.ok) << png.error;
                EXPECT_EQ(png.width, shapes[i].width);
                EXPECT_EQ(png.height, shapes[i].height);
                // The PNG keeps the shape's palette indices unchanged.
                EXPECT_EQ(png.indices, shapes[i].pixels);
                // A full 256-entry transparency table is always written.
                EXPECT_EQ(png.transparency.size(), 256u);
                if (c.withOffsets[i])
                {
                    EXPECT_EQ(kegtest::ReadText(name + ".json"), OffsetsText(-1 - int(i), int(100 * i)));
                }
            }
        }
    }
}

TEST_F(Shapes, LonePictureWithoutTableIsOneShape)
{
    // A resource with no offset table is read as a single shape starting at byte 0.
    const ShapeSpec lone = Shape(false, 0, 0, 4, 2, 200);
    EXPECT_TRUE(Convert(ConvertPicture, kegtest::BuildShape(lone, false), nullptr));
    EXPECT_EQ(FilesIn("out"), (std::set<std::string>{"s_0000.png"}));
    EXPECT_EQ(kegtest::DecodePng("out/s_0000.png").indices, lone.pixels);
}

TEST_F(Shapes, BuiltInKindListsChooseTheShapesWithOffsets)
{
    struct Case
    {
        const ExtraList* list;
        size_t shapes;
        std::set<size_t> withoutOffsets;
    };
    // Expected against the built-in lists: the first list, over 46 shapes, leaves 1, 44 and 45
    // without offsets; the second, over 9 shapes, leaves 0, 1 and 8.
    const Case cases[] = {
        {&ShapeKindListFirst, 46, {1, 44, 45}},
        {&ShapeKindListSecond, 9, {0, 1, 8}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shapes);
        fs::remove_all("out");
        fs::create_directory("out");
        std::vector<ShapeSpec> shapes;
        for (size_t i = 0; i < c.shapes; ++i)
            shapes.push_back(Shape(!c.withoutOffsets.count(i), int16_t(i), 0, 1, 1, uint8_t(i)));
        EXPECT_TRUE(Convert(ConvertShapesMixed, kegtest::BuildShapeSet(shapes, false), c.list));
        for (size_t i = 0; i < c.shapes; ++i)
        {
            char name[48];
            // Output names are zero-padded to four digits.
            std::snprintf(name, sizeof name, "out/s_%04zu.png.json", i);
            EXPECT_EQ(fs::exists(name), !c.withoutOffsets.count(i)) << name;
        }
    }
}

TEST_F(Shapes, MixedSetWithoutKindListWritesNothing)
{
    // Without a kind list the mixed converter fails before writing anything, not even a PNG.
    EXPECT_FALSE(Convert(ConvertShapesMixed, kegtest::BuildShapeSet({Shape(true, 0, 0, 1, 1, 0)}, false), nullptr));
    EXPECT_TRUE(FilesIn("out").empty());
}

TEST_F(Shapes, TransparentIndexComesFromTheRunSetting)
{
    for (int transparent : {255, 0, 44})
    {
        SCOPED_TRACE(transparent);
        TransparentIndex = uint8_t(transparent);
        // A 16x16 shape whose pixel at (i % 16, i / 16) is index i, so every index appears once.
        ASSERT_TRUE(Convert(ConvertPicture, kegtest::BuildShape(Shape(false, 0, 0, 16, 16, 0), false), nullptr));
        const auto png = kegtest::DecodePng("out/s_0000.png");
        ASSERT_TRUE(png.ok) << png.error;
        for (uint32_t i = 0; i < 256; ++i)
            EXPECT_EQ(png.pixel(i % 16, i / 16)[3], int(i) == transparent ? 0 : 255) << "index " << i;
    }
}

TEST_F(Shapes, MalformedShapesReportAndTheOthersAreStillWritten)
{
    // A bad shape reports both writes as invalid, even under ConvertPicture, which writes no
    // offsets for good shapes.
    const std::string invalid1 = "MarrowShapePic::WriteToPNG: 'out/s_0001.png': shape pic is invalid\n"
                                 "MarrowShapePic::WriteOffsets: 'out/s_0001.png.json': shape pic is invalid\n";
    // Builds the set big-endian, then trims `cut` bytes from its end.
    const auto setOf = [](std::vector<ShapeSpec> shapes, size_t cut) {
        Bytes b = kegtest::BuildShapeSet(shapes, false);
        b.resize(b.size() - cut);
        return b;
    };
    // Shape 1 comes last, so cutting bytes off the end damages it alone.
    const ShapeSpec good = Shape(true, 5, 6, 2, 2, 1);
    const ShapeSpec goodPicture = Shape(false, 0, 0, 2, 2, 1);
    struct Case
    {
        const char* name;
        Converter convert;
        Bytes data;
        std::string message;
    };
    // "zero width" trims nothing, because a width of 0 alone makes the shape empty (0 x 7 = 0
    // pixels). "pixels cut short" loses one of its 3 x 3 = 9 pixel bytes.
    const Case cases[] = {
        {"no room for offsets", ConvertShapes, setOf({good, Shape(true, 1, 1, 1, 1, 0)}, 6),
         "MarrowShapes::ReadShape: 1: cannot get x/y offsets for xshape pic; insufficient data\n"},
        {"no room for the size", ConvertPicture, setOf({goodPicture, Shape(false, 0, 0, 1, 1, 0)}, 2),
         "MarrowShapes::ReadShape: 1: cannot get width/height for pic; insufficient data\n"},
        {"zero width", ConvertPicture, setOf({goodPicture, Shape(false, 0, 0, 0, 7, 0)}, 0),
         "MarrowShapes::ReadShape: 1: shape is empty or insufficient data available (size=0, limit=20)\n"},
        {"pixels cut short", ConvertShapes, setOf({good, Shape(true, 0, 0, 3, 3, 0)}, 1),
         "MarrowShapes::ReadShape: 1: shape is empty or insufficient data available (size=9, limit=36)\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all("out");
        fs::create_directory("out");
        std::string output;
        // One bad shape makes the whole conversion return false, yet shape 0 is still written.
        EXPECT_FALSE(Convert(c.convert, c.data, nullptr, &output));
        EXPECT_EQ(output, c.message + invalid1);
        EXPECT_TRUE(fs::exists("out/s_0000.png"));
        EXPECT_FALSE(fs::exists("out/s_0001.png"));
    }
}

// Each converter reads its whole set before it writes a shape, so a fault in a later
// shape is reported ahead of the writes of the shapes before it. With no folder to
// write into, every write reports too, and the order shows line for line.
TEST_F(Shapes, EveryReadingMessageComesBeforeTheFirstWrite)
{
    fs::remove_all("out");
    // Shape 0 gets kind 3 and offsets, shape 1 gets kind 2 and none, and shape 2 lies past the
    // list with none.
    const int kindsValues[] = {3, 2};
    const ExtraList kinds{kindsValues, 2};
    struct Case
    {
        const char* name;
        Converter convert;
        const ExtraList* kinds;
        bool withOffsets[3];
    };
    const Case cases[] = {
        {"picture", ConvertPicture, nullptr, {false, false, false}},
        {"shapes", ConvertShapes, nullptr, {true, true, true}},
        {"mixed", ConvertShapesMixed, &kinds, {true, false, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Shape 1 is 0 pixels wide.
        const Bytes set = kegtest::BuildShapeSet({Shape(c.withOffsets[0], 1, 2, 2, 2, 0),
                                                  Shape(c.withOffsets[1], 3, 4, 0, 7, 0),
                                                  Shape(c.withOffsets[2], 5, 6, 1, 3, 9)},
                                                 false);
        // The PNG line is always expected; the offsets line only for shapes that carry offsets.
        const auto unwritable = [&](int shape) {
            const std::string png = "out/s_000" + std::to_string(shape) + ".png";
            std::string lines = "MarrowShapePic::WriteToPNG: could not fopen '" + png + "'\n";
            if (c.withOffsets[shape])
                lines += "MarrowShapePic::WriteOffsets: could not fopen '" + png + ".json'\n";
            return lines;
        };
        // Here the limit in the read message equals the whole resource size.
        const std::string expected =
            "MarrowShapes::ReadShape: 1: shape is empty or insufficient data available (size=0, limit=" +
            std::to_string(set.size()) + ")\n" + unwritable(0) +
            "MarrowShapePic::WriteToPNG: 'out/s_0001.png': shape pic is invalid\n"
            "MarrowShapePic::WriteOffsets: 'out/s_0001.png.json': shape pic is invalid\n" +
            unwritable(2);
        std::string output;
        EXPECT_FALSE(Convert(c.convert, set, c.kinds, &output));
        EXPECT_EQ(output, expected);
    }
}

TEST_F(Shapes, TruncatedSetsKeepOnlyShapesThatFitWhole)
{
    const std::vector<ShapeSpec> shapes = {Shape(true, 1, 2, 3, 2, 10), Shape(true, -3, 4, 1, 5, 20),
                                           Shape(true, 7, -7, 4, 4, 30)};
    for (bool little : {false, true})
    {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        ContentLittleEndian = little;
        const Bytes full = kegtest::BuildShapeSet(shapes, little);
        std::vector<uint32_t> starts;
        MarrowShapes whole;
        whole.ConvertFromData(full.data(), full.size(), nullptr, true);
        ASSERT_EQ(whole.shapes().size(), 3u);
        for (const MarrowShapePic& pic : whole.shapes())
            ASSERT_TRUE(pic.valid);
        // Shape starts taken from the full table; a prefix's own table bytes are the same wherever
        // it holds them whole.
        starts = MarrowShapes::ReadOffsetTable(full.data(), full.size());

        for (size_t length = 0; length < full.size(); ++length)
        {
            // An exact-size copy, so a read past the end trips the address sanitizer.
            auto prefix = std::make_unique<uint8_t[]>(length);
            std::copy_n(full.data(), length, prefix.get());
            MarrowShapes cut;
            testing::internal::CaptureStdout();
            cut.ConvertFromData(prefix.get(), length, nullptr, true);
            testing::internal::GetCapturedStdout();
            size_t inside = 0;
            // Counts the shapes whose start lies inside the prefix.
            for (uint32_t start : starts)
                inside += start < length;
            // With the table cut, or no shape starting inside, the words are read as
            // whatever they are.
            if (length < 4 * shapes.size() || inside == 0)
                continue;
            // A cut set keeps one entry for each shape that starts inside the prefix.
            ASSERT_EQ(cut.shapes().size(), inside) << "length " << length;
            for (size_t i = 0; i < cut.shapes().size(); ++i)
            {
                // Shape i ends where shape i + 1 starts, and the last one at the end of the full
                // data. A shape is valid exactly when that whole span fits in the prefix.
                const size_t end = i + 1 < starts.size() ? starts[i + 1] : full.size();
                const MarrowShapePic& pic = cut.shapes()[i];
                ASSERT_EQ(pic.valid, end <= length) << "length " << length << " shape " << i;
                if (pic.valid)
                {
                    // A surviving shape's pixels must match the full set's byte for byte.
                    ASSERT_TRUE(std::equal(pic.pixels.get(), pic.pixels.get() + pic.width * pic.height,
                                           whole.shapes()[i].pixels.get()));
                }
            }
        }
    }
}
