// The TIM reader on files from the test builder: every pixel mode, CLUT rows and the row
// selector, pictures stacked into one image, the refusals with their messages (never the
// buffer stream's assertion), and the sweep of damaged files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordedAsserts.h"
#include "image/ImageTestKit.h"
#include "image/TimBuilder.h"
#include "reduda/image/imageFormats/imagePolicyTIM.h"

using namespace imagekit;
using namespace timkit;

namespace
{
// The colour a 5-bit-per-channel value gives: each channel shifted up by three.
Pixel Expect15(uint16_t c)
{
    // Each 5-bit channel is shifted up by three, so 31 becomes 248 and never 255. Bit 15 gives
    // alpha 0, and every other value gives 255. For example, Colour15(1, 2, 3) is 0x0C41, which
    // gives {8, 16, 24, 255}.
    return {static_cast<uint8_t>((c & 31) << 3), static_cast<uint8_t>(((c >> 5) & 31) << 3),
            static_cast<uint8_t>(((c >> 10) & 31) << 3), static_cast<uint8_t>((c & 0x8000) ? 0 : 255)};
}

// A CLUT of n distinct colours (one row), every fourth one with bit 15.
std::vector<uint16_t> MakeClut(uint32_t n, uint32_t seed = 0)
{
    // Colour15 masks each channel with 31, so i * 3 + seed wraps instead of spilling into the next
    // channel. The seed shifts every channel, which lets callers make rows that differ.
    std::vector<uint16_t> clut;
    for (uint32_t i = 0; i < n; ++i)
        clut.push_back(Colour15(i * 3 + seed, 31 - (i + seed) % 32, (i * 7 + 5 + seed) % 32, i % 4 == 3));
    return clut;
}

// Flags get mode | 0x08, so BuildTim writes a CLUT block. The words are left empty, and the caller
// must add m_wWords × m_wRows of them. Picture sizes whose product is zero, like 8192 × 0, need
// none.
TimPicture ClutPicture(uint8_t mode, uint16_t clutWidth, uint16_t clutRows, uint16_t words, uint16_t rows)
{
    TimPicture picture;
    picture.m_byFlags = static_cast<uint8_t>(mode | 0x08);
    picture.m_wClutWidth = clutWidth;
    picture.m_wClutHeight = clutRows;
    // Rows go into one flat table, one after another, so row r starts at r × clutWidth. The
    // selector test indexes its expected colours this way. Each row gets seed r × 11, so rows hold
    // different colours and a wrong row choice shows.
    for (uint16_t r = 0; r < clutRows; ++r) {
        const std::vector<uint16_t> row = MakeClut(clutWidth, r * 11);
        picture.m_clut.insert(picture.m_clut.end(), row.begin(), row.end());
    }
    picture.m_wWords = words;
    picture.m_wRows = rows;
    return picture;
}

// Mode 2 with one 16-bit colour per pixel, in row-major order. The seed keeps two pictures in one
// file apart. Bit 15 is set where (i + seed) % 5 == 0, so transparent pixels occur throughout.
TimPicture DirectPicture(uint16_t words, uint16_t rows, uint32_t seed)
{
    TimPicture picture;
    picture.m_byFlags = 2;
    picture.m_wWords = words;
    picture.m_wRows = rows;
    // The product is taken in 32 bits. uint16_t operands would be promoted to int, and 65535 ×
    // 65535 overflows int.
    for (uint32_t i = 0; i < uint32_t{words} * rows; ++i)
        picture.m_words.push_back(Colour15(i + seed, i * 5 + seed, i / 3 + seed, (i + seed) % 5 == 0));
    return picture;
}

struct ReadResult
{
    bool m_bResult = false;
    std::string m_output;
    std::vector<std::string> m_asserts;
};

// The assert recorder and output capture are made before ReadInto and read after it, so they hold
// only what this read produced. The default name is the one every expected warning ends with,
// "(file: test.tim)".
ReadResult Read(zelImage& image, const std::string& file, const char* pszName = "test.tim")
{
    RecordedAsserts asserts;
    CapturedOutput output;
    ReadResult result;
    result.m_bResult = ReadInto(g_imagePolicyTIM, image, file, pszName);
    result.m_output = output.Take();
    result.m_asserts = asserts.Conditions();
    return result;
}

// Sets the CLUT-row selector for one test.
class ClutRowSelector
{
public:
    // The previous global is saved here and restored in the destructor, so a failed ASSERT that
    // leaves the test early still hands later tests the old selector. Copying is deleted so the
    // restore can only happen once.
    explicit ClutRowSelector(uint32_t row) : m_previous(g_dwTimClutRow) { g_dwTimClutRow = row; }
    ~ClutRowSelector() { g_dwTimClutRow = m_previous; }
    ClutRowSelector(const ClutRowSelector&) = delete;
    ClutRowSelector& operator=(const ClutRowSelector&) = delete;

private:
    uint32_t m_previous;
};
}

TEST(ZelImagePolicyTIM, ClutModesLookUpTheirIndicesLowestFirst)
{
    // Mode 0: W = 4 words make 16 pixels, nibbles lowest first; mode 1: bytes low first.
    TimPicture four = ClutPicture(0, 16, 1, 4, 2);
    // The CLUT has 256 colours, so every byte of every word is a valid index.
    TimPicture eight = ClutPicture(1, 256, 1, 3, 2);
    for (uint32_t i = 0; i < 8; ++i) {
        four.m_words.push_back(static_cast<uint16_t>(0x1234 * (i + 1) + i));
        eight.m_words.push_back(static_cast<uint16_t>(0x0102 * (i * 13 + 1)));
    }
    // The loop made 8 words, but this picture holds 3 words × 2 rows, so it is cut to 6.
    eight.m_words.resize(6);
    struct Case
    {
        const char* m_pszWhat;
        TimPicture m_picture;
        uint32_t m_dwWidth;
        uint32_t m_dwIndexBits;
    };
    const Case cases[] = {{"mode 0", four, 16, 4}, {"mode 1", eight, 6, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        zelImage image;
        const ReadResult result = Read(image, BuildTim({c.m_picture}));
        ASSERT_TRUE(result.m_bResult) << result.m_output;
        EXPECT_EQ(result.m_output, "");
        ASSERT_EQ(image.Width(), c.m_dwWidth);
        ASSERT_EQ(image.Height(), 2u);
        EXPECT_EQ(image.m_eFormat, PIXFMT_RGBA8);
        EXPECT_EQ(image.m_dwMipCount, 1u);
        std::vector<Pixel> expected;
        // 16 / 4 gives 4 pixels per word in mode 0 and 16 / 8 gives 2 in mode 1, so widths are 4 ×
        // 4 = 16 and 3 × 2 = 6. For example, word 1 of mode 0 is 0x2469, which gives indices 9, 6,
        // 4 and 2 in that order.
        const uint32_t perWord = 16 / c.m_dwIndexBits;
        for (uint16_t word : c.m_picture.m_words)
            for (uint32_t i = 0; i < perWord; ++i)
                expected.push_back(Expect15(c.m_picture.m_clut[(word >> (i * c.m_dwIndexBits)) &
                                                                ((1u << c.m_dwIndexBits) - 1)]));
        EXPECT_EQ(PixelsOf(image), expected);
    }
}

TEST(ZelImagePolicyTIM, DirectColoursKeepTheTopFiveBitsAndBit15IsTransparency)
{
    TimPicture picture;
    picture.m_byFlags = 2;
    picture.m_wWords = 4;
    picture.m_wRows = 1;
    picture.m_words = {0x0000, 0x8000, 0x7FFF, Colour15(1, 2, 3)};
    zelImage image;
    ASSERT_TRUE(Read(image, BuildTim({picture})).m_bResult);
    // Entries match the words in order: 0x0000 is opaque black, 0x8000 is black with alpha 0,
    // 0x7FFF is 248 in each channel, and Colour15(1, 2, 3) is {8, 16, 24}.
    const std::vector<Pixel> expected = {{0, 0, 0, 255}, {0, 0, 0, 0}, {248, 248, 248, 255}, {8, 16, 24, 255}};
    EXPECT_EQ(PixelsOf(image), expected);
}

TEST(ZelImagePolicyTIM, TwentyFourBitRowsGiveTwoPixelsPerThreeWords)
{
    // Bytes in file order are red, green, blue of one pixel after another.
    const auto words = [](const std::vector<uint8_t>& bytes) {
        std::vector<uint16_t> out;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            out.push_back(static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
        return out;
    };
    struct Case
    {
        const char* m_pszWhat;
        uint16_t m_wWords;
        uint16_t m_wRows;
        std::vector<uint8_t> m_bytes;
        std::vector<Pixel> m_expected;
    };
    const Case cases[] = {
        {"W = 3", 3, 1, {1, 2, 3, 4, 5, 6}, {{1, 2, 3, 255}, {4, 5, 6, 255}}},
        {"W = 6, two rows", 6, 2,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32},
         {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {10, 11, 12, 255},
          {21, 22, 23, 255}, {24, 25, 26, 255}, {27, 28, 29, 255}, {30, 31, 32, 255}}},
        // 8 bytes a row: two pixels, the last two bytes skipped, each row afresh.
        {"W = 4, two rows", 4, 2,
         {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 11, 12, 13, 14, 15, 16, 0xDD, 0xDD},
         {{1, 2, 3, 255}, {4, 5, 6, 255}, {11, 12, 13, 255}, {14, 15, 16, 255}}},
        {"W = 1: no pixel", 1, 2, {1, 2, 3, 4}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        TimPicture picture;
        picture.m_byFlags = 3;
        picture.m_wWords = c.m_wWords;
        picture.m_wRows = c.m_wRows;
        picture.m_words = words(c.m_bytes);
        zelImage image;
        ASSERT_TRUE(Read(image, BuildTim({picture})).m_bResult);
        // Width is 2W / 3 in integer division: W = 3 gives 2, W = 6 gives 4, W = 4 gives 8 / 3 =
        // 2, and W = 1 gives 0. A zero-width image still reads successfully.
        EXPECT_EQ(image.Width(), 2u * c.m_wWords / 3);
        EXPECT_EQ(image.Height(), c.m_wRows);
        EXPECT_EQ(PixelsOf(image), c.m_expected);
    }
}

TEST(ZelImagePolicyTIM, PicturesStackTopToBottomAndNarrowOnesArePaddedTransparent)
{
    const TimPicture first = DirectPicture(16, 16, 1);
    const TimPicture second = DirectPicture(32, 8, 2);
    zelImage image;
    // The image is 32 pixels wide, the widest picture, and 16 + 8 = 24 rows tall. The bytes after
    // the last picture do not begin with an identification word, and the read still succeeds.
    ASSERT_TRUE(Read(image, BuildTim({first, second}, "trailing bytes")).m_bResult);
    ASSERT_EQ(image.Width(), 32u);
    ASSERT_EQ(image.Height(), 24u);
    const std::vector<Pixel> pixels = PixelsOf(image);
    for (uint32_t y = 0; y < 24; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
            // Columns 16 to 31 of the first picture's 16 rows are padding and must be fully
            // transparent black.
            Pixel expected = {0, 0, 0, 0};
            if (y < 16 && x < 16)
                expected = Expect15(first.m_words[y * 16 + x]);
            else if (y >= 16)
                expected = Expect15(second.m_words[(y - 16) * 32 + x]);
            ASSERT_EQ(pixels[y * 32 + x], expected);
        }
    }
}

TEST(ZelImagePolicyTIM, TheSelectorPicksTheClutRowOrTheLastOne)
{
    // Mode 1 with 4 colours a row in 3 rows, and 2 words × 2 = 4 pixels. Words 0x0100 and 0x0302
    // give indices 0, 1, 2 and 3, so the image shows the whole chosen row in order.
    TimPicture picture = ClutPicture(1, 4, 3, 2, 1);
    picture.m_words = {0x0100, 0x0302};
    const std::string file = BuildTim({picture});
    for (uint32_t selector : {0u, 1u, 2u, 3u, 100u}) {
        SCOPED_TRACE(selector);
        ClutRowSelector row(selector);
        zelImage image;
        ASSERT_TRUE(Read(image, file).m_bResult);
        // Selectors 3 and 100 are past the last row, so they fall back to row 2.
        const uint32_t used = selector < 3 ? selector : 2;
        std::vector<Pixel> expected;
        for (uint32_t i = 0; i < 4; ++i)
            expected.push_back(Expect15(picture.m_clut[used * 4 + i]));
        EXPECT_EQ(PixelsOf(image), expected);
    }
}

TEST(ZelImagePolicyTIM, PicturesWithoutPixelsAddNeitherRowsNorColumns)
{
    const TimPicture first = DirectPicture(3, 2, 1);
    const TimPicture second = DirectPicture(2, 3, 2);
    // 32768 pixels a row, no row; and 65,535 CLUT rows of no colour, no word.
    const TimPicture wideClut = ClutPicture(0, 16, 1, 8192, 0);
    // CLUT rows have width 0, and a picture size of 0 × 0 means no pixel and no word. wideClut is
    // 8192 words × 4 = 32768 pixels wide but has 0 rows.
    const TimPicture colourlessClut = ClutPicture(1, 0, 65535, 0, 0);
    struct Case
    {
        const char* m_pszWhat;
        std::vector<TimPicture> m_pictures;
        std::vector<TimPicture> m_withPixels;  // the pictures that give the same image alone
    };
    // The second case checks that a zero-row picture's width does not widen the image, and that a
    // zero-width picture's rows do not lengthen it.
    const Case cases[] = {
        {"0 words x 65,535 rows", {Picture(2, 0, 65535)}, {}},
        {"32,768 x 0 pixels, then 0 x 8,192", {Picture(2, 32768, 0), Picture(2, 0, 8192)}, {}},
        {"CLUT modes", {wideClut, colourlessClut}, {}},
        {"around and between pictures with pixels",
         {Picture(3, 0, 500), first, wideClut, colourlessClut, second, Picture(2, 0, 9)},
         {first, second}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        zelImage image;
        const ReadResult result = Read(image, BuildTim(c.m_pictures));
        ASSERT_TRUE(result.m_bResult) << result.m_output;
        EXPECT_EQ(result.m_output, "");
        zelImage expected;
        // With no picture holding pixels, the read image must match an untouched zelImage in size
        // and pixels.
        if (!c.m_withPixels.empty()) {
            ASSERT_TRUE(Read(expected, BuildTim(c.m_withPixels)).m_bResult);
        }
        EXPECT_EQ(image.Width(), expected.Width());
        EXPECT_EQ(image.Height(), expected.Height());
        EXPECT_EQ(PixelsOf(image), PixelsOf(expected));
    }
}

TEST(ZelImagePolicyTIM, AClutOfRowsWithoutColoursRefusesEveryIndex)
{
    // 65,535 CLUT rows that hold no colour: index 0 is beyond the row the selector names.
    TimPicture picture = ClutPicture(1, 0, 65535, 1, 1);
    // Mode 1 with W = 1 gives two pixels, and both take index 0 from the byte pair of word 0. Each
    // CLUT row holds 0 colours, so the first lookup already fails.
    picture.m_words = {0};
    zelImage image;
    const ReadResult result = Read(image, BuildTim({picture}));
    EXPECT_FALSE(result.m_bResult);
    EXPECT_EQ(result.m_output,
              Warned("zelImagePolicyTIM::Read: Colour index 0 beyond the CLUT's 0 colours (file: test.tim)\n"));
}

TEST(ZelImagePolicyTIM, RefusalsWarnOnceAndNeverAssert)
{
    TimPicture mode4 = DirectPicture(2, 2, 0);
    mode4.m_byFlags = 4;
    TimPicture directWithClut = ClutPicture(2, 4, 1, 2, 1);
    directWithClut.m_words = {1, 2};
    TimPicture noClut = DirectPicture(2, 1, 0);
    noClut.m_byFlags = 1;
    // Word 0xF210 gives nibbles 0, 1, 2 and 15 in that order. Only 15 is past the 15 colours, so
    // the message names index 15.
    TimPicture bigIndex = ClutPicture(0, 15, 1, 1, 1);
    bigIndex.m_words = {0xF210};
    TimPicture emptyClut = ClutPicture(0, 16, 0, 1, 1);
    emptyClut.m_words = {0};
    // Layout of good: identification at 0-3, flags at 4-7, CLUT length at 8-11, CLUT position at
    // 12-15, CLUT size at 16-19, two colours at 20-23, image length at 24-27, position at 28-31, W
    // and H at 32-35, and one word at 36-37, for 38 bytes in all. The cut lengths below each end
    // inside one of these fields.
    TimPicture goodPicture = ClutPicture(1, 2, 1, 1, 1);
    goodPicture.m_words = {0x0100};
    const std::string good = BuildTim({goodPicture});

    const std::string truncated = "zelImagePolicyTIM::Read: Truncated file (file: test.tim)\n";
    struct Case
    {
        const char* m_pszWhat;
        std::string m_file;
        std::string m_warning;
    };
    const Case cases[] = {
        {"mode 4", BuildTim({mode4}), "zelImagePolicyTIM::Read: Unsupported mode: 4 (file: test.tim)\n"},
        {"mode 7 after a good picture", BuildTim({DirectPicture(1, 1, 0), [] { TimPicture p = DirectPicture(1, 1, 0); p.m_byFlags = 7; return p; }()}),
         "zelImagePolicyTIM::Read: Unsupported mode: 7 (file: test.tim)\n"},
        {"CLUT with mode 2", BuildTim({directWithClut}),
         "zelImagePolicyTIM::Read: No CLUT allowed for direct pixel modes (file: test.tim)\n"},
        {"mode 1 without a CLUT", BuildTim({noClut}),
         "zelImagePolicyTIM::Read: No CLUT for pixel mode 1 (file: test.tim)\n"},
        {"CLUT of 0 rows", BuildTim({emptyClut}),
         "zelImagePolicyTIM::Read: No CLUT for pixel mode 0 (file: test.tim)\n"},
        {"index 15 of 15 colours", BuildTim({bigIndex}),
         "zelImagePolicyTIM::Read: Colour index 15 beyond the CLUT's 15 colours (file: test.tim)\n"},
        {"no flags", good.substr(0, 7), truncated},
        {"no CLUT size", good.substr(0, 19), truncated},
        {"CLUT colours cut", good.substr(0, 23), truncated},
        {"no image size", good.substr(0, 35), truncated},
        {"image words cut", good.substr(0, good.size() - 1), truncated},
        {"a second identification alone", good + std::string("\x10\0\0\0", 4), truncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        AllocatorProbe probe;
        zelImage image;
        const ReadResult result = Read(image, c.m_file);
        EXPECT_FALSE(result.m_bResult);
        EXPECT_EQ(result.m_output, Warned(c.m_warning));
        EXPECT_TRUE(result.m_asserts.empty());
        // No allocation during a refused read may exceed 256 bytes per byte of file.
        EXPECT_LE(probe.m_qwLargest, c.m_file.size() * 256);
    }
    zelImage image;
    // The full file still reads, so each case above fails only because of its damage.
    ASSERT_TRUE(Read(image, good).m_bResult);
}

TEST(ZelImagePolicyTIM, SignatureIsTheFirstWordOfAtLeast24Bytes)
{
    const std::string file = BuildTim({DirectPicture(2, 2, 0)});
    struct Case
    {
        const char* m_pszWhat;
        std::string m_bytes;
        bool m_bExpected;
    };
    // The file must be at least 24 bytes and start with the little-endian word 0x10. Moving 0x10
    // to the second byte makes that word 0x1000, which is refused.
    const Case cases[] = {
        {"a picture", file, true},
        {"24 bytes", file.substr(0, 24), true},
        {"23 bytes", file.substr(0, 23), false},
        {"0x11", "\x11" + file.substr(1), false},
        {"0x10 in the second byte", std::string("\0\x10", 2) + file.substr(2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        EXPECT_EQ(g_imagePolicyTIM.CheckSignature(reinterpret_cast<const uint8_t*>(c.m_bytes.data()), c.m_bytes.size()),
                  c.m_bExpected);
    }
}

TEST(ZelImagePolicyTIM, WriteOnlyWarns)
{
    zelImage image;
    FillImage(image, MakeGradient(2, 2));
    zelImageLoadParams params = image.MakeLoadParams();
    std::FILE* pFile = std::tmpfile();
    ASSERT_NE(pFile, nullptr);
    CapturedOutput output;
    g_imagePolicyTIM.Write(params, pFile);
    EXPECT_EQ(output.Take(), Warned("zelImagePolicyTIM::Write: Not implemented!\n"));
    // Write leaves the file empty: the warning is its only effect.
    EXPECT_EQ(std::ftell(pFile), 0);
    std::fclose(pFile);
}

TEST(ZelImagePolicyTIM, SweepOfDamagedFilesGivesFalseOrAConsistentImage)
{
    // Mode 0 with 16 colours in 2 rows, 2 words × 4 = 8 pixels wide and 3 rows tall, which needs
    // the 6 words added below.
    TimPicture four = ClutPicture(0, 16, 2, 2, 3);
    for (uint32_t i = 0; i < 6; ++i)
        four.m_words.push_back(static_cast<uint16_t>(0x3A5C * (i + 1)));
    TimPicture twentyFour;
    twentyFour.m_byFlags = 3;
    twentyFour.m_wWords = 3;
    twentyFour.m_wRows = 2;
    twentyFour.m_words = {1, 2, 3, 4, 5, 6};
    // In the mode 1 file, the bytes of its words are 1, 4, 3, 2, 0, 0, 4 and 3. All are below its
    // 5 colours, so the undamaged file reads.
    const std::pair<const char*, std::string> files[] = {
        {"mode 0", BuildTim({four})},
        {"mode 1", BuildTim({[] { TimPicture p = ClutPicture(1, 5, 1, 2, 2); p.m_words = {0x0401, 0x0203, 0, 0x0304}; return p; }()})},
        {"mode 2 then mode 3", BuildTim({DirectPicture(3, 2, 4), twentyFour})},
    };
    // No multiple of the file's size bounds the image: pictures are stacked and padded to
    // the widest. What holds is the image class's cap (1 GiB, checked by the harness) and
    // no table larger than the file (ClutAndWordTablesAreCheckedAgainstTheFileFirst).
    const AllocationBound bound = [](const std::string&, const zelImage&, bool) { return zelImage::kMaxBufferBytes; };
    for (const auto& [what, file] : files) {
        SCOPED_TRACE(what);
        RecordedAsserts asserts;
        EXPECT_GT(SweepReader(g_imagePolicyTIM, file, 36, bound), file.size());
        EXPECT_TRUE(asserts.Conditions().empty());
    }
}

// Both files get 0xFFFF twice at bytes 16-19. In hugeClut that is the CLUT's width and height, and
// in hugeImage, which has no CLUT block, it is W and H.
TEST(ZelImagePolicyTIM, ClutAndWordTablesAreCheckedAgainstTheFileFirst)
{
    // Sizes of 65535 x 65535 in files of a few bytes: refused with the truncation warning
    // before any table is sized (the table would take 8 GiB) or the image allocated.
    TimPicture clut = ClutPicture(1, 2, 1, 1, 1);
    clut.m_words = {0};
    std::string hugeClut = BuildTim({clut});
    hugeClut[16] = hugeClut[17] = hugeClut[18] = hugeClut[19] = '\xFF';
    std::string hugeImage = BuildTim({DirectPicture(1, 1, 0)});
    hugeImage[16] = hugeImage[17] = hugeImage[18] = hugeImage[19] = '\xFF';
    for (const std::string& file : {hugeClut, hugeImage}) {
        AllocatorProbe probe;
        zelImage image;
        const ReadResult result = Read(image, file);
        EXPECT_FALSE(result.m_bResult);
        EXPECT_EQ(result.m_output, Warned("zelImagePolicyTIM::Read: Truncated file (file: test.tim)\n"));
        // Not one allocation request is made: the sizes are refused before anything is reserved.
        EXPECT_EQ(probe.m_qwRequests, 0u);
        EXPECT_TRUE(result.m_asserts.empty());
    }
}
