/*
 * Serializes map layouts into binary map WADs and reads TEXTMAP back out of a WAD. ByteWriter
 * appends little-endian integers and zero-padded 8-byte names, and each Encode function emits one
 * fixed-size record per element. BuildWad lays out the header, then the lump data, then the
 * directory. BuildMapWad puts a map's lumps behind an empty MAP01 marker.
 */
#include "WadBuilder.h"

#include <cstring>

namespace maptest
{
void ByteWriter::Int16(int value)
{
    // Values are cut to their low 16 bits, so -1 is written as FF FF and 70000 as 70 11.
    const uint16_t v = static_cast<uint16_t>(value);
    m_bytes.push_back(static_cast<uint8_t>(v & 0xFF));
    m_bytes.push_back(static_cast<uint8_t>(v >> 8));
}

void ByteWriter::Int32(int64_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        m_bytes.push_back(static_cast<uint8_t>((v >> shift) & 0xFF));
}

void ByteWriter::Name(const std::string& name)
{
    // Names longer than eight characters are cut off, and shorter ones are padded with zero bytes.
    for (size_t i = 0; i < 8; ++i)
        m_bytes.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
}

void ByteWriter::Raw(const Bytes& bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

// Record sizes follow from the fields written: things take 10 bytes, linedefs 14, sidedefs 30,
// vertexes 4 and sectors 26.
Bytes EncodeThings(const std::vector<MapThing>& things)
{
    ByteWriter out;
    for (const MapThing& t : things)
    {
        out.Int16(t.x);
        out.Int16(t.y);
        out.Int16(t.angle);
        out.Int16(t.type);
        out.Int16(t.flags);
    }
    return out.bytes();
}

Bytes EncodeLinedefs(const std::vector<MapLinedef>& linedefs)
{
    ByteWriter out;
    for (const MapLinedef& l : linedefs)
    {
        out.Int16(l.firstVertex);
        out.Int16(l.secondVertex);
        out.Int16(l.flags);
        out.Int16(l.special);
        out.Int16(l.tag);
        out.Int16(l.frontSide);
        out.Int16(l.backSide);
    }
    return out.bytes();
}

Bytes EncodeSidedefs(const std::vector<SideLayout>& sidedefs)
{
    ByteWriter out;
    for (const SideLayout& s : sidedefs)
    {
        out.Int16(s.xOffset);
        out.Int16(s.yOffset);
        out.Name(s.top);
        out.Name(s.bottom);
        out.Name(s.mid);
        out.Int16(s.sector);
    }
    return out.bytes();
}

Bytes EncodeVertexes(const std::vector<MapVertex>& vertexes)
{
    ByteWriter out;
    for (const MapVertex& v : vertexes)
    {
        out.Int16(v.x);
        out.Int16(v.y);
    }
    return out.bytes();
}

Bytes EncodeSectors(const std::vector<SectorLayout>& sectors)
{
    ByteWriter out;
    for (const SectorLayout& s : sectors)
    {
        out.Int16(s.floor);
        out.Int16(s.ceiling);
        out.Name(s.floorTexture);
        out.Name(s.ceilingTexture);
        out.Int16(s.light);
        out.Int16(s.special);
        out.Int16(s.tag);
    }
    return out.bytes();
}

BuiltWad BuildWad(const std::vector<Lump>& lumps, const char* identification)
{
    // The directory follows all lump data, so its offset is 12 plus the data sizes and is known
    // before any byte is written. For example, lumps of 10 and 20 bytes put the directory at 42.
    size_t offset = 12;
    for (const Lump& lump : lumps)
        offset += lump.data.size();

    ByteWriter out;
    out.Raw(Bytes(identification, identification + 4));
    out.Int32(static_cast<int64_t>(lumps.size()));
    out.Int32(static_cast<int64_t>(offset));
    for (const Lump& lump : lumps)
        out.Raw(lump.data);
    size_t position = 12;
    for (const Lump& lump : lumps)
    {
        // Empty lumps, such as the MAP01 marker, get offset 0 instead of their position.
        out.Int32(lump.data.empty() ? 0 : static_cast<int64_t>(position));
        out.Int32(static_cast<int64_t>(lump.data.size()));
        out.Name(lump.name);
        position += lump.data.size();
    }
    return {out.bytes(), offset};
}

BuiltWad BuildMapWad(const MapLayout& map)
{
    // For the small map the lumps are 30, 98, 240, 24 and 52 bytes. That puts the directory at
    // 456, and the file ends at 552 after six 16-byte entries.
    return BuildWad({
        {"MAP01", {}},
        {"THINGS", EncodeThings(map.things)},
        {"LINEDEFS", EncodeLinedefs(map.linedefs)},
        {"SIDEDEFS", EncodeSidedefs(map.sidedefs)},
        {"VERTEXES", EncodeVertexes(map.vertexes)},
        {"SECTORS", EncodeSectors(map.sectors)},
    });
}

void PutInt32(Bytes& bytes, size_t offset, int64_t value)
{
    // Overwrites four bytes in place, so offset + 4 must lie within the buffer.
    const uint32_t v = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

static uint32_t GetUInt32(const Bytes& bytes, size_t offset)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
    return v;
}

// Returns the first TEXTMAP lump's contents. The result is an empty string when the header is
// short, when a directory entry runs past the file before TEXTMAP is found, when the lump itself
// runs past the file, or when there is no TEXTMAP.
std::string TextMapOf(const Bytes& wad)
{
    if (wad.size() < 12)
        return {};
    const uint32_t count = GetUInt32(wad, 4);
    const uint32_t directory = GetUInt32(wad, 8);
    for (uint32_t i = 0; i < count; ++i)
    {
        const size_t entry = directory + 16u * i;
        if (entry + 16 > wad.size())
            return {};
        if (std::memcmp(&wad[entry + 8], "TEXTMAP\0", 8) != 0)
            continue;
        const uint32_t offset = GetUInt32(wad, entry);
        const uint32_t size = GetUInt32(wad, entry + 4);
        if (static_cast<uint64_t>(offset) + size > wad.size())
            return {};
        return std::string(wad.begin() + offset, wad.begin() + offset + size);
    }
    return {};
}
}
