// The build in-process: the examples' entries and console output, the offsets files, and
// the command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "BuildArchive.h"
#include "ExampleTrees.h"
#include "OffsetsFile.h"
#include "PxarTestKit.h"
#include "reduda/image/image.h"

using namespace pxartest;

namespace
{
// The image allocator while in scope: every block it hands out is full of one byte, as a
// block that held an earlier image's data is.
class FilledBlocks final : public zelImageAllocator
{
public:
    // Installs itself as the image allocator and keeps the allocator it replaced, which the
    // destructor puts back, so the swap lasts exactly as long as the object's scope.
    explicit FilledBlocks(uint8_t bFill) : m_bFill(bFill), m_pPrevious(zelSetImageAllocator(this)) {}
    ~FilledBlocks() { zelSetImageAllocator(m_pPrevious); }
    // Copies are deleted because each copy's destructor would put the earlier allocator back a
    // second time.
    FilledBlocks(const FilledBlocks&) = delete;
    FilledBlocks& operator=(const FilledBlocks&) = delete;

    // Sets every byte of each block to m_bFill, so any byte the build reads before writing carries
    // that value; a failed malloc returns null without filling.
    void* Allocate(uint64_t qwBytes) override
    {
        void* pData = std::malloc(static_cast<size_t>(qwBytes));
        if (pData != nullptr)
            std::memset(pData, m_bFill, static_cast<size_t>(qwBytes));
        return pData;
    }
    // Uses std::free to match the std::malloc in Allocate.
    void Free(void* pData) override { std::free(pData); }

private:
    uint8_t m_bFill;
    zelImageAllocator* m_pPrevious;
};
}

// For each example this builds in a fresh tree and compares the whole printed text, with '{scan}'
// replaced by the tree's path. It then checks that the archive's data lies back to back and
// compares every entry field by field, in table order.
TEST(BuildArchive, ExamplesGiveTheirEntriesAndWarningsInStepOrder)
{
    for (const ExampleCase& example : ExampleCases()) {
        SCOPED_TRACE(example.m_pszName);
        ScanTree tree;
        example.m_fill(tree);
        const std::string archivePath = tree.Path() + "/out.pxar";
        const std::string printed = BuildAndCapture(tree.Path(), archivePath);
        EXPECT_EQ(printed, ExpandScan(example.m_output, tree.Path()));

        const ReadArchive archive = ReadArchiveFile(tree.Native("out.pxar"));
        ExpectDataBackToBack(archive);
        // A failed ASSERT leaves the whole test, so the examples after this one are skipped and
        // the loop below never indexes past the shorter list.
        ASSERT_EQ(archive.m_entries.size(), example.m_entries.size());
        for (size_t i = 0; i < archive.m_entries.size(); ++i) {
            const ReadEntry& got = archive.m_entries[i];
            const ExpectedEntry& want = example.m_entries[i];
            SCOPED_TRACE(want.m_name);
            EXPECT_EQ(got.m_name, want.m_name);
            EXPECT_EQ(got.m_wWidth, want.m_wWidth);
            EXPECT_EQ(got.m_wHeight, want.m_wHeight);
            EXPECT_EQ(got.m_wCropX, want.m_wCropX);
            EXPECT_EQ(got.m_wCropY, want.m_wCropY);
            EXPECT_EQ(got.m_wSourceWidth, want.m_wSourceWidth);
            EXPECT_EQ(got.m_wSourceHeight, want.m_wSourceHeight);
            EXPECT_EQ(got.m_wMipCount, want.m_wMipCount);
            EXPECT_EQ(got.m_wFormat, want.m_wFormat);
            EXPECT_EQ(got.m_dwDataSize, want.m_dwDataSize);
            EXPECT_EQ(got.m_sOffsetX, want.m_sOffsetX);
            EXPECT_EQ(got.m_sOffsetY, want.m_sOffsetY);
        }
    }
}

// Builds every example twice, first with blocks full of 0x00 and then with blocks full of 0xA5.
// The first build's bytes become the reference, so the second build must match byte for byte; it
// fails if any written byte comes from a buffer's earlier content.
TEST(BuildArchive, ArchiveBytesDoNotDependOnWhatReusedBlocksHeld)
{
    for (const ExampleCase& example : ExampleCases()) {
        SCOPED_TRACE(example.m_pszName);
        ScanTree tree;
        example.m_fill(tree);
        std::string clean;
        for (uint8_t bFill : {0x00, 0xA5}) {
            // Lives for one pass only, so the earlier allocator is back before the next fill byte
            // is installed.
            FilledBlocks blocks(bFill);
            BuildAndCapture(tree.Path(), tree.Path() + "/out.pxar");
            const std::string bytes = ReadBytes(tree.Native("out.pxar"));
            // 0x00 comes first in the list, so clean is set before any comparison with another
            // build; on the first pass the bytes are compared with themselves.
            if (bFill == 0x00)
                clean = bytes;
            EXPECT_EQ(bytes, clean) << "blocks full of " << int(bFill);
        }
    }
}

// The only image lies in a folder the build does not scan, so the archive is the header alone: the
// magic, version 2, no entries and a pixel-data start of 0x14 = 20, right where the header ends.
TEST(BuildArchive, EmptyTreeIsTwentyBytes)
{
    ScanTree tree;
    tree.Write("unscanned/a.png", EncodePng(MakeGradient(4, 4)));
    BuildAndCapture(tree.Path(), tree.Path() + "/out.pxar");
    EXPECT_EQ(ReadBytes(tree.Native("out.pxar")),
              std::string("PXAR\x02\0\0\0\0\0\0\0\x14\0\0\0\0\0\0\0", 20));
}

// One visible pixel gives one 4 x 4 block of 16 bytes. The block starts after the 20-byte header
// and one 96-byte entry, at 20 + 96 = 116, and the file ends at 116 + 16 = 132.
TEST(BuildArchive, OneVisiblePixelsBlockLiesAtOffset116)
{
    ScanTree tree;
    Picture picture(8, 8);
    picture.Set(5, 6, 255, 0, 0, 255);
    tree.WritePng("sprites/dot.png", picture);
    BuildAndCapture(tree.Path(), tree.Path() + "/out.pxar");
    const ReadArchive archive = ReadArchiveFile(tree.Native("out.pxar"));
    ASSERT_EQ(archive.m_entries.size(), 1u);
    EXPECT_EQ(archive.m_qwPixelDataStart + archive.m_entries[0].m_qwDataOffset, 116u);
    EXPECT_EQ(archive.m_bytes.size(), 132u);
}

// The entry keeps only the first 32 of the 40 payload bytes: the 2 x 2 DXT1 blocks of 8 bytes that
// an 8 x 8 level takes. The remaining 8 bytes are dropped.
TEST(BuildArchive, BlockImageKeepsItsLevelZeroBytes)
{
    ScanTree tree;
    std::string payload;
    // All 40 values differ (the wrap past 255 lands on 4, 11 and 18), so a copy that starts or
    // stops at the wrong byte shows in the comparison.
    for (int i = 0; i < 40; ++i)
        payload.push_back(static_cast<char>(i * 7 + 1));
    tree.Write("textures/x.png.dds", DdsDxt1(8, 8, 2, payload));
    BuildAndCapture(tree.Path(), tree.Path() + "/out.pxar");
    const ReadArchive archive = ReadArchiveFile(tree.Native("out.pxar"));
    ASSERT_EQ(archive.m_entries.size(), 1u);
    EXPECT_EQ(archive.m_entries[0].m_data, payload.substr(0, 32));
}

// Each row gives the file's text (null for no file), the offsets ReadOffsets should return, and
// whether the malformed warning is printed. A missing, empty or unparsable file and a null root
// give 0,0 silently. A root or member of the wrong type, a value past INT32_MAX, or nesting that
// is too deep gives 0,0 with the warning.
TEST(OffsetsFile, ValuesKeepLow16BitsAndWrongShapesWarnWithZeros)
{
    struct Case
    {
        const char* m_pszWhat;
        const char* m_pszJson;  // null: no file
        int16_t m_sX, m_sY;
        bool m_bWarns;
    };
    // 1100 opening and 1100 closing brackets: both the bare array and the same nesting under
    // offset_x must end in the warning rather than a value.
    const std::string deep = std::string(1100, '[') + std::string(1100, ']');
    const std::string deepObject = "{\"offset_x\": " + deep + "}";
    // Worked values: 70000 keeps its low 16 bits as 70000 - 65536 = 4464, and 65535 read as int16
    // is -1. true counts as 1, and -2.9 truncates to -2.
    const Case cases[] = {
        {"missing file", nullptr, 0, 0, false},
        {"empty file", "", 0, 0, false},
        {"not JSON", "offset_x = 4", 0, 0, false},
        {"null root", "null", 0, 0, false},
        {"both members", "{\"offset_x\": 24, \"offset_y\": -28}", 24, -28, false},
        {"x alone", "{\"offset_x\": -5}", -5, 0, false},
        {"low 16 bits", "{\"offset_x\": 70000, \"offset_y\": 65535}", 4464, -1, false},
        {"booleans and reals", "{\"offset_x\": true, \"offset_y\": -2.9}", 1, -2, false},
        {"null members", "{\"offset_x\": null}", 0, 0, false},
        {"comments", "// kegsplit\n{\"offset_x\": 3, \"offset_y\": 4}\n", 3, 4, false},
        {"array root", "[1, 2]", 0, 0, true},
        {"number root", "12", 0, 0, true},
        {"string root", "\"offset\"", 0, 0, true},
        {"boolean root", "true", 0, 0, true},
        {"string member", "{\"offset_x\": \"12\"}", 0, 0, true},
        {"array member", "{\"offset_x\": 1, \"offset_y\": [2]}", 0, 0, true},
        {"object member", "{\"offset_y\": {}}", 0, 0, true},
        {"beyond 32 bits", "{\"offset_x\": 3000000000}", 0, 0, true},
        {"nesting past the parser's limit", deep.c_str(), 0, 0, true},
        {"deep member", deepObject.c_str(), 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        ScanTree tree;
        if (c.m_pszJson != nullptr)
            tree.Write("a.png.json", c.m_pszJson);
        const std::string path = tree.Path() + "/a.png.json";
        // Stdout is captured around this one call, so printed holds only ReadOffsets's warning, if
        // there is one.
        testing::internal::CaptureStdout();
        // The warning prints this backslashed name, not the path of the file.
        const PxarOffsets offsets = ReadOffsets(path.c_str(), zelStr("sprites\\a.png"));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(offsets.sOffsetX, c.m_sX);
        EXPECT_EQ(offsets.sOffsetY, c.m_sY);
        EXPECT_EQ(printed, c.m_bWarns ? "!!! sprites\\a.png has a malformed offsets file; offsets are 0,0\n" : "");
    }
}

// The argument list, program name included, must hold exactly three items. '-stdout', '-basepath'
// and 'extra' are not taken as options, so each of these lists fails on its count alone.
TEST(RunPxarpack, AnyArgumentCountButTwoPrintsTheUsageAndWritesNothing)
{
    ScanTree tree;
    tree.WritePng("sprites/a.png", MakeGradient(4, 4));
    const std::string out = tree.Path() + "/out.pxar";
    const std::vector<std::vector<std::string>> cases = {
        {"pxarpack"},
        {"pxarpack", tree.Path()},
        {"pxarpack", tree.Path(), out, "extra"},
        {"pxarpack", tree.Path(), out, "-stdout"},
        {"pxarpack", "-basepath", tree.Path(), tree.Path(), out},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args.size());
        zelArray<zelStr> list;
        for (const std::string& arg : args)
            list.Append() = arg.c_str();
        testing::internal::CaptureStdout();
        const int code = RunPxarpack(list);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), " Usage: pxarpack <scan directory> <output file>\n");
        EXPECT_EQ(code, 1);
        // Every row uses the same archive path, so this one check shows that no row created the
        // file.
        EXPECT_FALSE(std::filesystem::exists(tree.Native("out.pxar")));
    }
}

// The progress line gives the file's index and the count of files found, here 0 of 1.
TEST(RunPxarpack, TwoArgumentsBuildTheArchive)
{
    ScanTree tree;
    tree.WritePng("sprites/a.png", MakeGradient(4, 4));
    zelArray<zelStr> list;
    for (const std::string& arg : {std::string("pxarpack"), tree.Path(), tree.Path() + "/out.pxar"})
        list.Append() = arg.c_str();
    testing::internal::CaptureStdout();
    const int code = RunPxarpack(list);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " Working on sprites\\a.png (0 / 1)\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadArchiveFile(tree.Native("out.pxar")).m_dwNumEntries, 1u);
}
