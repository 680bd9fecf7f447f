// kegsplit -convert on the sample archive: every map's textures, the de-duplicated
// set, and the names the map WADs give their walls and flats, read back with an
// independent PNG decoder and our own WAD reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "JsonCheck.h"
#include "MapDriver.h"
#include "MapTestSupport.h"
#include "PngDecode.h"
#include "TestUtil.h"
#include "WadLumps.h"

namespace
{
namespace fs = std::filesystem;
using kegtest::Bytes;

// What makes two images the same: size and palette indexes.
using ImageKey = std::tuple<uint32_t, uint32_t, std::vector<uint8_t>>;

// Decodes a PNG into the size and indexes that make up ImageKey; a failed decode is reported but
// still yields a key.
ImageKey KeyOf(const fs::path& png)
{
    const kegtest::DecodedPng decoded = kegtest::DecodePng(png);
    EXPECT_TRUE(decoded.ok) << png << ": " << decoded.error;
    return {decoded.width, decoded.height, decoded.indices};
}

// Turns row-major indexes into column order by writing pixel (x, y) at x*height+y. The 2x2 rows
// {1,2,3,4} become {1,3,2,4}.
std::vector<uint8_t> Transposed(const ImageKey& key)
{
    const auto& [width, height, rows] = key;
    std::vector<uint8_t> out(rows.size());
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            out[size_t(x) * height + y] = rows[size_t(y) * width + x];
    return out;
}

std::string FieldName(const Bytes& data, size_t at)
{
    size_t length = 0;
    // Names are 8-byte fields padded with NUL; a name of exactly 8 characters has no terminator,
    // so the loop stops at 8. The callers only pass fields that lie inside a whole record.
    while (length < 8 && data[at + length] != 0)
        ++length;
    return std::string(reinterpret_cast<const char*>(&data[at]), length);
}

// The wall and flat names a map's two WADs use, fallbacks left out.
struct MapNames
{
    std::set<std::string> walls, flats;
};

MapNames BinaryNames(const fs::path& wadPath)
{
    // A sidedef record is 30 bytes with three names at offsets 4, 12 and 20. A sector record is 26
    // bytes with its two flat names at 4 and 12. A trailing partial record is not read.
    constexpr size_t SidedefSize = 30, SectorSize = 26;
    MapNames names;
    const kegtest::WadContents wad = kegtest::ReadWad(wadPath);
    EXPECT_TRUE(wad.ok) << wadPath << ": " << wad.error;
    if (const kegtest::WadLump* sides = wad.find("SIDEDEFS"))
        for (size_t at = 0; at + SidedefSize <= sides->data.size(); at += SidedefSize)
            for (size_t field : {4, 12, 20})
                if (const std::string name = FieldName(sides->data, at + field); name != "-")
                    names.walls.insert(name);
    if (const kegtest::WadLump* sectors = wad.find("SECTORS"))
        for (size_t at = 0; at + SectorSize <= sectors->data.size(); at += SectorSize)
            for (size_t field : {4, 12})
                if (const std::string name = FieldName(sectors->data, at + field); name != "F_SKY1")
                    names.flats.insert(name);
    return names;
}

MapNames UdmfNames(const fs::path& wadPath)
{
    MapNames names;
    const kegtest::WadContents wad = kegtest::ReadWad(wadPath);
    EXPECT_TRUE(wad.ok) << wadPath << ": " << wad.error;
    const kegtest::WadLump* textmap = wad.find("TEXTMAP");
    if (textmap == nullptr)
    {
        ADD_FAILURE() << wadPath << " has no TEXTMAP";
        return names;
    }
    const std::string text(textmap->data.begin(), textmap->data.end());
    // Group 1 is the field kind and group 2 the quoted name; floor and ceiling names count as
    // flats, top, bottom and middle as walls.
    static const std::regex field("texture(top|bottom|middle|floor|ceiling) = \"([^\"]*)\";");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), field); it != std::sregex_iterator(); ++it)
    {
        const std::string kind = (*it)[1], name = (*it)[2];
        if (name == "-" || name == "F_SKY1")
            continue;
        (kind == "floor" || kind == "ceiling" ? names.flats : names.walls).insert(name);
    }
    return names;
}

TEST(TextureEndToEnd, SampleMapsNameEveryImageByItsOneUniqueId)
{
    kegtest::ScratchDir scratch;
    const kegtest::RunResult run =
        kegtest::RunProgram(std::string("'") + KEGSPLIT_EXE + "' -file '" + SAMPLE_ARCHIVE + "' -convert");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // These are the prefixes the dump code puts on its warnings and errors, so finding any of them
    // in stdout means some texture step failed.
    for (const char* problem : {"with errors", "DumpTextures", "DVTexture", "DVTextures", "failed to write"})
        EXPECT_EQ(run.output.find(problem), std::string::npos) << problem << "\n" << run.output;

    // The unique set: ids 0 up without gaps, each image once, square ones also as flats.
    const fs::path unique = "dumpfmt/unique";
    std::map<ImageKey, int> idOf;
    std::set<std::string> uniqueFlats;
    int count = 0;
    // Counts ids from 0 up to the first missing file. The directory-size check below then fails on
    // any gap or extra file.
    for (; fs::exists(unique / "textures" / (std::to_string(count) + ".png")); ++count)
    {
        SCOPED_TRACE(count);
        const ImageKey key = KeyOf(unique / "textures" / (std::to_string(count) + ".png"));
        EXPECT_TRUE(idOf.emplace(key, count).second) << "an image is in the unique set twice";
        const fs::path flat = unique / "flats" / (std::to_string(count) + ".png");
        const bool square = std::get<0>(key) == std::get<1>(key);
        EXPECT_EQ(fs::exists(flat), square);
        if (square && fs::exists(flat))
        {
            // A unique flat holds its texture's indexes in transposed order.
            EXPECT_EQ(std::get<2>(KeyOf(flat)), Transposed(key));
            uniqueFlats.insert(std::to_string(count));
        }
    }
    ASSERT_GT(count, 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(unique / "textures"), fs::directory_iterator()), count);
    const kegtest::WadContents uniqueWad = kegtest::ReadWad(unique / "textures.wad");
    ASSERT_TRUE(uniqueWad.ok) << uniqueWad.error;
    // Two more than the image count: the TX_START and TX_END markers.
    EXPECT_EQ(uniqueWad.lumps.size(), size_t(count) + 2);
    for (int id = 0; id < count; ++id)
    {
        const kegtest::WadLump* lump = uniqueWad.find(std::to_string(id));
        ASSERT_NE(lump, nullptr) << id;
        EXPECT_EQ(lump->data, kegtest::ReadFile(unique / "textures" / (std::to_string(id) + ".png")));
    }
    const kegtest::WadContents uniqueFlatWad = kegtest::ReadWad(unique / "flats.wad");
    ASSERT_TRUE(uniqueFlatWad.ok) << uniqueFlatWad.error;
    const std::vector<std::string> flatLumps = uniqueFlatWad.names();
    ASSERT_GE(flatLumps.size(), 2u);
    // The first and last names are the markers; the names between them must be exactly the ids
    // whose flats exist.
    EXPECT_EQ(std::set<std::string>(flatLumps.begin() + 1, flatLumps.end() - 1), uniqueFlats);

    // Each map: its local textures resolve to unique ids, and both its WADs name walls
    // and flats only by ids of its own images.
    std::map<int, std::set<std::pair<int, int>>> placesOfId;  // id -> (map, local index)
    std::map<int, MapNames> udmfNames;
    // The sample archive is checked as maps 1 to 19.
    for (int m = 1; m <= 19; ++m)
    {
        char name[16];
        std::snprintf(name, sizeof name, "MAP%02d", m);
        SCOPED_TRACE(name);
        const fs::path map = fs::path("dumpfmt") / name;
        for (const char* part : {"textures.wad", "flats.wad", "anims.json"})
            EXPECT_TRUE(fs::exists(map / part)) << part;

        std::set<std::string> ids, flatIds;
        for (int local = 0; fs::exists(map / "textures" / (std::to_string(local) + ".png")); ++local)
        {
            const ImageKey key = KeyOf(map / "textures" / (std::to_string(local) + ".png"));
            const auto found = idOf.find(key);
            ASSERT_NE(found, idOf.end()) << "texture " << local << " is missing from the unique set";
            ids.insert(std::to_string(found->second));
            // Only square images may be named as flats, so only their ids go into flatIds.
            if (std::get<0>(key) == std::get<1>(key))
                flatIds.insert(std::to_string(found->second));
            placesOfId[found->second].insert({m, local});
        }
        const MapNames binary = BinaryNames(map / (std::string(name) + "_binary.wad"));
        const MapNames udmf = UdmfNames(map / (std::string(name) + "_udmf.wad"));
        EXPECT_FALSE(udmf.walls.empty());
        // The binary and UDMF WADs of a map must name the same walls and flats.
        EXPECT_EQ(binary.walls, udmf.walls);
        EXPECT_EQ(binary.flats, udmf.flats);
        for (const std::string& wall : udmf.walls)
            EXPECT_TRUE(ids.count(wall)) << "wall " << wall;
        for (const std::string& flat : udmf.flats)
            EXPECT_TRUE(flatIds.count(flat)) << "flat " << flat;
        udmfNames[m] = udmf;

        // Prints each animation's base texture name, separated by spaces, for the check that every
        // animated base is one of this map's ids.
        const std::string anims = kegtest::EvalOnJson(map / "anims.json", "print(' '.join(a['texture'] for a in doc))");
        std::istringstream animIds(anims);
        for (std::string id; animIds >> id;)
            EXPECT_TRUE(ids.count(id)) << "animation on " << id;
    }

    // The sample shares images between maps under different local indexes: such an
    // image has one id, and every map that uses it names it so.
    bool sharedAndUsed = false;
    for (const auto& [id, places] : placesOfId)
    {
        std::set<int> locals, usingMaps;
        for (const auto& [m, local] : places)
        {
            locals.insert(local);
            const MapNames& names = udmfNames[m];
            if (names.walls.count(std::to_string(id)) || names.flats.count(std::to_string(id)))
                usingMaps.insert(m);
        }
        // An image only counts if it sits at two or more different local indexes and at least two
        // maps name it by its id.
        sharedAndUsed = sharedAndUsed || (locals.size() > 1 && usingMaps.size() > 1);
    }
    EXPECT_TRUE(sharedAndUsed);

    // Let the node builders the run started finish before the folder goes away.
    EXPECT_TRUE(maptest::NodeBuildersFinished(MapCount));
}
}
