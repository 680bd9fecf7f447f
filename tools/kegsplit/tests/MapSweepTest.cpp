// Every map lump loader on every truncated prefix and on corrupted counts, sizes and
// offsets of a valid lump, in both byte orders, followed by both writers. Meant for
// the sanitizer build: nothing may read or write outside its buffers, and whatever a
// loader keeps must still make well-formed WAD files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameMap.h"
#include "MapTestSupport.h"
#include "MovieLog.h"
#include "RunSettings.h"
#include "TestUtil.h"

namespace
{
using kegtest::Bytes;
using Loader = bool (GameMap::*)(KegArchive&, uint32_t);

constexpr Loader Loaders[] = {
    &GameMap::LoadVertexes, &GameMap::LoadSectors, &GameMap::LoadSidedefs, &GameMap::LoadLinedefs,
    &GameMap::LoadBlockmap, &GameMap::LoadSegs,    &GameMap::LoadSubsectors, &GameMap::LoadNodes,
    &GameMap::LoadReject,   &GameMap::LoadThings,
};
constexpr size_t BlockmapLump = 4;

void PutWord(Bytes& lump, size_t offset, uint32_t value)
{
    if (offset + 4 > lump.size())
        return;
    for (int i = 0; i < 4; ++i)
        lump[offset + size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

// Every prefix shorter than the lump, and copies with a word replaced by values that
// break counts, block counts and offsets.
std::vector<Bytes> Variants(const Bytes& lump, bool blockmap)
{
    std::vector<Bytes> variants;
    for (size_t length = 0; length < lump.size(); ++length)
        variants.emplace_back(lump.begin(), lump.begin() + long(length));
    const uint32_t breakers[] = {0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0x10000, 0x3FFFFFFF, 1000, 0};
    const size_t words = blockmap ? lump.size() / 4 : 1;  // the count word, or every word of the blockmap
    for (size_t word = 0; word < words; ++word)
        for (uint32_t value : breakers)
        {
            Bytes broken = lump;
            PutWord(broken, 4 * word, value);
            variants.push_back(broken);
        }
    return variants;
}

TEST(MapLumpSweep, LoadersAndWritersSurviveMalformedLumps)
{
    kegtest::ScratchDir scratch;
    std::filesystem::create_directory("dumpfmt");
    maptest::NodeBuilderCapture nodeBuilder;
    const std::vector<Bytes> lumps = maptest::OneRoomLumps();

    kegtest::KegBuilder keg;
    std::vector<std::pair<size_t, uint32_t>> cases;  // (lump, kegnum)
    uint32_t kegnum = 1000;
    for (size_t lump = 0; lump < lumps.size(); ++lump)
    {
        keg.group(1, kegnum);
        for (const Bytes& variant : Variants(lumps[lump], lump == BlockmapLump))
        {
            keg.raw(variant);
            cases.emplace_back(lump, kegnum++);
        }
    }
    KegArchive archive;
    maptest::OpenArchive(keg, archive);

    for (bool little : {false, true})
    {
        ContentLittleEndian = little;
        for (const auto& [lump, resource] : cases)
        {
            SCOPED_TRACE("lump " + std::to_string(lump) + ", kegnum " + std::to_string(resource) +
                         (little ? ", little" : ""));
            GameMap map(7);
            testing::internal::CaptureStdout();
            (map.*Loaders[lump])(archive, resource);
            const bool binary = map.WriteToWADFile();
            const bool udmf = map.WriteToWADFileAsUDMF();
            testing::internal::GetCapturedStdout();
            ASSERT_TRUE(binary);
            ASSERT_TRUE(udmf);

            const kegtest::WadContents written = maptest::ReadMapWad("dumpfmt/MAP07/MAP07_binary.wad");
            ASSERT_TRUE(written.ok) << written.error;
            ASSERT_EQ(written.lumps.size(), 11u);
            EXPECT_EQ(written.find("VERTEXES")->size, 4 * map.vertexes.size());
            EXPECT_EQ(written.find("THINGS")->size, 10 * map.things.size());
            EXPECT_EQ(written.find("REJECT")->size, map.rejectLength);
            ASSERT_TRUE(maptest::ReadMapWad("dumpfmt/MAP07/MAP07_udmf.wad").ok);
        }
    }
    ContentLittleEndian = false;
    MovieLog::Close();
}
}
