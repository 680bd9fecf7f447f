// The classic binary map lumps of a Doom-format map WAD. Every field is a 16-bit
// little-endian integer unless it is an 8-byte texture name; coordinates, heights
// and offsets are signed, index fields hold the low 16 bits of the legacy value.
#pragma once

#include <cstdint>

#include "WadFile.h"

struct MapThing  // THINGS
{
    int16_t x, y;
    int16_t angle;  // degrees
    int16_t type;
    int16_t flags;
};
static_assert(sizeof(MapThing) == 10);

// Classic thing flags.
constexpr int16_t MTF_EASY = 1;      // skills 1 and 2
constexpr int16_t MTF_NORMAL = 2;    // skill 3
constexpr int16_t MTF_HARD = 4;      // skills 4 and 5
constexpr int16_t MTF_AMBUSH = 8;
constexpr int16_t MTF_NOTSINGLE = 16;

struct MapLinedef  // LINEDEFS
{
    uint16_t v1, v2;
    uint16_t flags;
    uint16_t special;
    uint16_t tag;
    uint16_t sidenum[2];  // front, back; 0xFFFF for none
};
static_assert(sizeof(MapLinedef) == 14);

struct MapSidedef  // SIDEDEFS
{
    int16_t textureOffset;
    int16_t rowOffset;
    char topTexture[WADLumpNameSize];
    char bottomTexture[WADLumpNameSize];
    char midTexture[WADLumpNameSize];
    uint16_t sector;
};
static_assert(sizeof(MapSidedef) == 30);

struct MapVertex  // VERTEXES
{
    int16_t x, y;
};
static_assert(sizeof(MapVertex) == 4);

struct MapSeg  // SEGS
{
    uint16_t v1, v2;
    uint16_t angle;  // 16-bit fraction of a turn
    uint16_t linedef;
    uint16_t side;
    int16_t offset;
};
static_assert(sizeof(MapSeg) == 12);

struct MapSubsector  // SSECTORS
{
    uint16_t numSegs;
    uint16_t firstSeg;
};
static_assert(sizeof(MapSubsector) == 4);

struct MapNode  // NODES
{
    int16_t x, y, dx, dy;  // partition line
    int16_t bbox[2][4];    // per child: top, bottom, left, right
    uint16_t children[2];
};
static_assert(sizeof(MapNode) == 28);

struct MapSector  // SECTORS
{
    int16_t floorHeight;
    int16_t ceilingHeight;
    char floorTexture[WADLumpNameSize];
    char ceilingTexture[WADLumpNameSize];
    int16_t lightLevel;
    int16_t special;
    int16_t tag;
};
static_assert(sizeof(MapSector) == 26);

// BLOCKMAP header; behind it one 16-bit offset per block (counted in 16-bit words from
// the start of the lump), then the block lists, each ended by BlockListEnd.
struct MapBlockmap
{
    int16_t originX, originY;
    uint16_t columns, rows;
};
static_assert(sizeof(MapBlockmap) == 8);

constexpr uint16_t BlockListEnd = 0xFFFF;
