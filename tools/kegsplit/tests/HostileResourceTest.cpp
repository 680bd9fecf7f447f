// Resources of a few bytes to a few hundred KiB whose tables ask for far more than they
// hold: each is converted in-process under the allocation probe. Converting one
// resource must never hold more than max(64 MiB, 64 x its size) at once, nor allocate
// or write more than a small multiple of that in all (work in proportion to the
// resource, counted in bytes rather than seconds).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AllocationProbe.h"
#include "ConvertRequest.h"
#include "DVPatch.h"
#include "DVTexture.h"
#include "GameMap.h"
#include "KegArchive.h"
#include "KegBuilder.h"
#include "MarrowFont.h"
#include "MarrowShapes.h"
#include "MovieLog.h"
#include "Platform.h"
#include "PngDecode.h"
#include "TestUtil.h"
#include "TextureRegistry.h"

namespace fs = std::filesystem;
using kegtest::ByteWriter;
using kegtest::Bytes;
using kegtest::KegBuilder;

namespace
{
constexpr uint32_t PaletteKegnum = 4;  // where map textures take their palette from
constexpr uint32_t ResourceKegnum = 30;
constexpr uint32_t MapNumber = 1;
constexpr uint64_t MiB = uint64_t(1) << 20;

// Converts the resource stored at ResourceKegnum.
using Conversion = std::function<void(KegArchive&)>;

Conversion ImageConverter(Converter convert, const ExtraList* extraList = nullptr)
{
    return [convert, extraList](KegArchive& archive) {
        const KegResource resource = archive.Load(ResourceKegnum, 1);
        ASSERT_TRUE(resource.loaded());
        uint8_t palette[768] = {};
        LoadPalette(archive, palette, PaletteKegnum);
        const ConvertRequest request{ResourceKegnum,       qstring("./dumpfmt/res"), resource.data.get(),
                                     resource.size,        palette,                  extraList};
        convert(request);
    };
}

// Sprites of the game have at most 13 frames; a table row may name more.
bool ConvertSpriteOf64Frames(const ConvertRequest& request)
{
    static const SpriteFrameInfo rows[] = {{ResourceKegnum, 64}};
    return ConvertSprite(request, rows);
}

void ConvertTextures(KegArchive& archive)
{
    TextureRegistry registry;
    DumpTextures(archive, ResourceKegnum, MapNumber, registry);
}

Conversion MapLump(bool (GameMap::*loader)(KegArchive&, uint32_t))
{
    return [loader](KegArchive& archive) {
        GameMap map(MapNumber);
        (map.*loader)(archive, ResourceKegnum);
        map.WriteToWADFile();
    };
}

// One texture entry {width, height, pixel offset} of a texture lump.
void TextureEntry(ByteWriter& w, uint32_t width, uint32_t height, uint32_t pixels)
{
    w.u32(width).u32(height).u32(pixels);
}

Bytes TextureAskingForFourGigapixels()
{
    ByteWriter w;
    w.u32(1).u32(0);
    TextureEntry(w, 65535, 65535, 20);
    return w.take();
}

// 8000 square textures of 64 to 95 pixels a side, all drawn from one 96 x 96 run.
Bytes TexturesOfManySizesOnOnePixelRun()
{
    constexpr uint32_t Count = 8000;
    const uint32_t pixels = 8 + 12 * Count;
    ByteWriter w;
    w.u32(Count).u32(0);
    for (uint32_t i = 0; i < Count; ++i)
        TextureEntry(w, 64 + i % 32, 64 + i % 32, pixels);
    for (uint32_t i = 0; i < 96 * 96; ++i)
        w.u8(uint8_t(i * 7));
    return w.take();
}

// An animation table of `entries` entries that all name one record of `steps` steps,
// each step showing the pixels of a base texture of `side` x `side`.
Bytes AnimationsNamingOneRecord(uint32_t entries, uint32_t steps, uint32_t side)
{
    const uint32_t table = 8 + 12;
    const uint32_t record = table + 4 + 4 * entries;
    const uint32_t pixels = record + 12 + 8 * steps + 4;
    ByteWriter w;
    w.u32(1).u32(table);
    TextureEntry(w, side, side, pixels);
    w.u32(entries);
    for (uint32_t a = 0; a < entries; ++a)
        w.u32(record);
    w.u32(0).u32(0).u32(0);
    for (uint32_t s = 0; s < steps; ++s)
        w.u32(pixels).u32(s + 1);
    w.u32(0xFFFFFFFF);
    for (uint32_t i = 0; i < side * side; ++i)
        w.u8(uint8_t(i));
    return w.take();
}

// A font header asking for 15 glyphs of 255 x 65535 pixels: about 1 GB of RGBA in
// 54 bytes, none of whose glyphs has a byte of pixel data.
Bytes FontOfOneGigabyteInFiftyFourBytes()
{
    constexpr uint16_t Glyphs = 15;
    ByteWriter w(true);
    w.u16(65535).u16(Glyphs).u16(0);
    for (int g = 0; g < Glyphs; ++g)
        w.u8(255);
    for (int g = 0; g < Glyphs; ++g)
        w.u16(0);
    w.u16(2 * Glyphs + 2);  // the colour table follows this word
    w.u8(0);
    return w.take();
}

// A shape table of `count` entries that all name the one shape behind the table.
Bytes ShapeTableRepeatingOneOffset(uint32_t count, bool withOffsets, uint16_t side)
{
    ByteWriter w;
    for (uint32_t i = 0; i < count; ++i)
        w.u32(4 * count);
    if (withOffsets)
        w.i16(-3).i16(4);
    w.u16(side).u16(side);
    for (uint32_t i = 0; i < uint32_t(side) * side; ++i)
        w.u8(uint8_t(i % 255));
    return w.take();
}

// 64 frames of eight rotations that all name one 256 x 256 patch, whose columns all
// name one chain of 64 posts of 255 pixels.
Bytes SpriteOfOnePatchNamedEverywhere()
{
    constexpr uint32_t Frames = 64;
    constexpr uint32_t Posts = 64;
    const uint32_t rotations = 4 * Frames;
    const uint32_t patch = rotations + 32;
    const uint16_t chain = 8 + 2 * 256;
    const uint16_t pixels = chain + 4 * Posts + 1;
    ByteWriter w;
    for (uint32_t f = 0; f < Frames; ++f)
        w.u32(0x40000000 | rotations);
    for (int r = 0; r < 8; ++r)
        w.u32(32);
    w.u16(256).u16(256).u16(0).u16(0);
    for (int c = 0; c < 256; ++c)
        w.u16(chain);
    for (uint32_t p = 0; p < Posts; ++p)
        w.u8(0).u8(255).u16(pixels);
    w.u8(0xFF);
    for (int i = 0; i < 255; ++i)
        w.u8(uint8_t(i));
    EXPECT_EQ(w.size(), size_t(patch) + pixels + 255);
    return w.take();
}

// 9000 blocks that all name one list of 9000 lines: 81 million entries once expanded.
Bytes BlockmapSharingOneLongList()
{
    constexpr uint32_t Blocks = 9000;
    constexpr uint32_t Lines = 9000;
    ByteWriter w;
    w.u32(0).u32(0).u32(90).u32(100);
    for (uint32_t b = 0; b < Blocks; ++b)
        w.u32(4 + Blocks);
    for (uint32_t l = 0; l < Lines; ++l)
        w.u32(l % 500);
    w.u32(0xFFFFFFFF);
    return w.take();
}

Bytes SectorsLumpClaimingFourBillion()
{
    ByteWriter w;
    w.u32(0xFFFFFFFF).u32(0);
    return w.take();
}

uint64_t BytesBelow(const fs::path& directory)
{
    uint64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        if (entry.is_regular_file())
            total += entry.file_size();
    return total;
}
}

TEST(HostileResources, StayWithinMemoryAndWorkInProportionToTheirSize)
{
    struct Case
    {
        const char* what;
        Bytes resource;
        KegBuilder::Storage storage;
        Conversion convert;
        const char* refusal;  // what the decoder prints when it refuses; empty when it stops silently
    };
    const Case cases[] = {
        {"wall texture asking for 4 G pixels in 20 bytes", TextureAskingForFourGigapixels(), KegBuilder::Storage::Raw,
         ConvertTextures, "DVTexture::DrawToBuffer: bad size (65535x65535)\n"},
        {"8000 wall textures of many sizes on one pixel run", TexturesOfManySizesOnOnePixelRun(),
         KegBuilder::Storage::Raw, ConvertTextures, "DVTexture::DrawToBuffer: bad size ("},
        {"3000 animation entries naming one record of 666 steps", AnimationsNamingOneRecord(3000, 666, 1),
         KegBuilder::Storage::Lzss, ConvertTextures, ""},
        {"2000 animation steps all showing a 512 x 512 base texture", AnimationsNamingOneRecord(1, 2000, 512),
         KegBuilder::Storage::Raw, ConvertTextures, "DVTexture::DrawToBuffer: bad size (512x512)\n"},
        {"font header asking for 1 GB in 54 bytes", FontOfOneGigabyteInFiftyFourBytes(), KegBuilder::Storage::Raw,
         ImageConverter(ConvertFont), "MarrowFont::LoadFont: failed on allocation of "},
        {"shape table repeating one offset 4096 times", ShapeTableRepeatingOneOffset(4096, true, 330),
         KegBuilder::Storage::Lzss, ImageConverter(ConvertShapes),
         "shape is empty or insufficient data available (size=108900, "},
        {"picture table repeating one offset 2048 times", ShapeTableRepeatingOneOffset(2048, false, 256),
         KegBuilder::Storage::Raw, ImageConverter(ConvertPicture),
         "shape is empty or insufficient data available (size=65536, "},
        {"mixed shape table repeating one offset 2048 times", ShapeTableRepeatingOneOffset(2048, false, 256),
         KegBuilder::Storage::Raw, ImageConverter(ConvertShapesMixed, &ShapeKindListFirst),
         "shape is empty or insufficient data available (size=65536, "},
        {"sprite of 512 rotations naming one 256 x 256 patch", SpriteOfOnePatchNamedEverywhere(),
         KegBuilder::Storage::Raw, ImageConverter(ConvertSpriteOf64Frames),
         "failed on allocation of 262144 bytes\n"},
        {"blockmap whose 9000 blocks share one list of 9000 lines", BlockmapSharingOneLongList(),
         KegBuilder::Storage::Lzss, MapLump(&GameMap::LoadBlockmap),
         "LoadBlockmap: block lists repeat more lines than the lump can describe (numblocks = 9000); "
         "no block lists kept\n"
         "GameMap::WriteToWADFile: MAP01 BLOCKMAP: no block lists held, written with 0 columns and 0 rows\n"},
        {"sectors lump claiming 4 G sectors in 8 bytes", SectorsLumpClaimingFourBillion(), KegBuilder::Storage::Raw,
         MapLump(&GameMap::LoadSectors), "LoadSectors: lump too small for numsectors == 4294967295"},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kegtest::ScratchDir scratch;
        KegBuilder keg;
        keg.add(PaletteKegnum, 1, kegtest::DistinctPalette()).add(ResourceKegnum, 1, c.resource, c.storage);
        ASSERT_TRUE(keg.writeTo("hostile.keg"));
        KegArchive archive;
        ASSERT_TRUE(archive.Open("hostile.keg"));
        makeDirectory("./dumpfmt");

        testing::internal::CaptureStdout();
        std::string output;
        uint64_t peak = 0;
        uint64_t allocated = 0;
        {
            const kegtest::AllocationProbe probe;
            c.convert(archive);
            peak = probe.peakBytes();
            allocated = probe.allocatedBytes();
        }
        output = testing::internal::GetCapturedStdout();
        MovieLog::Close();

        const uint64_t size = c.resource.size();
        const uint64_t bound = std::max(64 * MiB, 64 * size);
        EXPECT_LE(peak, bound) << size << "-byte resource";
        EXPECT_LE(allocated, 4 * bound) << size << "-byte resource";
        EXPECT_LE(BytesBelow("dumpfmt"), bound) << size << "-byte resource";
        EXPECT_NE(output.find(c.refusal), std::string::npos) << output.substr(0, 2000);
    }
}

// What the bounds must leave alone: blocks that share empty lists, animations of many
// distinct frames, and a record named again within what the lump can hold.
TEST(HostileResources, LegitimateSharingIsConvertedWhole)
{
    kegtest::ScratchDir scratch;

    // 5000 blocks that all name one empty list, and two that name a list of three lines.
    ByteWriter blockmap;
    blockmap.u32(0x00100000).u32(0x00200000).u32(5002).u32(1);
    for (int b = 0; b < 5000; ++b)
        blockmap.u32(4 + 5002);
    blockmap.u32(4 + 5002 + 1).u32(4 + 5002 + 1);
    blockmap.u32(0xFFFFFFFF).u32(4).u32(5).u32(6).u32(0xFFFFFFFF);
    KegBuilder keg;
    keg.add(ResourceKegnum, 1, blockmap.take());
    ASSERT_TRUE(keg.writeTo("shared.keg"));
    KegArchive archive;
    ASSERT_TRUE(archive.Open("shared.keg"));
    GameMap map(MapNumber);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(map.LoadBlockmap(archive, ResourceKegnum));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(map.blockLists.size(), 5002u);
    EXPECT_TRUE(std::all_of(map.blockLists.begin(), map.blockLists.begin() + 5000,
                            [](const std::vector<uint32_t>& list) { return list.empty(); }));
    EXPECT_EQ(map.blockLists[5000], (std::vector<uint32_t>{4, 5, 6}));
    EXPECT_EQ(map.blockLists[5001], (std::vector<uint32_t>{4, 5, 6}));

    // 4000 frames of a 1 x 1 base texture, each step with a pixel of its own.
    {
        constexpr uint32_t Steps = 4000;
        const uint32_t table = 8 + 12;
        const uint32_t record = table + 8;
        const uint32_t pixels = record + 12 + 8 * Steps + 4;
        ByteWriter w;
        w.u32(1).u32(table);
        TextureEntry(w, 1, 1, pixels);
        w.u32(1).u32(record);
        w.u32(0).u32(0).u32(0);
        for (uint32_t s = 0; s < Steps; ++s)
            w.u32(pixels + 1 + s).u32(s);
        w.u32(0xFFFFFFFF);
        for (uint32_t i = 0; i <= Steps; ++i)
            w.u8(uint8_t(i * 13));
        const Bytes lump = w.take();
        DVTextures set;
        set.ConvertFromData(lump.data(), uint32_t(lump.size()));
        ASSERT_EQ(set.frames.size(), Steps);
        for (uint32_t s = 0; s < Steps; ++s)
        {
            ASSERT_NE(set.frames[s].rows, nullptr) << s;
            EXPECT_EQ(set.frames[s].rows[0], uint8_t((s + 1) * 13)) << s;
        }
    }

    // Five entries naming one record of three steps: its steps are read five times.
    {
        const Bytes lump = AnimationsNamingOneRecord(5, 3, 8);
        DVTextures set;
        set.ConvertFromData(lump.data(), uint32_t(lump.size()));
        ASSERT_EQ(set.animations.size(), 5u);
        EXPECT_EQ(set.frames.size(), 15u);
        EXPECT_TRUE(std::all_of(set.frames.begin(), set.frames.end(),
                                [](const DVTexture& frame) { return frame.rows != nullptr; }));
    }
}
