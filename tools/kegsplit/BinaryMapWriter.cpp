// GameMap::WriteToWADFile: the map as a PWAD in the classic binary lump layout, a
// marker lump followed by the ten map lumps.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "GameMap.h"
#include "MapRecords.h"
#include "Platform.h"
#include "WadFile.h"

namespace
{
// The directory entries and the lump data both follow this order. The offsets are summed in this
// order before any data is written, so the builder calls have to run in the same sequence.
enum MapLump
{
    Things,
    Linedefs,
    Sidedefs,
    Vertexes,
    Segs,
    Ssectors,
    Nodes,
    Sectors,
    Reject,
    Blockmap,
    MapLumpCount
};

constexpr const char* MapLumpNames[MapLumpCount] = {
    "THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS", "SSECTORS", "NODES", "SECTORS", "REJECT", "BLOCKMAP",
};

// One marker entry plus ten lump entries; the static_assert pins header plus directory at 188
// bytes, where lump data begins.
constexpr uint32_t DirectoryEntries = 1 + MapLumpCount;  // the marker and the lumps
constexpr uint64_t DataStart = sizeof(WADHeader) + DirectoryEntries * sizeof(WADLumpEntry);
static_assert(DataStart == 188);

// Fallback names written when a texture number is negative.
constexpr const char* NoWallTexture = "-";
constexpr const char* NoFlatTexture = "F_SKY1";

struct ThingFlagMapping
{
    uint32_t legacyMask;
    int16_t classicFlag;
};

// Each legacy bit that is set ORs in its classic flag; legacy bits not listed here are dropped.
constexpr ThingFlagMapping ThingFlagTable[] = {
    {GameMap::ThingSkills12, MTF_EASY},   {GameMap::ThingSkill3, MTF_NORMAL},
    {GameMap::ThingSkills45, MTF_HARD},   {GameMap::ThingAmbush, MTF_AMBUSH},
    {GameMap::ThingNotSingle, MTF_NOTSINGLE},
};

// Turns legacy words into 16-bit fields and remembers, per lump, whether a value did
// not fit and was cut to its low 16 bits.
class FieldConverter
{
public:
    // This has to be called before a lump's values are converted, or a cut is charged to the lump
    // before it.
    void startLump(MapLump lump) { m_lump = lump; }

    // A 16.16 coordinate as a whole number; the whole part of a 32-bit 16.16 word
    // always fits 16 bits.
    static int16_t coordinate(uint32_t word) { return static_cast<int16_t>(FixedToInt(word)); }

    // An index; the legacy -1 (none) becomes 0xFFFF by design.
    uint16_t index(uint32_t word)
    {
        // 0xFFFFFFFF (none) turns into 0xFFFF without being reported. For example, 0x10005 becomes
        // 5 and is flagged.
        if (word > 0xFFFF && word != 0xFFFFFFFF)
            m_cut[m_lump] = true;
        return static_cast<uint16_t>(word);
    }

    // A count or a blockmap offset.
    uint16_t count(uint64_t value)
    {
        // For example, 70000 becomes 4464 (70000 - 65536) and the lump is flagged.
        if (value > 0xFFFF)
            m_cut[m_lump] = true;
        return static_cast<uint16_t>(value);
    }

    // The two halves are taken without any check, so a cut here is never reported.
    static uint16_t lowHalf(uint32_t word) { return static_cast<uint16_t>(word); }
    static uint16_t highHalf(uint32_t word) { return static_cast<uint16_t>(word >> 16); }

    // Prints one line for each lump that had a cut; it is called once, after all lumps are
    // written.
    void reportCuts(const char* marker) const
    {
        for (int lump = 0; lump < MapLumpCount; ++lump)
            if (m_cut[lump])
                std::printf("GameMap::WriteToWADFile: %s %s: values beyond the 16-bit fields were cut\n", marker,
                            MapLumpNames[lump]);
    }

private:
    MapLump m_lump = Things;
    bool m_cut[MapLumpCount] = {};
};

void SetTextureName(char (&field)[WADLumpNameSize], int32_t name, const char* fallback)
{
    if (name < 0)
    {
        SetLumpName(field, fallback);
        return;
    }
    // Bounded like a NUL-terminated 8-byte field: at most 7 digits.
    char text[16];
    // Keeping index 7 as the terminator leaves at most 7 digits. For example, 12345678 is written
    // as "1234567".
    std::snprintf(text, sizeof text, "%d", name);
    text[WADLumpNameSize - 1] = '\0';
    SetLumpName(field, text);
}

uint64_t BlockmapSize(const GameMap& map)
{
    // The header, one 2-byte offset per list, then for each list 2 bytes per line plus a 2-byte
    // terminator. For example, lists holding 2, 0 and 1 lines take the header + 6 + (6 + 2 + 4)
    // bytes. This has to match exactly what blockmap() writes.
    uint64_t size = sizeof(MapBlockmap) + 2 * uint64_t(map.blockLists.size());
    for (const std::vector<uint32_t>& list : map.blockLists)
        size += 2 * uint64_t(list.size()) + 2;
    return size;
}

// Copies one record into the file buffer and advances the write position.
template <typename Record>
void Put(uint8_t* buffer, uint64_t& position, const Record& record)
{
    // No bound is checked here. Writes stay inside the buffer only because WriteToWADFile sized it
    // from these same record sizes and counts.
    std::memcpy(buffer + position, &record, sizeof record);
    position += sizeof record;
}

void PutU16(uint8_t* buffer, uint64_t position, uint16_t value)
{
    // Unlike Put, this leaves the position alone; the caller advances it.
    std::memcpy(buffer + position, &value, sizeof value);
}

class BinaryMapBuilder
{
public:
    BinaryMapBuilder(const GameMap& map, uint8_t* buffer) : m_map(map), m_buffer(buffer) {}

    void things()
    {
        m_fields.startLump(Things);
        for (const GameMap::Thing& thing : m_map.things)
        {
            // Value-initialisation zeroes every field, so flags start at 0 before the OR loop.
            MapThing record{};
            record.x = m_fields.coordinate(thing.x);
            record.y = m_fields.coordinate(thing.y);
            record.angle = static_cast<int16_t>(AngleToDegrees(thing.angle));
            record.type = static_cast<int16_t>(thing.type());
            for (const ThingFlagMapping& mapping : ThingFlagTable)
                if (thing.typeAndFlags & mapping.legacyMask)
                    record.flags = static_cast<int16_t>(record.flags | mapping.classicFlag);
            Put(m_buffer, m_position, record);
        }
    }

    void linedefs()
    {
        m_fields.startLump(Linedefs);
        for (const GameMap::Linedef& line : m_map.linedefs)
        {
            MapLinedef record{};
            record.v1 = m_fields.index(line.v1);
            record.v2 = m_fields.index(line.v2);
            // Flags, special and tag keep their low 16 bits, and a cut here is not reported.
            record.flags = FieldConverter::lowHalf(line.flags);
            record.special = FieldConverter::lowHalf(line.special);
            record.tag = FieldConverter::lowHalf(line.tag);
            record.sidenum[0] = m_fields.index(line.frontSide);
            record.sidenum[1] = m_fields.index(line.backSide);
            Put(m_buffer, m_position, record);
        }
    }

    void sidedefs()
    {
        m_fields.startLump(Sidedefs);
        for (const GameMap::Sidedef& side : m_map.sidedefs)
        {
            MapSidedef record{};
            record.textureOffset = m_fields.coordinate(side.xOffset);
            record.rowOffset = m_fields.coordinate(side.yOffset);
            // A negative texture number becomes "-", meaning no wall texture.
            SetTextureName(record.topTexture, m_map.TextureName(side.topTexture), NoWallTexture);
            SetTextureName(record.bottomTexture, m_map.TextureName(side.bottomTexture), NoWallTexture);
            SetTextureName(record.midTexture, m_map.TextureName(side.midTexture), NoWallTexture);
            record.sector = m_fields.index(side.sector);
            Put(m_buffer, m_position, record);
        }
    }

    void vertexes()
    {
        m_fields.startLump(Vertexes);
        for (const GameMap::Vertex& vertex : m_map.vertexes)
            Put(m_buffer, m_position, MapVertex{m_fields.coordinate(vertex.x), m_fields.coordinate(vertex.y)});
    }

    // The legacy order (v1, v2, angle, offset, linedef, side) becomes the classic
    // order (v1, v2, angle, linedef, side, offset).
    void segs()
    {
        m_fields.startLump(Segs);
        for (const GameMap::Seg& seg : m_map.segs)
        {
            MapSeg record{};
            record.v1 = m_fields.index(seg.v1);
            record.v2 = m_fields.index(seg.v2);
            // Only the top 16 bits of the 32-bit angle word are kept.
            record.angle = FieldConverter::highHalf(seg.angle);
            record.linedef = m_fields.index(seg.linedef);
            record.side = FieldConverter::lowHalf(seg.side);
            record.offset = m_fields.coordinate(seg.offset);
            Put(m_buffer, m_position, record);
        }
    }

    void subsectors()
    {
        m_fields.startLump(Ssectors);
        for (const GameMap::Subsector& subsector : m_map.subsectors)
            Put(m_buffer, m_position,
                MapSubsector{m_fields.index(subsector.numSegs), m_fields.index(subsector.firstSeg)});
    }

    void nodes()
    {
        m_fields.startLump(Nodes);
        for (const GameMap::Node& node : m_map.nodes)
        {
            MapNode record{};
            record.x = m_fields.coordinate(node.x);
            record.y = m_fields.coordinate(node.y);
            record.dx = m_fields.coordinate(node.dx);
            record.dy = m_fields.coordinate(node.dy);
            for (int child = 0; child < 2; ++child)
            {
                for (int side = 0; side < 4; ++side)
                    record.bbox[child][side] = m_fields.coordinate(node.bbox[child][side]);
                record.children[child] = m_fields.index(node.children[child]);
            }
            Put(m_buffer, m_position, record);
        }
    }

    void sectors()
    {
        m_fields.startLump(Sectors);
        for (const GameMap::Sector& sector : m_map.sectors)
        {
            MapSector record{};
            record.floorHeight = m_fields.coordinate(sector.floorHeight);
            record.ceilingHeight = m_fields.coordinate(sector.ceilingHeight);
            // A negative flat number falls back to "F_SKY1".
            SetTextureName(record.floorTexture, m_map.TextureName(sector.floorTexture), NoFlatTexture);
            SetTextureName(record.ceilingTexture, m_map.TextureName(sector.ceilingTexture), NoFlatTexture);
            record.lightLevel = static_cast<int16_t>(FieldConverter::lowHalf(sector.lightLevel));
            record.special = static_cast<int16_t>(FieldConverter::lowHalf(sector.special));
            record.tag = static_cast<int16_t>(FieldConverter::lowHalf(sector.tag));
            Put(m_buffer, m_position, record);
        }
    }

    void reject()
    {
        // An empty reject writes nothing; its directory entry then has size 0.
        if (m_map.rejectLength == 0)
            return;
        std::memcpy(m_buffer + m_position, m_map.reject.get(), m_map.rejectLength);
        m_position += m_map.rejectLength;
    }

    // Header, one offset per block list held, then the lists. Offsets count 16-bit
    // words from the start of the lump.
    void blockmap()
    {
        m_fields.startLump(Blockmap);
        const uint64_t lumpStart = m_position;
        const uint64_t listCount = m_map.blockLists.size();
        // Without lists there are no offsets to write: a header claiming blocks would
        // describe offsets that are not there, so it says 0 x 0 and keeps its origin.
        const bool listsHeld = listCount != 0;
        // Nonzero grid sizes with no lists are reported here, because the header will claim 0 x 0.
        if (!listsHeld && (m_map.blockmapColumns != 0 || m_map.blockmapRows != 0))
            std::printf(
                "GameMap::WriteToWADFile: %s BLOCKMAP: no block lists held, written with 0 columns and 0 rows\n",
                m_map.MarkerName().c_str());
        Put(m_buffer, m_position,
            MapBlockmap{m_fields.coordinate(m_map.blockmapOriginX), m_fields.coordinate(m_map.blockmapOriginY),
                        m_fields.count(listsHeld ? m_map.blockmapColumns : 0),
                        m_fields.count(listsHeld ? m_map.blockmapRows : 0)});
        uint64_t offsetPosition = m_position;
        // The first list starts after the header words and one offset word per list. For example,
        // with a 4-word header and 3 lists holding 2, 0 and 1 lines, the offsets are 7, 10 and 11.
        uint64_t listOffset = sizeof(MapBlockmap) / 2 + listCount;
        // The data position jumps over the offset table. The offsets are then filled in alongside
        // the lists through offsetPosition.
        m_position = lumpStart + 2 * listOffset;
        for (const std::vector<uint32_t>& list : m_map.blockLists)
        {
            PutU16(m_buffer, offsetPosition, m_fields.count(listOffset));
            offsetPosition += 2;
            // The + 1 counts the BlockListEnd word written after the list.
            listOffset += list.size() + 1;
            for (uint32_t line : list)
            {
                PutU16(m_buffer, m_position, m_fields.index(line));
                m_position += 2;
            }
            PutU16(m_buffer, m_position, BlockListEnd);
            m_position += 2;
        }
    }

    uint64_t position() const { return m_position; }
    const FieldConverter& fields() const { return m_fields; }

private:
    const GameMap& m_map;
    uint8_t* m_buffer;
    uint64_t m_position = DataStart;
    FieldConverter m_fields;
};
}

bool GameMap::WriteToWADFile() const
{
    // All sizes are computed before anything is written, so that the directory, which comes first
    // in the file, can hold the final offsets.
    uint64_t lumpSizes[MapLumpCount];
    lumpSizes[Things] = things.size() * uint64_t(sizeof(MapThing));
    lumpSizes[Linedefs] = linedefs.size() * uint64_t(sizeof(MapLinedef));
    lumpSizes[Sidedefs] = sidedefs.size() * uint64_t(sizeof(MapSidedef));
    lumpSizes[Vertexes] = vertexes.size() * uint64_t(sizeof(MapVertex));
    lumpSizes[Segs] = segs.size() * uint64_t(sizeof(MapSeg));
    lumpSizes[Ssectors] = subsectors.size() * uint64_t(sizeof(MapSubsector));
    lumpSizes[Nodes] = nodes.size() * uint64_t(sizeof(MapNode));
    lumpSizes[Sectors] = sectors.size() * uint64_t(sizeof(MapSector));
    lumpSizes[Reject] = rejectLength;
    lumpSizes[Blockmap] = BlockmapSize(*this);

    uint64_t total = DataStart;
    for (uint64_t size : lumpSizes)
        total += size;
    // The directory holds 32-bit offsets and sizes: a larger file cannot be described.
    uint8_t* buffer = total <= INT32_MAX ? static_cast<uint8_t*>(std::calloc(1, size_t(total))) : nullptr;
    if (buffer == nullptr)
    {
        std::printf("GameMap::WriteToWADFile: failed allocation of %zu bytes\n", size_t(total));
        return false;
    }

    const qstring marker = MarkerName();
    uint64_t position = 0;
    // The directory sits right after the header and holds DirectoryEntries (11) entries.
    Put(buffer, position, WADHeader{{'P', 'W', 'A', 'D'}, int32_t(DirectoryEntries), int32_t(sizeof(WADHeader))});
    WADLumpEntry entry{};
    // The marker entry keeps offset and size 0; only its name is set.
    SetLumpName(entry.name, marker.c_str());
    Put(buffer, position, entry);
    uint64_t lumpOffset = DataStart;
    for (int lump = 0; lump < MapLumpCount; ++lump)
    {
        // Offsets build up from DataStart in MapLump order. For example, THINGS starts at 188 and
        // LINEDEFS at 188 plus the size of THINGS.
        entry = WADLumpEntry{int32_t(lumpOffset), int32_t(lumpSizes[lump]), {}};
        SetLumpName(entry.name, MapLumpNames[lump]);
        Put(buffer, position, entry);
        lumpOffset += lumpSizes[lump];
    }

    BinaryMapBuilder builder(*this, buffer);
    // This order must match MapLump, because the directory offsets computed above assume it.
    builder.things();
    builder.linedefs();
    builder.sidedefs();
    builder.vertexes();
    builder.segs();
    builder.subsectors();
    builder.nodes();
    builder.sectors();
    builder.reject();
    builder.blockmap();
    builder.fields().reportCuts(marker.c_str());

    const qstring directory = OutputDirectory();
    makeDirectory(directory.c_str());
    // The output goes to <OutputDirectory>/<marker>_binary.wad.
    const qstring path = qstring::joinPath(directory, marker) + "_binary.wad";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        std::printf("GameMap::WriteToWADFile: Could not open '%s' for output\n", path.c_str());
        std::free(buffer);
        return false;
    }
    // Success needs every byte written. The buffer is freed before FinishWrite, which receives the
    // result.
    const bool written = std::fwrite(buffer, 1, size_t(total), file) == total;
    std::free(buffer);
    return FinishWrite(file, path.c_str(), written);
}
