/*
 * Builds the example cases once and hands them out by reference. Each case pairs a fill function
 * that writes files into a ScanTree with the exact console lines its build prints and the table
 * entries it must give, in table order. Every expected data size follows one rule: 8 bytes per 4 x
 * 4 block in format 14 and 16 in format 16, summed over the levels kept. Here failed loads,
 * refused buffers and fully transparent sprites all end as a 0 x 0 entry of a single 8-byte block,
 * while a fully transparent loading_ image keeps its size with no warning. ExpandScan and the name
 * helpers shape the expected text to match the tree.
 */
#include "ExampleTrees.h"

namespace pxartest
{
namespace
{
// The wFormat values the entries are checked against. By the data sizes below, one 4 x 4 block
// takes 8 bytes under DXT1 and 16 under DXT5.
constexpr uint16_t DXT1 = 14;
constexpr uint16_t DXT5 = 16;

// A name of exactly n bytes below sprites\ ending in ".png".
std::string SpriteNameOfLength(size_t n)
{
    const std::string prefix = "sprites/";
    return prefix + std::string(n - prefix.size() - 4, 'n') + ".png";
}

// Turns every '/' into '\', the separator the build prints and stores in entry names.
std::string Backslashed(std::string text)
{
    for (char& c : text)
        if (c == '/')
            c = '\\';
    return text;
}
}

// Each search restarts after the inserted path, so a scan path that itself holds '{scan}' is not
// expanded again; the 6 is the length of '{scan}'.
std::string ExpandScan(std::string text, const std::string& scan)
{
    for (size_t at = text.find("{scan}"); at != std::string::npos; at = text.find("{scan}", at + scan.size()))
        text.replace(at, 6, scan);
    return text;
}

// The static locals are built once, on the first call, and every caller gets the same vector. The
// lambdas use name63 and name64 without capturing them, which static locals allow.
const std::vector<ExampleCase>& ExampleCases()
{
    static const std::string name63 = SpriteNameOfLength(63);
    static const std::string name64 = SpriteNameOfLength(64);
    // Each entry lists name, width, height, crop x and y, source width and height, mip count,
    // format, data size, and offsets x and y. A 64 x 64 texture halves down to 4 x 4: 256 + 64 +
    // 16 + 4 + 1 = 341 blocks of 16 bytes, which is 5456. A 64 x 16 texture stops once its short
    // side reaches 4, at 16 x 4, after three levels: 64 + 16 + 4 blocks.
    static const std::vector<ExampleCase> cases = {
        {"EmptyTreeGivesTheHeaderAlone", [](const ScanTree&) {}, "", {}},
        {"OnlyPngNamesWithoutJsonAreImagesButEveryFileCounts",
         [](const ScanTree& t) {
             // All three files count, so the counter reads '/ 3' and a.png.bak sits at index 1.
             // A.PNG and the .json file give no entry. a.png.bak is loaded, fails as an unknown
             // format and gets the empty one-block DXT1 entry.
             t.WritePng("sprites/A.PNG", MakeGradient(4, 4));
             t.WritePng("sprites/a.png.bak", MakeGradient(4, 4));
             t.Write("sprites/a.png.json", "{\"offset_x\": 3}");
         },
         " Working on sprites\\a.png.bak (1 / 3)\n"
         "!!! zelImage::LoadFromPlatformFile({scan}\\sprites\\a.png.bak) - Unknown file format\n"
         "!!! sprites\\a.png.bak when compressed is larger than raw RGBA (w=0, h=0, size=8, rgbasize=4)\n",
         {{"sprites\\a.png.bak", 0, 0, 0, 0, 0, 0, 1, DXT1, 8, 0, 0}}},
        {"SpriteBoxWidensLeftAndUpFirstThenPastTheEdge",
         [](const ScanTree& t) { t.WritePng("sprites/s.png", MakeVisibleRect(10, 7, 3, 1, 9, 6)); },
         " Working on sprites\\s.png (0 / 1)\n"
         "!!! sprites\\s.png had to extend beyond the source bounds; may bleed if linearly filtered "
         "(1,0,9,8 <-> 10,7)\n",
         {{"sprites\\s.png", 8, 8, 1, 0, 10, 7, 1, DXT5, 64, 0, 0}}},
        {"OneVisiblePixelGivesOneBlock",
         [](const ScanTree& t) {
             // The box grows left and up first. The lone pixel at 5,6 widens to x 2..5 and y 3..6,
             // giving one 4 x 4 block at crop 2,3.
             Picture picture(8, 8);
             picture.Set(5, 6, 255, 0, 0, 255);
             t.WritePng("sprites/dot.png", picture);
         },
         " Working on sprites\\dot.png (0 / 1)\n",
         {{"sprites\\dot.png", 4, 4, 2, 3, 8, 8, 1, DXT5, 16, 0, 0}}},
        {"OpaqueTextureGetsFiveLevels",
         [](const ScanTree& t) { t.WritePng("textures/t.png", MakeGradient(64, 64)); },
         " Working on textures\\t.png (0 / 1)\n",
         {{"textures\\t.png", 64, 64, 0, 0, 64, 64, 5, DXT5, 5456, 0, 0}}},
        {"WideTextureGetsLevelsDownToFourPixels",
         [](const ScanTree& t) { t.WritePng("textures/w.png", MakeRgb565Tiles(64, 16)); },
         " Working on textures\\w.png (0 / 1)\n",
         {{"textures\\w.png", 64, 16, 0, 0, 64, 16, 3, DXT5, 16 * (64 + 16 + 4), 0, 0}}},
        {"SpritesAndGraphicsKeepOneLevel",
         [](const ScanTree& t) {
             // In graphics or sprites a 64 x 16 picture keeps one level: 16 x 4 blocks of 16
             // bytes, which is 1024. The same picture in textures gets three levels. Graphics is
             // printed before sprites.
             t.WritePng("graphics/g.png", MakeRgb565Tiles(64, 16));
             t.WritePng("sprites/w.png", MakeRgb565Tiles(64, 16));
         },
         " Working on graphics\\g.png (0 / 2)\n Working on sprites\\w.png (1 / 2)\n",
         {{"graphics\\g.png", 64, 16, 0, 0, 64, 16, 1, DXT5, 1024, 0, 0},
          {"sprites\\w.png", 64, 16, 0, 0, 64, 16, 1, DXT5, 1024, 0, 0}}},
        {"LoadingImageKeepsItsSizeAndNoOffsets",
         [](const ScanTree& t) {
             // A loading_ image keeps its 10 x 6 source size and takes 3 x 2 rounded-up blocks of
             // 16 bytes, which is 96. The crop 1,0 and the warning still come from its visible
             // box. Its .json counts as a file, but its offsets stay 0,0.
             t.WritePng("graphics/loading_a.png", MakeVisibleRect(10, 6, 3, 1, 9, 6));
             t.Write("graphics/loading_a.png.json", "{\"offset_x\": 7, \"offset_y\": 9}");
         },
         " Working on graphics\\loading_a.png (0 / 2)\n"
         "!!! graphics\\loading_a.png had to extend beyond the source bounds; may bleed if linearly filtered "
         "(1,0,9,8 <-> 10,6)\n",
         {{"graphics\\loading_a.png", 10, 6, 1, 0, 10, 6, 1, DXT5, 96, 0, 0}}},
        {"NameOf63BytesIsWholeAndOf64BytesIsCut",
         [](const ScanTree& t) {
             // name63 plus its NUL fills the 64-byte name field; name64 is cut to its first 63
             // bytes and a warning is printed.
             t.WritePng(name63, MakeGradient(4, 4));
             t.WritePng(name64, MakeGradient(4, 4));
         },
         " Working on " + Backslashed(name63) + " (0 / 2)\n Working on " + Backslashed(name64) + " (1 / 2)\n!!! " +
             Backslashed(name64) + " name too long\n",
         {{Backslashed(name63), 4, 4, 0, 0, 4, 4, 1, DXT5, 16, 0, 0},
          {Backslashed(name64).substr(0, 63), 4, 4, 0, 0, 4, 4, 1, DXT5, 16, 0, 0}}},
        {"OffsetsKeepTheirLow16BitsAndAMalformedFileGivesZeros",
         [](const ScanTree& t) {
             // b's values keep their low 16 bits: 70000 - 65536 = 4464, and -70000 + 2 * 65536 =
             // 61072, which read as int16 is -4464. c's array root gives 0,0 and a warning. The
             // .json files count, so the images are files 0, 2 and 4 of 6.
             t.WritePng("sprites/a.png", MakeGradient(4, 4));
             t.Write("sprites/a.png.json", "{\"offset_x\": -5}");
             t.WritePng("sprites/b.png", MakeGradient(4, 4));
             t.Write("sprites/b.png.json", "{\"offset_x\": 70000, \"offset_y\": -70000}");
             t.WritePng("sprites/c.png", MakeGradient(4, 4));
             t.Write("sprites/c.png.json", "[1, 2]");
         },
         " Working on sprites\\a.png (0 / 6)\n Working on sprites\\b.png (2 / 6)\n Working on sprites\\c.png (4 / 6)\n"
         "!!! sprites\\c.png has a malformed offsets file; offsets are 0,0\n",
         {{"sprites\\a.png", 4, 4, 0, 0, 4, 4, 1, DXT5, 16, -5, 0},
          {"sprites\\b.png", 4, 4, 0, 0, 4, 4, 1, DXT5, 16, 4464, -4464},
          {"sprites\\c.png", 4, 4, 0, 0, 4, 4, 1, DXT5, 16, 0, 0}}},
        {"FailedLoadIsOneDxt1BlockOfNoSize",
         [](const ScanTree& t) { t.Write("sprites/bad.png", "not a picture at all"); },
         " Working on sprites\\bad.png (0 / 1)\n"
         "!!! zelImage::LoadFromPlatformFile({scan}\\sprites\\bad.png) - File corrupted or invalid\n"
         "!!! sprites\\bad.png when compressed is larger than raw RGBA (w=0, h=0, size=8, rgbasize=4)\n",
         {{"sprites\\bad.png", 0, 0, 0, 0, 0, 0, 1, DXT1, 8, 0, 0}}},
        {"FullyTransparentImageIsStoredAsNoSize",
         [](const ScanTree& t) { t.WritePng("sprites/clear.png", Picture(8, 8)); },
         " Working on sprites\\clear.png (0 / 1)\n"
         "!!! sprites\\clear.png has no visible pixels; stored as 0 x 0\n"
         "!!! sprites\\clear.png when compressed is larger than raw RGBA (w=0, h=0, size=8, rgbasize=4)\n",
         {{"sprites\\clear.png", 0, 0, 0, 0, 8, 8, 1, DXT1, 8, 0, 0}}},
        {"FullyTransparentLoadingImageKeepsItsSizeQuietly",
         [](const ScanTree& t) { t.WritePng("graphics/loading_clear.png", Picture(6, 6)); },
         " Working on graphics\\loading_clear.png (0 / 1)\n",
         {{"graphics\\loading_clear.png", 6, 6, 0, 0, 6, 6, 1, DXT1, 32, 0, 0}}},
        {"FailedLoadingImageIsStoredAsNoSize",
         [](const ScanTree& t) { t.Write("graphics/loading_bad.png", "\x89PNG\r\n\x1a\n but nothing after"); },
         " Working on graphics\\loading_bad.png (0 / 1)\n"
         "!!! zelImagePolicyPNG::Read: Failed to get IHDR (-1)\n"
         "!!! graphics\\loading_bad.png when compressed is larger than raw RGBA (w=0, h=0, size=8, rgbasize=4)\n",
         {{"graphics\\loading_bad.png", 0, 0, 0, 0, 0, 0, 1, DXT1, 8, 0, 0}}},
        {"RefusedPixelBufferIsStoredAsNoSizeWithTheHeadersSize",
         [](const ScanTree& t) { t.Write("sprites/huge.png", PngHeaderOnly(32768, 32768)); },
         " Working on sprites\\huge.png (0 / 1)\n"
         "!!! zelImage::AllocatePixels: 32768 x 32768 with 1 levels is too large ({scan}\\sprites\\huge.png)\n"
         "!!! sprites\\huge.png when compressed is larger than raw RGBA (w=0, h=0, size=8, rgbasize=4)\n",
         {{"sprites\\huge.png", 0, 0, 0, 0, 32768, 32768, 1, DXT1, 8, 0, 0}}},
        {"BlockImageWithMipMapsKeepsLevelZero",
         [](const ScanTree& t) {
             // 40 bytes in all; the entry keeps 32, the level-zero blocks of an 8 x 8 DXT1 image,
             // and its mip count drops to 1.
             std::string payload;
             for (int i = 0; i < 40; ++i)
                 payload.push_back(static_cast<char>(i * 7 + 1));
             t.Write("textures/x.png.dds", DdsDxt1(8, 8, 2, payload));
         },
         " Working on textures\\x.png.dds (0 / 1)\n",
         {{"textures\\x.png.dds", 8, 8, 0, 0, 8, 8, 1, DXT1, 32, 0, 0}}},
        {"FoldersComeInArchiveOrderAndDataBackToBack",
         [](const ScanTree& t) {
             // The files are written in one order but listed as graphics, sprites, textures,
             // hires; readme.txt takes index 2 and gives no entry. Worked sizes: s.png crops to 8
             // x 16, 2 x 4 blocks, 128 bytes. t.png has levels 8 x 8 and 4 x 4, 4 + 1 blocks, 80
             // bytes. h.png has 16 + 4 + 1 blocks over three levels.
             t.WritePng("hires/h.png", MakeNoise(16, 16, 1));
             t.WritePng("textures/t.png", MakeGradient(8, 8));
             t.Write("textures/readme.txt", "not an image");
             t.WritePng("sprites/s.png", MakeVisibleRect(12, 20, 2, 3, 10, 17));
             t.WritePng("graphics/g.png", MakeRgb565Tiles(8, 4));
         },
         " Working on graphics\\g.png (0 / 5)\n Working on sprites\\s.png (1 / 5)\n"
         " Working on textures\\t.png (3 / 5)\n Working on hires\\h.png (4 / 5)\n",
         {{"graphics\\g.png", 8, 4, 0, 0, 8, 4, 1, DXT5, 32, 0, 0},
          {"sprites\\s.png", 8, 16, 2, 1, 12, 20, 1, DXT5, 128, 0, 0},
          {"textures\\t.png", 8, 8, 0, 0, 8, 8, 2, DXT5, 80, 0, 0},
          {"hires\\h.png", 16, 16, 0, 0, 16, 16, 3, DXT5, 16 * (16 + 4 + 1), 0, 0}}},
    };
    return cases;
}

}  // namespace pxartest
