// The ten map lump loaders of GameMap.
#include "GameMap.h"

#include <cstdio>
#include <new>
#include <stdexcept>

#include "ContentReader.h"
#include "DecodeBudget.h"
#include "KegArchive.h"
#include "MovieLog.h"
#include "RunSettings.h"
#include "TextureRegistry.h"

namespace
{
constexpr uint32_t LumpType = 1;
constexpr uint32_t WordSize = 4;
constexpr uint32_t CountWordSize = 4;
// The header is four words: origin x, origin y, columns and rows, read at offsets 0, 4, 8 and 12.
constexpr uint32_t BlockmapHeaderSize = 16;

// Each record size is the decoder's word count times 4. A sector is 11 words (44 bytes), a node is
// 4 + 8 + 2 = 14 words (56 bytes), and a thing is 4 words (16 bytes).
constexpr uint32_t SectorSize = 44;
constexpr uint32_t SidedefSize = 24;
constexpr uint32_t LinedefSize = 28;
constexpr uint32_t SegSize = 24;
constexpr uint32_t SubsectorSize = 8;
constexpr uint32_t NodeSize = 56;
constexpr uint32_t ThingSize = 16;
constexpr uint32_t VertexSize = 8;

// The messages of a counted lump's loader, one per step that can fail.
struct CountedLumpMessages
{
    const char* missing;
    const char* noCount;
    const char* zeroCount;
    const char* tooSmall;  // count, lump length, count x record size
    const char* resizeFailed;
};

constexpr CountedLumpMessages SectorMessages = {
    "LoadSectors: could not read sectors lump, or lump is empty\n",
    "LoadSectors: insufficient data for numsectors!\n",
    "LoadSectors: no sectors defined\n",
    "LoadSectors: lump too small for numsectors == %u: %u vs %llu\n",
    "LoadSectors: blew up in resize, numsectors = %u\n",
};
constexpr CountedLumpMessages SidedefMessages = {
    "LoadSidedefs: could not read sidedefs lump, or lump is empty\n",
    "LoadSidedefs: insufficient data for numsides!\n",
    "LoadSidedefs: no sidedefs defined\n",
    "LoadSidedefs: lump too small for numsides == %u: %u vs %llu\n",
    "LoadSidedefs: blew up in resize, numsides = %u\n",
};
constexpr CountedLumpMessages LinedefMessages = {
    "LoadLinedefs: could not read linedefs lump, or lump is empty\n",
    "LoadLinedefs: insufficient data for numlines!\n",
    "LoadLinedefs: no linedefs defined\n",
    "LoadLinedefs: lump too small for numlines == %u: %u vs %llu\n",
    "LoadLinedefs: blew up in resize, numlines = %u\n",
};
constexpr CountedLumpMessages SegMessages = {
    "LoadSegs: could not read segs lump, or lump is empty\n",
    "LoadSegs: insufficient data for numsegs!\n",
    "LoadSegs: no segs defined\n",
    "LoadSegs: lump too small for numsegs == %u: %u vs %llu\n",
    "LoadSegs: blew up in resize, numsegs = %u\n",
};
constexpr CountedLumpMessages SubsectorMessages = {
    "LoadSubsectors: could not read subsectors lump, or lump is empty\n",
    "LoadSubsectors: insufficient data for numss!\n",
    "LoadSubsectors: no subsectors defined\n",
    "LoadSubsectors: lump too small for numss == %u: %u vs %llu\n",
    "LoadSubsectors: blew up in resize, numss = %u\n",
};
constexpr CountedLumpMessages NodeMessages = {
    "LoadNodes: could not read nodes lump, or lump is empty\n",
    "LoadNodes: insufficient data for numnodes!\n",
    "LoadNodes: no nodes defined\n",
    "LoadNodes: lump too small for numnodes == %u: %u vs %llu\n",
    "LoadNodes: blew up in resize, numnodes = %u\n",
};
constexpr CountedLumpMessages ThingMessages = {
    "LoadThings: could not read things lump, or lump is empty\n",
    "LoadThings: insufficient data for numthings!\n",
    "LoadThings: no things defined\n",
    "LoadThings: lump too small for numthings == %u: %u vs %llu\n",
    "LoadThings: blew up in resize, numthings = %u\n",
};

// Sizes a record array without ending the process when memory runs out: the loader
// reports the failure and the conversion goes on.
template <typename T>
bool TryResize(std::vector<T>& records, uint64_t count)
{
    // If the allocation fails, the vector is emptied. `bad_alloc` comes from the allocator, and
    // `length_error` comes from a count above the vector's `max_size`. Either way, the loader's
    // vector never keeps records from an earlier load next to a failed one.
    try
    {
        records.resize(count);
        return true;
    }
    catch (const std::bad_alloc&)
    {
    }
    catch (const std::length_error&)
    {
    }
    records.clear();
    return false;
}

KegResource LoadLump(KegArchive& archive, uint32_t kegnum)
{
    return archive.Load(kegnum, LumpType);
}

// Steps shared by every lump with a leading count word: checks the count against the
// lump, sizes `records` and decodes each record with `decode`(reader, offset).
template <typename Record, typename Decode>
bool LoadCountedLump(KegArchive& archive, uint32_t kegnum, uint32_t recordSize,
                     const CountedLumpMessages& messages, std::vector<Record>& records, Decode decode)
{
    // `reader` points into `lump.data`, so every record must be decoded before `lump` goes out of
    // scope at return.
    const KegResource lump = LoadLump(archive, kegnum);
    if (!lump.loaded() || lump.size == 0)
    {
        std::printf("%s", messages.missing);
        return false;
    }
    if (lump.size < CountWordSize)
    {
        std::printf("%s", messages.noCount);
        return false;
    }
    const ContentReader reader(lump.data.get(), lump.size, ContentLittleEndian);
    const uint32_t count = reader.u32(0);
    if (count == 0)
    {
        std::printf("%s", messages.zeroCount);
        return false;
    }
    // The product is taken in 64 bits because a 32-bit count times a record size can pass 2^32.
    // For example, 100 sectors need 4 + 4400 bytes, so a 4000-byte lump is refused with "100: 4000
    // vs 4400". Bytes after the last record are ignored.
    const uint64_t recordBytes = uint64_t(count) * recordSize;
    if (CountWordSize + recordBytes > lump.size)
    {
        std::printf(messages.tooSmall, count, lump.size, static_cast<unsigned long long>(recordBytes));
        return false;
    }
    if (!TryResize(records, count))
    {
        std::printf(messages.resizeFailed, count);
        return false;
    }
    // Record i starts at 4 + i x recordSize. The earlier size check keeps every record inside the
    // lump.
    for (uint32_t i = 0; i < count; ++i)
        records[i] = decode(reader, CountWordSize + size_t(i) * recordSize);
    return true;
}

GameMap::Sector DecodeSector(const ContentReader& r, size_t p)
{
    // Words 6 and 7 (offsets 24 and 28) are the floor and ceiling textures. They are made signed
    // so that a negative value means no texture; every other word stays unsigned.
    return GameMap::Sector{
        r.u32(p + 0),           r.u32(p + 4),           r.u32(p + 8),  r.u32(p + 12),
        r.u32(p + 16),          r.u32(p + 20),          int32_t(r.u32(p + 24)),
        int32_t(r.u32(p + 28)), r.u32(p + 32),          r.u32(p + 36), r.u32(p + 40),
    };
}

GameMap::Sidedef DecodeSidedef(const ContentReader& r, size_t p)
{
    // Words 2 to 4 are the top, bottom and middle textures, made signed for the same
    // negative-means-none rule.
    return GameMap::Sidedef{
        r.u32(p + 0),           r.u32(p + 4),           int32_t(r.u32(p + 8)),
        int32_t(r.u32(p + 12)), int32_t(r.u32(p + 16)), r.u32(p + 20),
    };
}

GameMap::Linedef DecodeLinedef(const ContentReader& r, size_t p)
{
    return GameMap::Linedef{
        r.u32(p + 0),  r.u32(p + 4),  r.u32(p + 8),  r.u32(p + 12),
        r.u32(p + 16), r.u32(p + 20), r.u32(p + 24),
    };
}

GameMap::Seg DecodeSeg(const ContentReader& r, size_t p)
{
    return GameMap::Seg{r.u32(p + 0), r.u32(p + 4), r.u32(p + 8), r.u32(p + 12), r.u32(p + 16), r.u32(p + 20)};
}

GameMap::Subsector DecodeSubsector(const ContentReader& r, size_t p)
{
    return GameMap::Subsector{r.u32(p + 0), r.u32(p + 4)};
}

GameMap::Node DecodeNode(const ContentReader& r, size_t p)
{
    // The partition line takes bytes 0 to 15. Box b, side s sits at 16 + 16b + 4s, so box 1, side
    // 2 is at byte 40. The two children follow at 48 and 52.
    GameMap::Node node;
    node.x = r.u32(p + 0);
    node.y = r.u32(p + 4);
    node.dx = r.u32(p + 8);
    node.dy = r.u32(p + 12);
    for (size_t box = 0; box < 2; ++box)
        for (size_t side = 0; side < 4; ++side)
            node.bbox[box][side] = r.u32(p + 16 + 16 * box + 4 * side);
    node.children[0] = r.u32(p + 48);
    node.children[1] = r.u32(p + 52);
    return node;
}

// Things of types 2700 and 2800 carry a parameter in the angle word.
GameMap::Thing DecodeThing(const ContentReader& r, size_t p)
{
    // The parameter starts as `NoParameter`. Only the two parameter types move the angle word into
    // it and zero the angle. `type()` masks off the flag bits, so typeAndFlags 0x80000AF0 still
    // counts as type 2800.
    GameMap::Thing thing{r.u32(p + 0), r.u32(p + 4), r.u32(p + 8), GameMap::NoParameter, r.u32(p + 12)};
    if (thing.type() == GameMap::ParameterThingType || thing.type() == GameMap::MovieThingType)
    {
        thing.parameter = int32_t(thing.angle);
        thing.angle = 0;
    }
    return thing;
}
}

bool GameMap::LoadVertexes(KegArchive& archive, uint32_t kegnum)
{
    const KegResource lump = LoadLump(archive, kegnum);
    if (!lump.loaded() || lump.size == 0)
    {
        std::printf("LoadVertexes: could not read vertexes lump, or lump is empty\n");
        return false;
    }
    // This lump has no count word: the count is the size divided by 8, and trailing bytes are
    // dropped. A 20-byte lump gives 2 vertexes, and a lump under 8 bytes gives 0 and is refused.
    const uint32_t count = lump.size / VertexSize;
    if (count == 0)
    {
        std::printf("LoadVertexes: numvertexes == 0\n");
        return false;
    }
    if (!TryResize(vertexes, count))
    {
        std::printf("LoadVertexes: blew up allocating; numvertexes = %u\n", count);
        return false;
    }
    const ContentReader reader(lump.data.get(), lump.size, ContentLittleEndian);
    for (uint32_t i = 0; i < count; ++i)
        vertexes[i] = Vertex{reader.u32(size_t(i) * VertexSize), reader.u32(size_t(i) * VertexSize + 4)};
    return true;
}

bool GameMap::LoadSectors(KegArchive& archive, uint32_t kegnum)
{
    if (!LoadCountedLump(archive, kegnum, SectorSize, SectorMessages, sectors, DecodeSector))
        return false;
    // The panning note is printed at most once per map, on the first sector with any non-zero
    // panning. The sectors are kept either way.
    for (const Sector& sector : sectors)
    {
        if (sector.floorXPanning || sector.floorYPanning || sector.ceilingXPanning || sector.ceilingYPanning)
        {
            std::printf("GameMap::LoadSectors: note: map has non-zero floor or ceiling offset values!\n");
            break;
        }
    }
    return true;
}

bool GameMap::LoadSidedefs(KegArchive& archive, uint32_t kegnum)
{
    return LoadCountedLump(archive, kegnum, SidedefSize, SidedefMessages, sidedefs, DecodeSidedef);
}

bool GameMap::LoadLinedefs(KegArchive& archive, uint32_t kegnum)
{
    return LoadCountedLump(archive, kegnum, LinedefSize, LinedefMessages, linedefs, DecodeLinedef);
}

bool GameMap::LoadSegs(KegArchive& archive, uint32_t kegnum)
{
    return LoadCountedLump(archive, kegnum, SegSize, SegMessages, segs, DecodeSeg);
}

bool GameMap::LoadSubsectors(KegArchive& archive, uint32_t kegnum)
{
    return LoadCountedLump(archive, kegnum, SubsectorSize, SubsectorMessages, subsectors, DecodeSubsector);
}

bool GameMap::LoadNodes(KegArchive& archive, uint32_t kegnum)
{
    return LoadCountedLump(archive, kegnum, NodeSize, NodeMessages, nodes, DecodeNode);
}

bool GameMap::LoadThings(KegArchive& archive, uint32_t kegnum)
{
    if (!LoadCountedLump(archive, kegnum, ThingSize, ThingMessages, things, DecodeThing))
        return false;
    // The movie log is optional. When it cannot be opened, the things are still loaded and the
    // result is still true.
    if (!MovieLog::Open())
        return true;
    // Each type-2800 thing is written in lump order as its parameter plus its x and y truncated to
    // whole units.
    for (const Thing& thing : things)
    {
        if (thing.type() == MovieThingType)
            MovieLog::WriteLine(thing.parameter, FixedToInt(thing.x), FixedToInt(thing.y));
    }
    return true;
}

// The block count and the offsets table are checked against the lump before anything
// is allocated, so a header that claims more blocks than the lump can hold costs
// nothing. Blocks may share lists (shared empty lists are common), but the copies all
// lists make together stay within the lump's DecodeBudget: past it, no list is kept.
bool GameMap::LoadBlockmap(KegArchive& archive, uint32_t kegnum)
{
    const KegResource lump = LoadLump(archive, kegnum);
    if (!lump.loaded() || lump.size == 0)
    {
        std::printf("LoadBlockmap: could not read blockmap lump, or lump is empty\n");
        return false;
    }
    if (lump.size < BlockmapHeaderSize)
    {
        std::printf("LoadBlockmap: bad blockmap header\n");
        return false;
    }
    const ContentReader reader(lump.data.get(), lump.size, ContentLittleEndian);
    blockmapOriginX = reader.u32(0);
    blockmapOriginY = reader.u32(4);
    blockmapColumns = reader.u32(8);
    blockmapRows = reader.u32(12);
    // Columns and rows are each 32-bit, so their product is formed in 64 bits to avoid wrapping. A
    // zero in either one gives an empty blockmap.
    const uint64_t numBlocks = uint64_t(blockmapColumns) * blockmapRows;
    if (numBlocks == 0)
    {
        std::printf("LoadBlockmap: empty blockmap\n");
        return false;
    }
    // The subtraction cannot wrap because the size is at least 16 here. For example, a 116-byte
    // lump has room for 25 offsets, so 5 x 5 blocks pass and 5 x 6 are refused.
    if (numBlocks > (lump.size - BlockmapHeaderSize) / WordSize)
    {
        std::printf("LoadBlockmap: insufficient data for offsets table\n");
        return false;
    }
    if (!TryResize(blockLists, numBlocks))
    {
        std::printf("LoadBlockmap: blew up allocating blocklists table (numblocks = %u)\n", uint32_t(numBlocks));
        return false;
    }
    DecodeBudget budget(lump.size);
    for (uint64_t block = 0; block < numBlocks; ++block)
    {
        // Offsets are counted in words from the start of the lump, so they are multiplied by 4. A
        // list that runs off the end of the lump stops there without its terminator. An offset
        // past the end gives an empty list.
        const uint64_t offset = uint64_t(reader.u32(BlockmapHeaderSize + block * WordSize)) * WordSize;
        std::vector<uint32_t>& list = blockLists[block];
        for (uint64_t p = offset; reader.has(p, WordSize); p += WordSize)
        {
            const uint32_t line = reader.u32(p);
            if (line == BlockListEnd)
                break;
            // Every kept line costs 4 bytes of a budget of max(16 MiB, 8 x lump size). A 100 KB
            // lump therefore allows about four million lines over all lists together. A list
            // shared by many blocks is charged once per block.
            if (!budget.Take(sizeof line))
            {
                std::printf("LoadBlockmap: block lists repeat more lines than the lump can describe "
                            "(numblocks = %u); no block lists kept\n",
                            uint32_t(numBlocks));
                // Swapping with an empty vector frees the memory of the lists built so far, not
                // just their contents. The header fields read above keep their values.
                std::vector<std::vector<uint32_t>>().swap(blockLists);
                return false;
            }
            list.push_back(line);
        }
    }
    return true;
}

bool GameMap::LoadReject(KegArchive& archive, uint32_t kegnum)
{
    KegResource lump = LoadLump(archive, kegnum);
    if (!lump.loaded() || lump.size == 0)
    {
        std::printf("LoadReject: could not read reject lump, or lump is empty\n");
        return false;
    }
    // The map takes over the lump's buffer as it is. The reject data is stored with its byte
    // length and is not checked against the sector count.
    reject = std::move(lump.data);
    rejectLength = lump.size;
    return true;
}

qstring GameMap::MarkerName() const
{
    // With %02u, map 7 gives "MAP07", while map 123 keeps all three digits as "MAP123".
    return qstring::formatted("MAP%02u", mapNumber);
}

qstring GameMap::OutputDirectory() const
{
    return qstring::joinPath("./dumpfmt", MarkerName());
}

// Both writers name wall and flat textures through this one function: by the unique
// id of the image in the run's texture registry. Textures that no texture set has
// registered for this map keep their local index as name.
int32_t GameMap::TextureName(int32_t localIndex) const
{
    // The run-wide registry instance is asked, so a texture registered by a texture set of another
    // map under the same local index does not affect this map's names.
    return TextureRegistry::Instance().UniqueId(mapNumber, localIndex);
}
