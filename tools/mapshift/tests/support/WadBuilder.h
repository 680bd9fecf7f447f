// Builds binary map WADs for the tests: little-endian records written field by field,
// lumps stored back to back after the header, the directory at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "MapRecords.h"

namespace maptest
{
using Bytes = std::vector<uint8_t>;

class ByteWriter
{
public:
    void Int16(int value);
    void Int32(int64_t value);
    void Name(const std::string& name);  // 8 bytes, NUL-padded, cut at 8
    void Raw(const Bytes& bytes);
    const Bytes& bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
};

struct SideLayout
{
    int xOffset = 0;
    int yOffset = 0;
    std::string top = "-";
    std::string bottom = "-";
    std::string mid = "-";
    int sector = 0;
};

struct SectorLayout
{
    int floor = 0;
    int ceiling = 128;
    std::string floorTexture = "FLOOR";
    std::string ceilingTexture = "CEIL";
    int light = 160;
    int special = 0;
    int tag = 0;
};

Bytes EncodeThings(const std::vector<MapThing>& things);
Bytes EncodeLinedefs(const std::vector<MapLinedef>& linedefs);
Bytes EncodeSidedefs(const std::vector<SideLayout>& sidedefs);
Bytes EncodeVertexes(const std::vector<MapVertex>& vertexes);
Bytes EncodeSectors(const std::vector<SectorLayout>& sectors);

struct Lump
{
    std::string name;  // written as the 8-byte field; may hold NULs or 8 characters
    Bytes data;
};

struct BuiltWad
{
    Bytes bytes;
    size_t directoryOffset = 0;  // where the 16-byte entries start
};

BuiltWad BuildWad(const std::vector<Lump>& lumps, const char* identification = "PWAD");

// A whole map in the five lumps, after a "MAP01" marker.
struct MapLayout
{
    std::vector<MapThing> things;
    std::vector<MapVertex> vertexes;
    std::vector<MapLinedef> linedefs;
    std::vector<SideLayout> sidedefs;
    std::vector<SectorLayout> sectors;
};
BuiltWad BuildMapWad(const MapLayout& map);

// Overwrites a 32-bit little-endian field in place.
void PutInt32(Bytes& bytes, size_t offset, int64_t value);

// The TEXTMAP lump of a UDMF WAD, read through its own directory; empty when missing.
std::string TextMapOf(const Bytes& wad);
}
