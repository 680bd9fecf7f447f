// The independent reader over every archive the builder writes here: the layout, level 0
// against the source pictures (exact where DXT is exact, PSNR bounds elsewhere), and the
// sample archive end to end through kegsplit, the scan-tree helper and pxarpack.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ExampleTrees.h"
#include "ProgramRun.h"
#include "PxarTestKit.h"

using namespace pxartest;

namespace
{
// The independent reader, run with /usr/bin/python3.
ProgramResult RunReader(const std::vector<std::string>& args)
{
    // The reader script's path comes first, then the given arguments.
    std::vector<std::string> argv{"/usr/bin/python3", PXAR_READER};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv);
}

// The reader's verdict: exit 0 and no finding.
void ExpectReaderAccepts(const std::string& archive, const std::string& scan, std::vector<std::string> options = {})
{
    // Runs check with --require-offsets, with any extra options after it. Acceptance needs exit 0,
    // no FAULT anywhere in the output, and the text faults 0.
    std::vector<std::string> args{"check", archive, scan, "--require-offsets"};
    args.insert(args.end(), options.begin(), options.end());
    const ProgramResult run = RunReader(args);
    ASSERT_TRUE(run.m_bStarted) << DescribeEnd("/usr/bin/python3", run);
    EXPECT_EQ(run.m_iExitCode, 0) << run.m_output;
    EXPECT_EQ(run.m_output.find("FAULT"), std::string::npos) << run.m_output;
    EXPECT_NE(run.m_output.find("faults 0"), std::string::npos) << run.m_output;
}

std::string Pixel(const std::string& archive, int index, int x, int y)
{
    // The reader prints the pixel of entry index at (x, y) as red, green, blue and alpha followed
    // by a newline, which is the text the tests compare.
    const ProgramResult run = RunReader({"pixel", archive, std::to_string(index), std::to_string(x), std::to_string(y)});
    EXPECT_EQ(run.m_iExitCode, 0) << run.m_output;
    return run.m_output;
}
}

TEST(PxarReader, AcceptsEveryExampleArchive)
{
    // Each example is built in-process in a tree of its own, then checked against that same tree.
    for (const ExampleCase& example : ExampleCases()) {
        SCOPED_TRACE(example.m_pszName);
        ScanTree tree;
        example.m_fill(tree);
        BuildAndCapture(tree.Path(), tree.Path() + "/out.pxar");
        ExpectReaderAccepts(tree.Path() + "/out.pxar", tree.Path());
    }
}

TEST(PxarReader, OneVisiblePixelDecodesToRedAtItsPlace)
{
    ScanTree tree;
    Picture picture(8, 8);
    // Only (5, 6) is visible in an otherwise transparent 8 x 8 picture. The test expects it at (3,
    // 3) of entry 0, and every other pixel of that 4 x 4 area with alpha 0.
    picture.Set(5, 6, 255, 0, 0, 255);
    tree.WritePng("sprites/dot.png", picture);
    const std::string archive = tree.Path() + "/out.pxar";
    BuildAndCapture(tree.Path(), archive);
    EXPECT_EQ(Pixel(archive, 0, 3, 3), "255 0 0 255\n");
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            if (x == 3 && y == 3)
                continue;
            const std::string pixel = Pixel(archive, 0, x, y);
            // The text from the last space on is the alpha value.
            EXPECT_EQ(pixel.substr(pixel.rfind(' ')), " 0\n") << x << "," << y;
        }
}

TEST(PxarReader, FailedLoadDecodesToBlack)
{
    ScanTree tree;
    // Bytes that are not an image still get an entry, and its pixel must have red, green and blue
    // 0.
    tree.Write("sprites/bad.png", "no picture");
    const std::string archive = tree.Path() + "/out.pxar";
    BuildAndCapture(tree.Path(), archive);
    const std::string pixel = Pixel(archive, 0, 0, 0);
    EXPECT_EQ(pixel.substr(0, 6), "0 0 0 ") << pixel;
}

TEST(PxarReader, GeneratedContentIsWithinOneDbOfOneMeanColourPerBlock)
{
    ScanTree tree;
    tree.WritePng("graphics/tiles.png", MakeRgb565Tiles(36, 20));
    tree.WritePng("sprites/sprite_a.png", MakeSprite(37, 29, 5));
    tree.WritePng("sprites/sprite_b.png", MakeSprite(64, 48, 6));
    tree.WritePng("textures/noise.png", MakeNoise(64, 64, 7));
    tree.WritePng("textures/gradient.png", MakeGradient(128, 32));
    tree.WritePng("textures/flats/tiles.png", MakeRgb565Tiles(32, 32));
    tree.WritePng("hires/noise.png", MakeNoise(256, 256, 8));
    tree.WritePng("hires/gradient.png", MakeGradient(256, 128));
    const std::string archive = tree.Path() + "/out.pxar";
    BuildAndCapture(tree.Path(), archive);
    // Tiles, sprites with odd sizes, noise and gradients across several folders; every block must
    // stay within 1 dB of a single mean colour.
    ExpectReaderAccepts(archive, tree.Path(), {"--block-mean-margin", "1"});
}

TEST(PxarReader, AcceptsTheDamagedTreesArchive)
{
    ScanTree tree;
    // The damaged inputs from FillHostileTree must still yield an archive the reader accepts.
    FillHostileTree(tree);
    BuildAndCapture(tree.Path(), tree.Path() + "/out.pxar");
    ExpectReaderAccepts(tree.Path() + "/out.pxar", tree.Path());
}

// The reader must see the faults it is there to catch.
TEST(PxarReader, FindsPlantedFaults)
{
    ScanTree tree;
    tree.WritePng("sprites/tiles.png", MakeRgb565Tiles(16, 8));
    tree.WritePng("textures/tiles.png", MakeRgb565Tiles(16, 16));
    const std::string good = tree.Path() + "/good.pxar";
    BuildAndCapture(tree.Path(), good);
    // The unplanted archive must pass first, so each failure below comes from its planted fault.
    ExpectReaderAccepts(good, tree.Path());
    const std::string bytes = ReadBytes(tree.Native("good.pxar"));
    // Entry 0 is 16 x 8, that is 4 x 2 blocks. Entry 1 is 16 x 16, with levels of 16, 4 and 1
    // blocks, and starts after entry 0's 128 bytes.
    const size_t data = 20 + 2 * 96;  // entry 0: 8 blocks of 16 bytes; entry 1: 16 + 4 + 1 blocks

    struct Case
    {
        const char* m_pszFault;
        std::function<void(std::string&)> m_plant;
    };
    // Entry 0's table fields start at byte 20: last name byte at +63, size at +72 (128 drops to
    // 112), crop X at +76, offset X at +92. Byte 3 is the last byte of the magic.
    const Case cases[] = {
        {"blocks out of order", [&](std::string& b) { std::swap_ranges(b.begin() + data, b.begin() + data + 16, b.begin() + data + 16); }},
        {"colour endpoints with red and blue swapped",
         [&](std::string& b) {
             for (size_t block = 0; block < 8; ++block)
                 for (size_t end = 0; end < 2; ++end) {
                     // The two endpoints sit at bytes 8 and 10 of each 16-byte block, as
                     // little-endian RGB565.
                     const size_t at = data + block * 16 + 8 + end * 2;
                     const uint16_t c = static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
                     // Red's top 5 bits and blue's low 5 bits trade places while green stays:
                     // 0xF800 becomes 0x001F.
                     const uint16_t swapped = static_cast<uint16_t>((c & 0x1f) << 11 | (c & 0x7e0) | c >> 11);
                     b[at] = static_cast<char>(swapped & 0xff);
                     b[at + 1] = static_cast<char>(swapped >> 8);
                 }
         }},
        {"crop corner moved", [](std::string& b) { b[20 + 76] = 1; }},
        {"level 1 before level 0",
         [&](std::string& b) {
             // Entry 1's level 0 blocks (0 to 15) and level 1 blocks (16 to 19) trade order, while
             // level 2 stays after them.
             const size_t start = data + 8 * 16;
             std::rotate(b.begin() + start, b.begin() + start + 16 * 16, b.begin() + start + 20 * 16);
         }},
        {"data size off by a block", [](std::string& b) { b[20 + 72] = static_cast<char>(b[20 + 72] - 16); }},
        {"magic", [](std::string& b) { b[3] = 'Q'; }},
        {"garbage after the name", [](std::string& b) { b[20 + 63] = 'x'; }},
        {"offsets without an offsets file", [](std::string& b) { b[20 + 92] = 7; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszFault);
        // Each fault goes into a fresh copy of the good bytes, and the reader must exit with 1 and
        // print a FAULT line.
        std::string planted = bytes;
        c.m_plant(planted);
        tree.Write("bad.pxar", planted);
        const ProgramResult run = RunReader({"check", tree.Path() + "/bad.pxar", tree.Path(), "--require-offsets"});
        EXPECT_EQ(run.m_iExitCode, 1) << run.m_output;
        EXPECT_NE(run.m_output.find("FAULT"), std::string::npos) << run.m_output;
    }
}

// kegsplit -convert on the sample, the scan tree as the demo arranges it, pxarpack, then
// the reader: offsets, crops, mip chains, PSNR bounds.
TEST(PxarEndToEnd, SampleArchiveThroughKegsplitPxarpackAndTheReader)
{
    namespace fs = std::filesystem;
    // Both inputs come from other build targets, which must be built first.
    ASSERT_TRUE(fs::exists(SAMPLE_ARCHIVE)) << "the sample archive is missing: build the sample_archive target";
    ASSERT_TRUE(fs::is_directory(SAMPLE_HIRES)) << "the sample's hiRes folder is missing: build mapshift_sample";
    ScanTree work;
    // kegsplit runs in the work folder, so its converted output lands there. The script then
    // arranges that dumpfmt output and the hires folder into the scan tree.
    const ProgramResult convert = RunProgram({KEGSPLIT_EXE, "-file", SAMPLE_ARCHIVE, "-convert"},
                                             ProgramOptions{work.Path(), -1});
    ASSERT_TRUE(convert.m_bStarted) << DescribeEnd(KEGSPLIT_EXE, convert);
    ASSERT_EQ(convert.m_iExitCode, 0) << convert.m_output.substr(0, 2000);

    const std::string scan = work.Path() + "/pxar";
    const ProgramResult arrange =
        RunProgram({"/usr/bin/python3", PXAR_SCAN_TREE, work.Path() + "/dumpfmt", SAMPLE_HIRES, scan});
    ASSERT_EQ(arrange.m_iExitCode, 0) << arrange.m_output;
    for (const char* folder : {"graphics", "sprites", "textures", "textures/flats", "hires"})
        EXPECT_FALSE(fs::is_empty(fs::path(scan) / folder)) << folder;

    const std::string archive = work.Path() + "/textures.pxar";
    const ProgramResult pack = RunProgram({PXARPACK_EXE, scan, archive});
    ASSERT_EQ(pack.m_iExitCode, 0) << pack.m_output.substr(0, 2000);
    // The pack must not report any input as malformed.
    EXPECT_EQ(pack.m_output.find("malformed"), std::string::npos);

    // Every entry must reach 15 dB PSNR or more, and the whole archive 35 dB.
    ExpectReaderAccepts(archive, scan, {"--entry-psnr", "15", "--total-psnr", "35"});

    // Every sprite and shape that has an offsets file is in the archive with it.
    const ProgramResult list = RunReader({"list", archive});
    ASSERT_EQ(list.m_iExitCode, 0) << list.m_output;
    size_t withOffsets = 0;
    for (const auto& item : fs::recursive_directory_iterator(scan))
        if (item.path().extension() == ".json") {
            ++withOffsets;
            // An offsets file's path without .json, with backslashes, is its entry name:
            // sprites/a.png.json must appear in the list as sprites\a.png followed by a tab.
            const std::string relative = fs::relative(item.path(), scan).replace_extension("").generic_string();
            std::string name = relative;
            std::replace(name.begin(), name.end(), '/', '\\');
            EXPECT_NE(list.m_output.find(name + "\t"), std::string::npos) << name;
        }
    // More than 100 offsets files are required, so the check covers many entries.
    EXPECT_GT(withOffsets, 100u);
}
