// A legacy map in memory: the ten map lumps of the archive decoded into 32-bit
// records, ready to be written as a classic binary map WAD and as a UDMF map WAD.
//
// Every field of a lump is a 32-bit word in the content byte order (-little).
// Coordinates, heights, offsets and pannings are signed 16.16 fixed point, angles
// unsigned 32-bit fractions of a turn; words are kept exactly as read and converted
// only by the writers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "qstring.h"

class KegArchive;

class GameMap
{
public:
    static constexpr uint32_t NoSide = 0xFFFFFFFF;          // a linedef without back side
    static constexpr int32_t NoParameter = -1;              // a thing that carries an angle
    static constexpr uint16_t ParameterThingType = 2700;    // carries a parameter instead of an angle
    static constexpr uint16_t MovieThingType = 2800;        // likewise, the parameter names a movie
    static constexpr uint32_t BlockListEnd = 0xFFFFFFFF;

    // Flag bits in the high half of a thing's type-and-flags word.
    static constexpr uint32_t ThingSkills12 = 0x20000000;
    static constexpr uint32_t ThingSkill3 = 0x10000000;
    static constexpr uint32_t ThingSkills45 = 0x08000000;
    static constexpr uint32_t ThingAmbush = 0x40000000;
    static constexpr uint32_t ThingNotSingle = 0x80000000;

    struct Vertex
    {
        uint32_t x, y;
    };

    struct Sector
    {
        uint32_t floorHeight, ceilingHeight;
        uint32_t floorXPanning, floorYPanning, ceilingXPanning, ceilingYPanning;
        int32_t floorTexture, ceilingTexture;  // local texture indexes, negative for none
        uint32_t lightLevel, special, tag;
    };

    struct Sidedef
    {
        uint32_t xOffset, yOffset;
        int32_t topTexture, bottomTexture, midTexture;  // negative for none
        uint32_t sector;
    };

    struct Linedef
    {
        uint32_t v1, v2, flags, special, tag, frontSide, backSide;
    };

    struct Seg
    {
        uint32_t v1, v2, angle, offset, linedef, side;
    };

    struct Subsector
    {
        uint32_t numSegs, firstSeg;
    };

    struct Node
    {
        uint32_t x, y, dx, dy;
        uint32_t bbox[2][4];
        uint32_t children[2];
    };

    // In the lump a thing has four words (x, y, angle or parameter, type-and-flags);
    // in memory the angle and the parameter are kept apart.
    struct Thing
    {
        uint32_t x, y, angle;
        int32_t parameter;
        uint32_t typeAndFlags;  // type in the low 16 bits, flag bits in the high 16

        uint16_t type() const { return uint16_t(typeAndFlags & 0xFFFF); }
    };

    explicit GameMap(uint32_t mapNumber) : mapNumber(mapNumber) {}
    GameMap(const GameMap&) = delete;
    GameMap& operator=(const GameMap&) = delete;

    // The ten lump loaders, each on one resource (kegnum, type 1) of the archive. True
    // when the lump was read and decoded; a failure is reported on standard output and
    // leaves this map's other fields alone.
    bool LoadVertexes(KegArchive& archive, uint32_t kegnum);
    bool LoadSectors(KegArchive& archive, uint32_t kegnum);
    bool LoadSidedefs(KegArchive& archive, uint32_t kegnum);
    bool LoadLinedefs(KegArchive& archive, uint32_t kegnum);
    bool LoadBlockmap(KegArchive& archive, uint32_t kegnum);
    bool LoadSegs(KegArchive& archive, uint32_t kegnum);
    bool LoadSubsectors(KegArchive& archive, uint32_t kegnum);
    bool LoadNodes(KegArchive& archive, uint32_t kegnum);
    bool LoadReject(KegArchive& archive, uint32_t kegnum);
    bool LoadThings(KegArchive& archive, uint32_t kegnum);

    // ./dumpfmt/MAPnn/MAPnn_binary.wad: the classic binary lump layout.
    bool WriteToWADFile() const;
    // ./dumpfmt/MAPnn/MAPnn_udmf.wad: the UDMF text map. After a complete write the
    // node builder is started on it (not waited for); its fate is not in the result.
    bool WriteToWADFileAsUDMF() const;

    // "MAP%02u" of the map number: the marker lump and the output folder name.
    qstring MarkerName() const;
    // ./dumpfmt/MAPnn
    qstring OutputDirectory() const;

    // The name-giving number of a local texture of this map; negative when the
    // surface has no texture.
    int32_t TextureName(int32_t localIndex) const;

    std::vector<Vertex> vertexes;
    std::vector<Sector> sectors;
    std::vector<Sidedef> sidedefs;
    std::vector<Linedef> linedefs;
    std::vector<Seg> segs;
    std::vector<Subsector> subsectors;
    std::vector<Node> nodes;
    std::vector<Thing> things;

    uint32_t blockmapOriginX = 0, blockmapOriginY = 0;  // 16.16
    uint32_t blockmapColumns = 0, blockmapRows = 0;
    std::vector<std::vector<uint32_t>> blockLists;  // one per block, row by row

    std::unique_ptr<uint8_t[]> reject;
    uint32_t rejectLength = 0;

    uint32_t mapNumber;  // 1-based
};

// A 16.16 fixed-point word as an integer, divided by 65536 and truncated toward zero
// (-1.5 gives -1).
inline int32_t FixedToInt(uint32_t word)
{
    return static_cast<int32_t>(word) / 65536;
}

// A 32-bit angle (2^32 is one turn) in whole degrees, 0 to 360.
constexpr uint32_t AngleUnitsPerDegree = 11930464;  // 0xB60B60
inline uint32_t AngleToDegrees(uint32_t angle)
{
    return angle / AngleUnitsPerDegree;
}
