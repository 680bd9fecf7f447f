/*
 * Tests DumpTextures and DumpUniqueTextures by building an archive of palette and texture lumps in
 * a scratch directory, running a dump, and decoding the PNGs, WADs and anims.json it leaves under
 * ./dumpfmt. TextureRun ties the pieces together: lumps go in through the builder, the archive
 * file is written and opened on the first dump only, and one registry serves every dump of a run,
 * so later maps and the unique set see the ids of earlier maps. Stdout is captured around each
 * dump so that tests can compare the exact text it printed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DVTexture.h"
#include "JsonCheck.h"
#include "KegArchive.h"
#include "Platform.h"
#include "PngDecode.h"
#include "TestUtil.h"
#include "TextureLump.h"
#include "TextureRegistry.h"
#include "WadLumps.h"

namespace
{
namespace fs = std::filesystem;
using kegtest::Bytes;
using kegtest::TextureImage;

// Resource number of the palette lump; the missing-palette messages below name the same number, 4.
constexpr uint32_t PaletteKegnum = 4;

// A scratch output tree with ./dumpfmt, an archive made from the lumps the test adds,
// and a registry of the test's own.
class TextureRun
{
public:
    // scratch is the first member, so it is already the working directory when this body makes
    // dumpfmt. It is also destroyed last, after the archive, so the archive file is no longer held
    // open when the directory is removed.
    TextureRun() { fs::create_directory("dumpfmt"); }

    TextureRun& AddPalette()
    {
        keg.add(PaletteKegnum, 1, kegtest::DistinctPalette());
        return *this;
    }
    TextureRun& AddLump(uint32_t kegnum, Bytes lump)
    {
        keg.add(kegnum, 1, std::move(lump));
        return *this;
    }
    TextureRun& AddTextures(uint32_t kegnum, const kegtest::TextureLumpSpec& spec)
    {
        return AddLump(kegnum, kegtest::BuildTextureLump(spec));
    }

    // Runs DumpTextures for one map and returns what it printed.
    std::string Dump(uint32_t kegnum, uint32_t map, bool& result)
    {
        // The archive is opened before capture starts, so the captured text holds only what
        // DumpTextures prints.
        KegArchive& open = Archive();
        testing::internal::CaptureStdout();
        result = DumpTextures(open, kegnum, map, registry);
        return testing::internal::GetCapturedStdout();
    }

    std::string DumpUnique()
    {
        KegArchive& open = Archive();
        testing::internal::CaptureStdout();
        DumpUniqueTextures(open, registry);
        return testing::internal::GetCapturedStdout();
    }

    kegtest::ScratchDir scratch;
    kegtest::KegBuilder keg;
    TextureRegistry registry;

private:
    // The archive file is written on the first dump only, so every lump must be added before the
    // first Dump or DumpUnique call; lumps added later never reach the archive.
    KegArchive& Archive()
    {
        if (!m_opened)
        {
            EXPECT_TRUE(keg.writeTo("test.keg"));
            EXPECT_TRUE(m_archive.Open("test.keg"));
            m_opened = true;
        }
        return m_archive;
    }

    KegArchive m_archive;
    bool m_opened = false;
};

// The palette indexes of a decoded plain-palette PNG, after checking its profile.
Bytes Indices(const fs::path& path, uint32_t width, uint32_t height)
{
    // Colour type 3 at bit depth 8 with no tRNS chunk means one opaque palette index per pixel, so
    // the returned indices can be compared byte for byte with the lump's pixels.
    const kegtest::DecodedPng png = kegtest::DecodePng(path);
    EXPECT_TRUE(png.ok) << path << ": " << png.error;
    EXPECT_EQ(png.width, width) << path;
    EXPECT_EQ(png.height, height) << path;
    EXPECT_EQ(png.colourType, 3) << path;
    EXPECT_EQ(png.bitDepth, 8) << path;
    EXPECT_TRUE(png.transparency.empty()) << path << " carries a tRNS chunk";
    return png.indices;
}

std::vector<std::string> Files(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // Directory iteration order is unspecified, so the names are sorted before tests compare them
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Every lump of a packed WAD holds exactly the bytes of its PNG.
void ExpectLumpsAreFiles(const fs::path& wadPath, const fs::path& directory,
                         const std::vector<std::pair<std::string, std::string>>& lumpsAndFiles)
{
    const kegtest::WadContents wad = kegtest::ReadWad(wadPath);
    ASSERT_TRUE(wad.ok) << wadPath << ": " << wad.error;
    for (const auto& [lump, file] : lumpsAndFiles)
    {
        SCOPED_TRACE(lump);
        const kegtest::WadLump* found = wad.find(lump);
        ASSERT_NE(found, nullptr);
        // The WAD lump must hold the PNG file's exact bytes, not a second encoding of the same
        // image.
        EXPECT_EQ(found->data, kegtest::ReadFile(directory / file));
    }
}

TEST(TextureDump, WritesPngsWadsAndAnimsOfOneMap)
{
    TextureRun run;
    kegtest::TextureLumpSpec spec;
    // Texture 0 is 4x2 and textures 1 and 2 are square; the animation's frames attach to texture
    // 2.
    spec.textures = {{4, 2, {1, 2, 3, 4, 5, 6, 7, 8}}, {2, 2, {10, 11, 12, 13}},
                     {3, 3, {20, 21, 22, 23, 24, 25, 26, 27, 28}}};
    kegtest::AnimationSpec animation;
    animation.baseIndex = 2;
    animation.frames = {{3, 3, {30, 31, 32, 33, 34, 35, 36, 37, 38}}, {3, 3, {40, 41, 42, 43, 44, 45, 46, 47, 48}}};
    animation.delays = {5, 7};
    spec.animations = {animation};
    run.AddPalette();
    run.AddTextures(191, spec);

    bool ok = false;
    // A successful dump prints nothing, so any warning makes this check fail.
    EXPECT_EQ(run.Dump(191, 1, ok), "");
    EXPECT_TRUE(ok);

    const fs::path map = "dumpfmt/MAP01";
    // Only the two square textures, 1 and 2, have flats; the 4x2 texture 0 has none.
    EXPECT_EQ(Files(map), (std::vector<std::string>{"anims.json", "flats", "flats.wad", "textures", "textures.wad"}));
    EXPECT_EQ(Files(map / "textures"),
              (std::vector<std::string>{"0.png", "1.png", "2.png", "2_anim_0.png", "2_anim_1.png"}));
    EXPECT_EQ(Files(map / "flats"), (std::vector<std::string>{"1.png", "2.png"}));

    // Walls show the rows; flats show the stored columns as rows; frames their own pixels.
    struct Case
    {
        const char* file;
        uint32_t width, height;
        Bytes indices;
    };
    const Case cases[] = {
        {"textures/0.png", 4, 2, spec.textures[0].pixels},
        {"textures/1.png", 2, 2, spec.textures[1].pixels},
        {"textures/2.png", 3, 3, spec.textures[2].pixels},
        {"flats/1.png", 2, 2, spec.textures[1].stored()},
        {"flats/2.png", 3, 3, spec.textures[2].stored()},
        {"textures/2_anim_0.png", 3, 3, animation.frames[0].pixels},
        {"textures/2_anim_1.png", 3, 3, animation.frames[1].pixels},
    };
    const std::vector<uint8_t> palette = kegtest::DistinctPalette();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(Indices(map / c.file, c.width, c.height), c.indices);
        const kegtest::DecodedPng png = kegtest::DecodePng(map / c.file);
        ASSERT_EQ(png.palette.size(), 256u);
        // Checking one decoded colour against the distinct palette shows the PNG carries the
        // palette from resource 4, not just the right indexes.
        EXPECT_EQ(png.pixel(0, 0), kegtest::Opaque(palette, c.indices[0]));
    }

    const kegtest::WadContents textures = kegtest::ReadWad(map / "textures.wad");
    // Lump names are upper-cased, so "2_anim_0.png" is stored as "2_ANIM_0". Walls sit between
    // TX_START and TX_END, and flats between FF_START and F_END.
    EXPECT_EQ(textures.names(),
              (std::vector<std::string>{"TX_START", "0", "1", "2", "2_ANIM_0", "2_ANIM_1", "TX_END"}));
    ExpectLumpsAreFiles(map / "textures.wad", map / "textures",
                        {{"0", "0.png"}, {"2", "2.png"}, {"2_ANIM_1", "2_anim_1.png"}});
    EXPECT_EQ(kegtest::ReadWad(map / "flats.wad").names(), (std::vector<std::string>{"FF_START", "1", "2", "F_END"}));
    ExpectLumpsAreFiles(map / "flats.wad", map / "flats", {{"1", "1.png"}, {"2", "2.png"}});

    // The first step names the base texture itself, "2", and the second "2_1", so step names
    // differ from the frame file names.
    EXPECT_EQ(kegtest::JsonArrayElements(map / "anims.json"),
              (std::vector<std::string>{
                  R"({"steps":[{"delay":5,"texture":"2"},{"delay":7,"texture":"2_1"}],"texture":"2"})"}));
    // With an empty registry, map 1's local textures 0, 1 and 2 take unique ids 0, 1 and 2 in
    // order.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(run.registry.UniqueId(1, i), i);
}

// With 17 images known before the map, its new texture 3 is unique id 17; textures
// 0 to 2 repeat known images and take their ids. An animation on an unregistered base
// is left out, one without steps has "steps": null.
TEST(TextureDump, AnimsJsonNamesAnimationsByUniqueId)
{
    TextureRun run;
    // Seventeen 1x1 images with pixels 0 to 16 are registered under map 9, taking ids 0 to 16. The
    // map's textures 0 to 2 are 1x1 images with pixels 0, 1 and 2, so they match known[0] to
    // known[2].
    std::vector<DVTexture> known(17);
    for (uint32_t i = 0; i < 17; ++i)
    {
        const uint8_t pixel = uint8_t(i);
        known[i].width = known[i].height = 1;
        known[i].DrawToBuffer(&pixel, 1);
        run.registry.Register(known[i], 9, i);
    }

    kegtest::TextureLumpSpec spec;
    spec.textures = {{1, 1, {0}}, {1, 1, {1}}, {1, 1, {2}}, {2, 2, {50, 51, 52, 53}}};
    kegtest::AnimationSpec stepping;
    stepping.baseIndex = 3;
    stepping.frames = {{2, 2, {1, 2, 3, 4}}, {2, 2, {5, 6, 7, 8}}};
    stepping.delays = {4, 9};
    kegtest::AnimationSpec stepless;
    stepless.baseIndex = 3;
    kegtest::AnimationSpec unregistered;
    unregistered.baseIndex = 9;
    // The map has textures 0 to 3 only, so the animation on base 9 has no registered base and gets
    // no entry in anims.json.
    spec.animations = {stepping, stepless, unregistered};
    run.AddPalette();
    run.AddTextures(191, spec);

    bool ok = false;
    EXPECT_EQ(run.Dump(191, 1, ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(run.registry.UniqueId(1, 0), 0);
    EXPECT_EQ(run.registry.UniqueId(1, 2), 2);
    EXPECT_EQ(run.registry.UniqueId(1, 3), 17);

    const fs::path anims = "dumpfmt/MAP01/anims.json";
    EXPECT_EQ(kegtest::JsonArrayElements(anims),
              (std::vector<std::string>{
                  R"({"steps":[{"delay":4,"texture":"17"},{"delay":9,"texture":"17_1"}],"texture":"17"})",
                  R"({"steps":null,"texture":"17"})"}));
    // The stream writer's default layout: tab indentation.
    EXPECT_EQ(kegtest::ReadText(anims).rfind("[\n\t{\n\t\t\"steps\" : ", 0), 0u) << kegtest::ReadText(anims);
}

TEST(TextureDump, EmptyTableGivesMarkerOnlyWadsAndAnEmptyAnimsArray)
{
    TextureRun run;
    run.AddPalette();
    // Map 1 reads this 7-byte lump (191) and map 2 the lump of two zero words (202); both are
    // expected to give an empty table.
    run.keg.add(191, 1, Bytes{0, 0, 0, 9, 0, 0, 0});
    run.keg.add(202, 1, kegtest::ByteWriter().u32(0).u32(0).take());
    for (uint32_t map : {1u, 2u})
    {
        SCOPED_TRACE(map);
        bool ok = false;
        EXPECT_EQ(run.Dump(map == 1 ? 191 : 202, map, ok), "");
        EXPECT_TRUE(ok);
        const fs::path dir = map == 1 ? "dumpfmt/MAP01" : "dumpfmt/MAP02";
        EXPECT_TRUE(Files(dir / "textures").empty());
        // 44 bytes is a 12-byte WAD header plus two 16-byte directory entries, the start and end
        // markers, with no lump data.
        EXPECT_EQ(fs::file_size(dir / "textures.wad"), 44u);
        EXPECT_EQ(fs::file_size(dir / "flats.wad"), 44u);
        EXPECT_EQ(kegtest::ReadText(dir / "anims.json"), "[]");
    }
    // Empty maps register nothing, so the unique set is still empty after both dumps.
    EXPECT_TRUE(run.registry.unique().empty());
}

// A map whose PNG step fails gets no WADs, no registered textures and no anims.json.
TEST(TextureDump, FailuresBeforeRegistrationLeaveTheMapUnregistered)
{
    struct Case
    {
        const char* name;
        Bytes lump;  // empty: the map has no texture lump
        std::string printed;
        bool directory;
    };
    kegtest::TextureLumpSpec baseOutside;
    baseOutside.textures = {{1, 1, {3}}};
    kegtest::AnimationSpec animation;
    animation.baseIndex = 4;
    animation.frames = {{1, 1, {5}}};
    baseOutside.animations = {animation};
    // The expected text for each case is the whole output, including the line that stops the WAD
    // step.
    const Case cases[] = {
        {"no lump", {}, "DumpTextures: could not read texture lump, or lump is empty\n", false},
        {"table claims more than fits", kegtest::ByteWriter().u32(3).u32(0).u32(1).u32(1).u32(20).u8(7).take(),
         "DVTextures::WritePNGs: 2 textures of the table lie outside the lump\n"
         "DumpTextures: one or more PNG file writes failed, not building wads\n",
         true},
        {"animation on a missing base", kegtest::BuildTextureLump(baseOutside),
         "DVTexture::WriteToPNG: './dumpfmt/MAP01/textures/0_anim_0.png': pData == nullptr\n"
         "DumpTextures: one or more PNG file writes failed, not building wads\n",
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh TextureRun, and so a fresh scratch directory and registry, for each case, so no
        // case sees another's files or ids.
        TextureRun run;
        run.AddPalette();
        if (!c.lump.empty())
            run.AddLump(191, c.lump);

        // ok starts true so that the EXPECT_FALSE below shows Dump set it to false.
        bool ok = true;
        EXPECT_EQ(run.Dump(191, 1, ok), c.printed);
        EXPECT_FALSE(ok);
        // Only the no-lump case stops before the map directory is made; the other two fail while
        // writing PNGs into it.
        EXPECT_EQ(fs::exists("dumpfmt/MAP01"), c.directory);
        EXPECT_FALSE(fs::exists("dumpfmt/MAP01/textures.wad"));
        EXPECT_FALSE(fs::exists("dumpfmt/MAP01/flats.wad"));
        EXPECT_FALSE(fs::exists("dumpfmt/MAP01/anims.json"));
        // Find returning nullptr for map 1 texture 0 shows nothing of the failed map was
        // registered.
        EXPECT_EQ(run.registry.Find(1, 0), nullptr);
    }
}

// WADs and anims.json that cannot be written are warnings: the map's textures are
// still registered and the result stays true.
TEST(TextureDump, UnwritableWadsAndAnimsAreWarningsOnly)
{
    TextureRun run;
    kegtest::TextureLumpSpec spec;
    spec.textures = {{2, 2, {1, 2, 3, 4}}};
    run.AddPalette().AddTextures(191, spec);
    // Directories in their place make the three files impossible to create.
    for (const char* blocked : {"dumpfmt/MAP01/textures.wad", "dumpfmt/MAP01/flats.wad", "dumpfmt/MAP01/anims.json"})
        fs::create_directories(blocked);

    // ok starts false so that EXPECT_TRUE shows a run with only warnings still reports success.
    bool ok = false;
    EXPECT_EQ(run.Dump(191, 1, ok),
              "Warning: failed to write textures.wad\n"
              "Warning: failed to write flats.wad\n"
              "Warning: failed to write anims.json\n");
    EXPECT_TRUE(ok);
    EXPECT_NE(run.registry.Find(1, 0), nullptr);
}

// Without the palette resource the images are written with a black palette, and the
// run says so once.
TEST(TextureDump, MissingPaletteWarnsOnceAndWritesBlack)
{
    TextureRun run;
    kegtest::TextureLumpSpec spec;
    spec.textures = {{2, 1, {200, 100}}};
    // No AddPalette, so resource 4 is missing from the archive.
    run.AddTextures(191, spec);

    bool ok = false;
    EXPECT_EQ(run.Dump(191, 1, ok), "DumpTextures: could not load palette 4, textures are written in black\n");
    EXPECT_TRUE(ok);
    const kegtest::DecodedPng png = kegtest::DecodePng("dumpfmt/MAP01/textures/0.png");
    ASSERT_TRUE(png.ok) << png.error;
    // Only the colours are lost: the palette indexes are still written as the lump gives them.
    EXPECT_EQ(png.indices, (Bytes{200, 100}));
    for (const auto& colour : png.palette)
        EXPECT_EQ(colour, (std::array<uint8_t, 3>{0, 0, 0}));

    // The unique dump is a separate run, so it prints its own single warning about the palette.
    EXPECT_EQ(run.DumpUnique(), "DumpUniqueTextures: could not load palette 4, textures are written in black\n");
}

// Nothing to draw, so not even a missing palette is worth a word.
TEST(UniqueTextures, NoMapConvertedGivesEmptyFoldersAndMarkerOnlyWads)
{
    TextureRun run;
    // Resource 9 is not read by the dump; it only keeps the archive from being empty.
    run.AddLump(9, Bytes{1, 2, 3});  // an archive needs one resource; no palette
    EXPECT_EQ(run.DumpUnique(), "");
    EXPECT_TRUE(Files("dumpfmt/unique/textures").empty());
    EXPECT_TRUE(Files("dumpfmt/unique/flats").empty());
    EXPECT_EQ(kegtest::ReadWad("dumpfmt/unique/textures.wad").names(),
              (std::vector<std::string>{"TX_START", "TX_END"}));
    EXPECT_EQ(kegtest::ReadWad("dumpfmt/unique/flats.wad").names(), (std::vector<std::string>{"FF_START", "F_END"}));
    // Two markers and no data: the same 44-byte layout as an empty map's WAD.
    EXPECT_EQ(fs::file_size("dumpfmt/unique/textures.wad"), 44u);
}

// Two maps share an image under different local indexes; another pair has the same
// row bytes at transposed sizes. The unique set holds each image once under its id,
// square ones also as flats.
TEST(UniqueTextures, SharedImagesAcrossMapsAreWrittenOnceUnderTheirId)
{
    TextureRun run;
    const TextureImage shared{2, 2, {1, 2, 3, 4}};
    const TextureImage wide{4, 2, {5, 6, 7, 8, 9, 10, 11, 12}};
    const TextureImage tall{2, 4, {5, 6, 7, 8, 9, 10, 11, 12}};
    const TextureImage dot{1, 1, {42}};
    kegtest::TextureLumpSpec map1, map3;
    map1.textures = {shared, wide};
    map3.textures = {dot, shared, tall};
    run.AddPalette().AddTextures(191, map1).AddTextures(213, map3);

    bool ok = false;
    EXPECT_EQ(run.Dump(191, 1, ok), "");
    EXPECT_EQ(run.Dump(213, 3, ok), "");
    struct Case
    {
        uint32_t map;
        int32_t local;
        int32_t id;
    };
    // Map 3's texture 1 matches map 1's texture 0, so it takes id 0. The dot is new and takes id 2
    // before tall takes id 3, in local order. tall has wide's bytes at transposed sizes, yet is a
    // different image.
    for (const Case& c : {Case{1, 0, 0}, Case{1, 1, 1}, Case{3, 0, 2}, Case{3, 1, 0}, Case{3, 2, 3}})
    {
        SCOPED_TRACE(testing::Message() << "map " << c.map << " texture " << c.local);
        EXPECT_EQ(run.registry.UniqueId(c.map, c.local), c.id);
    }

    EXPECT_EQ(run.DumpUnique(), "");
    const fs::path unique = "dumpfmt/unique";
    EXPECT_EQ(Files(unique / "textures"), (std::vector<std::string>{"0.png", "1.png", "2.png", "3.png"}));
    // Flats come only from square images: id 0 (2x2) and id 2 (1x1). The 1x1 flat holds dot.pixels
    // because transposing a single pixel changes nothing.
    EXPECT_EQ(Files(unique / "flats"), (std::vector<std::string>{"0.png", "2.png"}));
    struct Image
    {
        const char* file;
        uint32_t width, height;
        Bytes indices;
    };
    const Image images[] = {
        {"textures/0.png", 2, 2, shared.pixels}, {"textures/1.png", 4, 2, wide.pixels},
        {"textures/2.png", 1, 1, dot.pixels},    {"textures/3.png", 2, 4, tall.pixels},
        {"flats/0.png", 2, 2, shared.stored()},  {"flats/2.png", 1, 1, dot.pixels},
    };
    for (const Image& image : images)
    {
        SCOPED_TRACE(image.file);
        EXPECT_EQ(Indices(unique / image.file, image.width, image.height), image.indices);
    }

    EXPECT_EQ(kegtest::ReadWad(unique / "textures.wad").names(),
              (std::vector<std::string>{"TX_START", "0", "1", "2", "3", "TX_END"}));
    ExpectLumpsAreFiles(unique / "textures.wad", unique / "textures",
                        {{"0", "0.png"}, {"1", "1.png"}, {"2", "2.png"}, {"3", "3.png"}});
    EXPECT_EQ(kegtest::ReadWad(unique / "flats.wad").names(),
              (std::vector<std::string>{"FF_START", "0", "2", "F_END"}));
    ExpectLumpsAreFiles(unique / "flats.wad", unique / "flats", {{"0", "0.png"}, {"2", "2.png"}});
}
}
