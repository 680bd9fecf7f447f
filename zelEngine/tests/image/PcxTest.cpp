// The PCX reader on hand-made files (both palettes, bounds, runs, planes, short files), its
// refusals, the writer's bytes and scratch buffer, and the sweep of damaged files. The
// Pillow and ImageMagick comparisons are in PcxOracleTest.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/ImageTestKit.h"
#include "image/PcxBuilder.h"
#include "reduda/image/imageFormats/imagePolicyPCX.h"
#include "reduda/memory/taggedMemory.h"

using namespace imagekit;
using namespace pcxkit;

namespace
{
// Each int becomes one char, so the tests can spell run markers such as 0xC1 and values up to 255
// as plain numbers.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// Palette entry i is (i, 255 - i, i / 2).
std::string MakePalette()
{
    // 256 entries of 3 bytes make the 768 bytes BuildPcx appends after the marker. For example,
    // entry 200 is (200, 55, 100).
    std::string palette;
    for (int i = 0; i < 256; ++i)
        palette += Bytes({i, 255 - i, i / 2});
    return palette;
}
// The RGBA pixel a read gives for palette index i. Alpha is 255 because every loaded entry is
// opaque. Entry(0) is (0, 255, 0, 255).
Pixel Entry(int i)
{
    return {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2), 255};
}

struct ReadResult
{
    bool m_bResult = false;
    std::string m_output;
};
// The fixed name "test.pcx" is why every expected warning in this file ends in "(file=test.pcx)".
ReadResult Read(zelImage& image, const std::string& file)
{
    CapturedOutput output;
    ReadResult result;
    result.m_bResult = ReadInto(g_imagePolicyPCX, image, file, "test.pcx");
    result.m_output = output.Take();
    return result;
}

// bytes must hold exactly w * h * 4 values, because std::copy writes as many bytes as given. A
// failed ASSERT_TRUE here returns only from this helper, and the calling test goes on.
void MakeRgba(zelImage& image, uint32_t w, uint32_t h, const std::vector<uint8_t>& bytes)
{
    image.m_dwWidth = w;
    image.m_dwHeight = h;
    image.m_eFormat = PIXFMT_RGBA8;
    ASSERT_TRUE(image.AllocatePixels());
    std::copy(bytes.begin(), bytes.end(), image.m_pixels.Bytes());
}
}

TEST(ZelImagePolicyPCX, IndexedFilesTakeTheirPalette)
{
    const Pixel clear = {0, 0, 0, 0};
    struct Case
    {
        const char* m_pszWhat;
        PcxSpec m_spec;
        std::vector<Pixel> m_expected;
    };
    // A 4 x 1 image with one 8-bit plane and 4 bytes per line. The runs of one carry indices 0, 7,
    // 200 and 255, followed by marker 12 and the palette from MakePalette.
    PcxSpec end;
    end.m_wMaxX = 3;
    end.m_wBytesPerLine = 4;
    end.m_data = RunsOfOne({0, 7, 200, 255});
    end.m_palette = MakePalette();
    PcxSpec noMarker = end;
    noMarker.m_byPaletteMarker = 11;
    // For version 3 the appended palette is not used. Index 1 gives (0, 0, 128), not Entry(1), and
    // index 16 keeps the transparent black that every unfilled entry has.
    PcxSpec version3 = end;
    version3.m_byVersion = 3;
    version3.m_data = RunsOfOne({1, 8, 15, 16});
    const Case cases[] = {
        {"palette at the end", end, {Entry(0), Entry(7), Entry(200), Entry(255)}},
        // The marker is missing: every entry stays transparent black, and the 769 bytes
        // are run-length input, past the 4 pixels.
        {"no palette marker", noMarker, {clear, clear, clear, clear}},
        {"version 3", version3, {{0, 0, 128, 255}, {192, 192, 192, 255}, {255, 255, 255, 255}, clear}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        zelImage image;
        const ReadResult result = Read(image, BuildPcx(c.m_spec));
        ASSERT_TRUE(result.m_bResult) << result.m_output;
        EXPECT_EQ(result.m_output, "");
        EXPECT_EQ(image.m_eFormat, PIXFMT_RGBA8);
        EXPECT_EQ(image.m_dwMipCount, 1u);
        // The palette has 256 entries in every case, even when the marker is missing and no entry
        // was filled.
        EXPECT_EQ(image.m_palette.m_qwSize, 256u);
        ASSERT_EQ(image.Width(), 4u);
        ASSERT_EQ(image.Height(), 1u);
        EXPECT_EQ(PixelsOf(image), c.m_expected);
    }
}

TEST(ZelImagePolicyPCX, RunsAndBoundsDecodeAsStored)
{
    // Builds a w x h file with bounds (0, 0)-(w - 1, h - 1) and one line of w bytes per plane, so
    // every byte of data lands on a pixel.
    const auto planar = [](uint16_t w, uint16_t h, uint8_t planes, std::string data) {
        PcxSpec spec;
        spec.m_wMaxX = static_cast<uint16_t>(w - 1);
        spec.m_wMaxY = static_cast<uint16_t>(h - 1);
        spec.m_byPlanes = planes;
        spec.m_wBytesPerLine = w;
        spec.m_data = std::move(data);
        return spec;
    };
    struct Case
    {
        const char* m_pszWhat;
        PcxSpec m_spec;
        uint32_t m_dwWidth;
        uint32_t m_dwHeight;
        std::vector<Pixel> m_expected;
        bool m_bTruncated;
    };
    // The width is max - min + 1 = 10, not max + 1. Each 0xCA run gives 10 copies of i, one whole
    // plane line, so line i is plane i % 3 of row i / 3. Row y therefore reads (3y, 3y + 1, 3y +
    // 2).
    PcxSpec offset = planar(10, 10, 3, std::string());
    offset.m_wMinX = offset.m_wMinY = 10;
    offset.m_wMaxX = offset.m_wMaxY = 19;
    for (int i = 0; i < 30; ++i)
        offset.m_data += Bytes({0xCA, i});
    std::vector<Pixel> offsetPixels;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            offsetPixels.push_back({static_cast<uint8_t>(y * 3), static_cast<uint8_t>(y * 3 + 1),
                                    static_cast<uint8_t>(y * 3 + 2), 255});
    // The cases trace these paths. 0xC0 has count 0, uses up 77 and writes nothing, leaving red 1,
    // 2, green 3, 4 and blue 5, 6. A final 0xC2 6 fills both blue bytes. 0xFF 5 would write 63
    // bytes, but only the 2 blue bytes left are filled and the rest are dropped without a warning.
    // A fourth plane is read and dropped. With 3 of 6 bytes present, the rest read 0. A trailing
    // 0xC1 with no value byte counts as truncated.
    const Case cases[] = {
        // 70 bytes of 9: 63 + 7; the red line, then green and blue of 1 and 2.
        {"70-byte run", planar(70, 1, 3, Bytes({0xFF, 9, 0xC7, 9, 0xFF, 1, 0xC7, 1, 0xFF, 2, 0xC7, 2})), 70, 1,
         std::vector<Pixel>(70, Pixel{9, 1, 2, 255}), false},
        {"0xC0 writes nothing", planar(2, 1, 3, Bytes({0xC0, 77, 1, 2, 3, 4, 5, 6})), 2, 1,
         {{1, 3, 5, 255}, {2, 4, 6, 255}}, false},
        {"last run ends at the last byte", planar(2, 1, 3, Bytes({1, 2, 3, 4, 0xC2, 6})), 2, 1,
         {{1, 3, 6, 255}, {2, 4, 6, 255}}, false},
        {"a run past the buffer is cut", planar(2, 1, 3, Bytes({0xC2, 1, 0xC2, 3, 0xFF, 5})), 2, 1,
         {{1, 3, 5, 255}, {1, 3, 5, 255}}, false},
        {"x min and y min 10", offset, 10, 10, offsetPixels, false},
        {"fourth plane gives no channel", planar(1, 1, 4, Bytes({1, 2, 3, 4})), 1, 1, {{1, 2, 3, 255}}, false},
        {"short file: the rest zero", planar(2, 1, 3, Bytes({1, 2, 3})), 2, 1, {{1, 3, 0, 255}, {2, 0, 0, 255}}, true},
        {"marker as the last byte", planar(1, 1, 3, Bytes({1, 2, 0xC1})), 1, 1, {{1, 2, 0, 255}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        zelImage image;
        const ReadResult result = Read(image, BuildPcx(c.m_spec));
        ASSERT_TRUE(result.m_bResult) << result.m_output;
        // Only the files whose data ends before the pixels are full get the truncation warning. A
        // run that overflows the buffer does not.
        EXPECT_EQ(result.m_output, c.m_bTruncated ? Warned("zelImagePolicyPCX::Read: File is truncated (file=test.pcx)\n") : "");
        ASSERT_EQ(image.Width(), c.m_dwWidth);
        ASSERT_EQ(image.Height(), c.m_dwHeight);
        EXPECT_EQ(PixelsOf(image), c.m_expected);
    }
}

TEST(ZelImagePolicyPCX, PaletteBytesAreNeverPixels)
{
    // A 2 x 2 indexed file whose run-length data ends after one row: the second row stays
    // 0 rather than taking the marker and palette bytes.
    PcxSpec spec;
    spec.m_wMaxX = 1;
    spec.m_wMaxY = 1;
    spec.m_wBytesPerLine = 2;
    spec.m_data = Bytes({5, 6});
    spec.m_palette = MakePalette();
    zelImage image;
    const ReadResult result = Read(image, BuildPcx(spec));
    ASSERT_TRUE(result.m_bResult);
    EXPECT_EQ(result.m_output, Warned("zelImagePolicyPCX::Read: File is truncated (file=test.pcx)\n"));
    // The second row takes index 0, which gives Entry(0) = (0, 255, 0, 255) rather than
    // transparent black, because the palette after the marker was still loaded.
    EXPECT_EQ(PixelsOf(image), (std::vector<Pixel>{Entry(5), Entry(6), Entry(0), Entry(0)}));
}

TEST(ZelImagePolicyPCX, RefusalsNameTheirCause)
{
    // Starts from a valid 2 x 2 file (one 8-bit plane, 2 bytes a line, four runs of one), applies
    // one change, then builds it.
    const auto with = [](auto change) {
        PcxSpec spec;
        spec.m_wMaxX = 1;
        spec.m_wMaxY = 1;
        spec.m_wBytesPerLine = 2;
        spec.m_data = RunsOfOne({1, 2, 3, 4});
        change(spec);
        return BuildPcx(spec);
    };
    struct Case
    {
        const char* m_pszWhat;
        std::string m_file;
        std::string m_warning;
    };
    // The bounds warning prints (min x, min y, max x, max y). "larger than the file" asks for 101
    // lines of 65535 bytes from 8 bytes of data. "wider than its lines" asks for a
    // 65535-pixel-wide image from 2-byte lines. An empty data section is refused here, while a
    // partly short one is only warned about in the test above.
    const Case cases[] = {
        {"x max below x min", with([](PcxSpec& s) { s.m_wMinX = 5; s.m_wMaxX = 4; }),
         "zelImagePolicyPCX::Read: Bad image bounds (5,0,4,1) (file=test.pcx)\n"},
        {"y max below y min", with([](PcxSpec& s) { s.m_wMinY = 1; s.m_wMaxY = 0; }),
         "zelImagePolicyPCX::Read: Bad image bounds (0,1,1,0) (file=test.pcx)\n"},
        {"1 bit", with([](PcxSpec& s) { s.m_byBitsPerPixel = 1; }),
         "zelImagePolicyPCX::Read: 1 bits a pixel in 1 planes is not supported (file=test.pcx)\n"},
        {"4 x 1 bit", with([](PcxSpec& s) { s.m_byBitsPerPixel = 1; s.m_byPlanes = 4; }),
         "zelImagePolicyPCX::Read: 1 bits a pixel in 4 planes is not supported (file=test.pcx)\n"},
        {"4 bits, version 3", with([](PcxSpec& s) { s.m_byBitsPerPixel = 4; s.m_byVersion = 3; }),
         "zelImagePolicyPCX::Read: 4 bits a pixel in 1 planes is not supported (file=test.pcx)\n"},
        {"0 planes", with([](PcxSpec& s) { s.m_byPlanes = 0; }),
         "zelImagePolicyPCX::Read: 8 bits a pixel in 0 planes is not supported (file=test.pcx)\n"},
        {"larger than the file", with([](PcxSpec& s) { s.m_wMaxY = 100; s.m_wBytesPerLine = 0xFFFF; }),
         "zelImagePolicyPCX::Read: Image is larger than the file can hold (file=test.pcx)\n"},
        {"wider than its lines", with([](PcxSpec& s) { s.m_wMaxX = 0xFFFE; }),
         "zelImagePolicyPCX::Read: Image is larger than the file can hold (file=test.pcx)\n"},
        {"no run-length bytes", with([](PcxSpec& s) { s.m_data.clear(); }),
         "zelImagePolicyPCX::Read: Image is larger than the file can hold (file=test.pcx)\n"},
        {"127 bytes", with([](PcxSpec&) {}).substr(0, 127), "zelImagePolicyPCX::Read: Not a PCX file (file=test.pcx)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        AllocatorProbe probe;
        zelImage image;
        const ReadResult result = Read(image, c.m_file);
        EXPECT_FALSE(result.m_bResult);
        EXPECT_EQ(result.m_output, Warned(c.m_warning));
        // No allocator request at all: every refusal happens before any pixel or palette buffer is
        // made.
        EXPECT_EQ(probe.m_qwRequests, 0u);
    }
}

TEST(ZelImagePolicyPCX, WriterEncodesPlaneLinesWithItsRunRules)
{
    struct Case
    {
        const char* m_pszWhat;
        uint32_t m_dwWidth;
        uint32_t m_dwHeight;
        std::vector<uint8_t> m_rgba;
        std::string m_expected;
    };
    // 70 pixels of (5, 64, 63, 0). The alpha byte is never written, so each plane line is one run
    // of 70, split as 63 (0xFF) plus 7 (0xC7).
    std::vector<uint8_t> seventy;
    for (int i = 0; i < 70; ++i)
        seventy.insert(seventy.end(), {5, 64, 63, 0});
    // The expected bytes show the writer's choices. A lone 64 or 200 is written as a run of one,
    // while lone 63, 0, 7, 8 and 9 are plain bytes. In the 3 x 2 case, red row 0 is 1, 1, 200,
    // which becomes 0xC2 1 then 0xC1 200. Lines are exactly 3 bytes long, with no padding.
    const Case cases[] = {
        {"70 x 5, 70 x 64, 70 x 63", 70, 1, seventy, Bytes({0xFF, 5, 0xC7, 5, 0xFF, 64, 0xC7, 64, 0xFF, 63, 0xC7, 63})},
        {"single 64, 63 and 0", 1, 1, {64, 63, 0, 99}, Bytes({0xC1, 64, 63, 0})},
        {"odd width, two rows", 3, 2, {1, 2, 3, 0, 1, 2, 3, 0, 200, 2, 3, 0, 7, 7, 7, 7, 8, 8, 8, 8, 9, 9, 9, 9},
         Bytes({0xC2, 1, 0xC1, 200, 0xC3, 2, 0xC3, 3, 7, 8, 9, 7, 8, 9, 7, 8, 9})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        zelImage image;
        MakeRgba(image, c.m_dwWidth, c.m_dwHeight, c.m_rgba);
        // The serial and list head are taken just before the write. One more serial means exactly
        // one allocation from the auto heap, and an unchanged head means it was released.
        const uint64_t qwSerial = g_heapAuto.m_qwSerial;
        zelMemoryBlock* const pFirst = g_heapAuto.m_pFirst;
        std::string output;
        const std::string bytes = WriteToBytes(g_imagePolicyPCX, image, &output);
        EXPECT_EQ(output, "");
        // The scratch planes came from "auto" and went back.
        EXPECT_EQ(g_heapAuto.m_qwSerial, qwSerial + 1);
        EXPECT_EQ(g_heapAuto.m_pFirst, pFirst);

        // The expected header has manufacturer 10, version 5, encoding 1, 8 bits, maxima w - 1 and
        // h - 1, 72 in the words at 12 and 14, 3 planes, bytes per line equal to the width, 1 at
        // 68, and width and height at 70 and 72. For 70 x 1 the maxima are 69 and 0.
        std::string header(128, '\0');
        const auto u16 = [&](size_t o, uint32_t v) { header[o] = static_cast<char>(v & 0xFF); header[o + 1] = static_cast<char>(v >> 8); };
        header[0] = 10;
        header[1] = 5;
        header[2] = 1;
        header[3] = 8;
        u16(8, c.m_dwWidth - 1);
        u16(10, c.m_dwHeight - 1);
        u16(12, 72);
        u16(14, 72);
        header[65] = 3;
        u16(66, c.m_dwWidth);
        u16(68, 1);
        u16(70, c.m_dwWidth);
        u16(72, c.m_dwHeight);
        EXPECT_EQ(bytes, header + c.m_expected);

        // And it reads back opaque.
        zelImage back;
        ASSERT_TRUE(Read(back, bytes).m_bResult);
        // The written file holds no alpha, so each pixel must read back with its RGB and alpha
        // 255.
        for (size_t i = 0; i < c.m_rgba.size(); i += 4)
            EXPECT_EQ(PixelsOf(back)[i / 4], (Pixel{c.m_rgba[i], c.m_rgba[i + 1], c.m_rgba[i + 2], 255}));
    }
}

TEST(ZelImagePolicyPCX, WriterRefusesWhatAPcxCannotHold)
{
    struct Case
    {
        const char* m_pszWhat;
        zelPixelFormat m_eFormat;
        uint32_t m_dwWidth;
        uint32_t m_dwHeight;
        bool m_bAllocate;
        std::string m_warning;
    };
    // The 65536-high and 0-wide cases are refused on their size alone without pixels. "no pixels"
    // has a valid size but no buffer, and every refusal writes no bytes at all.
    const Case cases[] = {
        {"RGB8", PIXFMT_RGB8, 2, 2, true, "zelImagePolicyPCX::Write: Only RGBA is supported\n"},
        {"65536 high", PIXFMT_RGBA8, 1, 65536, false, "zelImagePolicyPCX::Write: Image size 1 x 65536 does not fit a PCX file\n"},
        {"0 wide", PIXFMT_RGBA8, 0, 4, false, "zelImagePolicyPCX::Write: Image size 0 x 4 does not fit a PCX file\n"},
        {"no pixels", PIXFMT_RGBA8, 2, 2, false, "zelImagePolicyPCX::Write: Image has no pixel data\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        zelImage image;
        image.m_dwWidth = c.m_dwWidth;
        image.m_dwHeight = c.m_dwHeight;
        image.m_eFormat = c.m_eFormat;
        if (c.m_bAllocate) {
            ASSERT_TRUE(image.AllocatePixels());
        }
        std::string output;
        EXPECT_EQ(WriteToBytes(g_imagePolicyPCX, image, &output), "");
        EXPECT_EQ(output, Warned(c.m_warning));
    }
}

TEST(ZelImagePolicyPCX, SignatureWantsManufacturerAndEncodingIn128Bytes)
{
    PcxSpec spec;
    spec.m_wMaxX = 1;
    // With no run-length data this file is exactly the 128-byte header. The signature check
    // accepts it even though Read refuses a file with no run-length bytes.
    const std::string file = BuildPcx(spec);
    struct Case
    {
        const char* m_pszWhat;
        std::string m_bytes;
        bool m_bExpected;
    };
    std::string wrongMaker = file, wrongEncoding = file;
    // Manufacturer is byte 0 and must be 10; encoding is byte 2 and must be 1.
    wrongMaker[0] = 11;
    wrongEncoding[2] = 0;
    const Case cases[] = {
        {"128 bytes", file, true}, {"127 bytes", file.substr(0, 127), false},
        {"manufacturer 11", wrongMaker, false}, {"encoding 0", wrongEncoding, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        EXPECT_EQ(g_imagePolicyPCX.CheckSignature(reinterpret_cast<const uint8_t*>(c.m_bytes.data()), c.m_bytes.size()),
                  c.m_bExpected);
    }
}

TEST(ZelImagePolicyPCX, SweepOfDamagedFilesGivesFalseOrAConsistentImage)
{
    // A 5 x 3 image with 6-byte lines, so one byte per line lies outside the image. Row 0 is a
    // 6-byte run of 3, row 1 holds the literals 1 to 6, and row 2 is 9, 9, 200, 200, 200, 200: 18
    // bytes in all.
    PcxSpec indexed;
    indexed.m_wMaxX = 4;
    indexed.m_wMaxY = 2;
    indexed.m_wBytesPerLine = 6;
    indexed.m_data = Bytes({0xC6, 3, 1, 2, 3, 4, 5, 6, 0xC2, 9, 0xC4, 200});
    indexed.m_palette = MakePalette();
    PcxSpec planar;
    planar.m_wMaxX = 2;
    planar.m_wMaxY = 1;
    planar.m_byPlanes = 3;
    planar.m_wBytesPerLine = 3;
    // 3 x 2 with 3 planes. The last run, 0xC6 7, fills the green and blue lines of row 1 in one
    // go, crossing a line boundary.
    planar.m_data = Bytes({0xC3, 1, 0xC3, 2, 0xC3, 3, 4, 5, 6, 0xC6, 7});
    PcxSpec version3 = indexed;
    version3.m_byVersion = 3;
    version3.m_palette.clear();
    // 32 x the run-length bytes, 4 bytes a pixel: 128 x the file at most.
    const AllocationBound bound = [](const std::string& input, const zelImage& image, bool bResult) {
        // Adds 1024 bytes plus 15 for rounding to the 128-times bound. A successful read with no
        // width or height is also allowed its DataSize rounded up to 16. For example, a DataSize
        // of 100 gives 112.
        const uint64_t qwBound = input.size() * 128 + 1024 + 15;
        if (bResult && (image.m_dwWidth == 0 || image.m_dwHeight == 0))
            return std::max(qwBound, (image.DataSize() + 15) & ~uint64_t{15});
        return qwBound;
    };
    const std::pair<const char*, PcxSpec> files[] = {{"indexed", indexed}, {"planar", planar}, {"version 3", version3}};
    for (const auto& [what, spec] : files) {
        SCOPED_TRACE(what);
        const std::string file = BuildPcx(spec);
        EXPECT_GT(SweepReader(g_imagePolicyPCX, file, 128, bound), file.size());
    }
}
