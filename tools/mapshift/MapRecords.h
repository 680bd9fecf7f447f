// The records of a Doom-format PWAD and of the classic binary map lumps, as mapshift
// holds them in memory. Every multi-byte field on disk is little-endian; the reader
// decodes them through a byte reader and the writer emits the WAD container records
// directly, so these structs also document the on-disk layouts.
#pragma once

#include <cstddef>
#include <cstdint>

// 12 bytes at offset 0 of every WAD.
struct WADHeader
{
    char identification[4];  // "PWAD"
    int32_t numLumps;
    int32_t directoryOffset;
};
static_assert(sizeof(WADHeader) == 12);

// 16 bytes per directory entry. A name shorter than 8 characters is NUL-padded; an
// 8-character name has no terminator.
struct WADLumpEntry
{
    int32_t filePos;
    int32_t size;
    char name[8];
};
static_assert(sizeof(WADLumpEntry) == 16);

constexpr size_t kLumpNameLength = 8;

// THINGS, 10 bytes a record.
struct MapThing
{
    int16_t x;
    int16_t y;
    int16_t angle;  // degrees
    int16_t type;
    int16_t flags;  // read, never written
};
static_assert(sizeof(MapThing) == 10);

// LINEDEFS, 14 bytes a record. A side index of -1 means no side.
struct MapLinedef
{
    int16_t firstVertex;
    int16_t secondVertex;
    int16_t flags;
    int16_t special;
    int16_t tag;
    int16_t frontSide;
    int16_t backSide;
};
static_assert(sizeof(MapLinedef) == 14);

// SIDEDEFS, 30 bytes a record on disk. In memory the record carries the six texture
// scales of its wall parts behind the file fields; a new sidedef has them all at 1.0.
struct MapSidedef
{
    int16_t xOffset = 0;
    int16_t yOffset = 0;
    char topTexture[8] = {};
    char bottomTexture[8] = {};
    char midTexture[8] = {};
    int16_t sector = 0;

    double scalex_top = 1.0;
    double scalex_mid = 1.0;
    double scalex_bottom = 1.0;
    double scaley_top = 1.0;
    double scaley_mid = 1.0;
    double scaley_bottom = 1.0;
};
static_assert(offsetof(MapSidedef, sector) + sizeof(int16_t) == 30, "the file fields come first");

// VERTEXES, 4 bytes a record.
struct MapVertex
{
    int16_t x;
    int16_t y;
};
static_assert(sizeof(MapVertex) == 4);

// SECTORS, 26 bytes a record.
struct MapSector
{
    int16_t floorHeight;
    int16_t ceilingHeight;
    char floorTexture[8];
    char ceilingTexture[8];
    int16_t lightLevel;
    int16_t special;
    int16_t tag;
};
static_assert(sizeof(MapSector) == 26);

constexpr size_t kThingRecordSize = 10;
constexpr size_t kLinedefRecordSize = 14;
constexpr size_t kSidedefRecordSize = 30;
constexpr size_t kVertexRecordSize = 4;
constexpr size_t kSectorRecordSize = 26;
