/*
 * Checks that OffsetsFile::Write produces an exact JSON text for a pair of 16-bit offsets. It also
 * checks that the offset writers of DVPatch and MarrowShapePic each print one message, return
 * false and leave no file when the folder is missing or the volume is full. Both tests loop over a
 * table of cases under SCOPED_TRACE, so a failure names its case.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "DVPatch.h"
#include "FullVolume.h"
#include "ImageResources.h"
#include "MarrowShapes.h"
#include "OffsetsFile.h"
#include "PngDecode.h"
#include "TestUtil.h"

namespace fs = std::filesystem;

TEST(OffsetsFile, TextIsExactWithNoLineEndAfterTheBrace)
{
    kegtest::ScratchDir dir;
    struct Case
    {
        int16_t x, y;
        const char* text;
    };
    // The cases cover zero, a sign change and both ends of int16_t. The expected text uses
    // two-space indents and ends at the closing brace with no newline.
    const Case cases[] = {
        {0, 0, "{\n  \"offset_x\": 0,\n  \"offset_y\": 0\n}"},
        {-1, 1, "{\n  \"offset_x\": -1,\n  \"offset_y\": 1\n}"},
        {32767, -32768, "{\n  \"offset_x\": 32767,\n  \"offset_y\": -32768\n}"},
    };
    // A longer file already there is replaced, not overwritten in place.
    kegtest::WriteFile("o.png.json", kegtest::Bytes(200, 'x'));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Every case writes to the same path, so each pass also checks that an earlier, longer
        // text leaves no tail behind.
        ASSERT_EQ(OffsetsFile::Write("o.png.json", c.x, c.y), OffsetsFile::Result::Written);
        EXPECT_EQ(kegtest::ReadText("o.png.json"), c.text);
    }
}

TEST(OffsetsFile, WritersReportFailuresAndLeaveNoFile)
{
    kegtest::FullVolume volume;
    ASSERT_TRUE(volume.ready());
    const auto palette = kegtest::DistinctPalette();
    const kegtest::Bytes patchBytes = kegtest::BuildPatch({1, 1, 5, 6, {{{0, {1}}}}}, false);
    DVPatch patch(0, 0);
    ASSERT_TRUE(patch.ConvertFromData(patchBytes.data(), patchBytes.size(), palette.data()));
    MarrowShapePic pic;
    pic.valid = pic.hasOffsets = true;

    struct Case
    {
        const char* name;
        std::function<bool(const char*)> write;
        const char* path;
        bool full;   // else the folder is missing
        std::string message;
    };
    const Case cases[] = {
        {"patch, no directory", [&](const char* p) { return patch.WriteOffsets(p); }, "no/dir/a.json", false,
         "DVPatch::WriteOffsets: could not fopen 'no/dir/a.json'\n"},
        {"patch, disk full", [&](const char* p) { return patch.WriteOffsets(p); }, "a.json", true,
         "DVPatch::WriteOffsets: could not write 'a.json'\n"},
        {"shape, no directory", [&](const char* p) { return pic.WriteOffsets(p); }, "no/dir/a.json", false,
         "MarrowShapePic::WriteOffsets: could not fopen 'no/dir/a.json'\n"},
        {"shape, disk full", [&](const char* p) { return pic.WriteOffsets(p); }, "a.json", true,
         "MarrowShapePic::WriteOffsets: could not write 'a.json'\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        bool written;
        {
            // The object that fill returns lives only inside this block, so it is gone before the
            // output and the file are checked. nullptr is used when the case needs only a missing
            // folder.
            const auto filled = c.full ? volume.fill() : nullptr;
            written = c.write(c.path);
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        EXPECT_FALSE(written);
        EXPECT_FALSE(fs::exists(c.path));
    }
}
