/*
 * Reads a PWAD's header and lump directory and checks each against the file's size. For each of
 * the five map lumps it knows by name, it seeks to the lump and decodes its fixed-size
 * little-endian records into the matching global table. ReadMapWAD opens the file for ReadLumps,
 * which parses the directory and dispatches through the ReadLump overloads to ReadRecords.
 * ReadRecords sizes the table from the lump size and fills each record through the Decode overload
 * for its type. A table whose lump is absent or rejected keeps whatever it held before the call.
 */
#include "MapWadReader.h"

#include <cstdint>
#include <cstring>

#include "FileSystem.h"
#include "MapTables.h"

namespace
{
constexpr size_t kHeaderSize = sizeof(WADHeader);
constexpr size_t kLumpEntrySize = sizeof(WADLumpEntry);

// Little-endian field reader over one record's bytes.
class ByteReader
{
public:
    // Starts at offset 0 and advances by each field's width. It does no bounds checking, so the
    // buffer must hold every field the caller reads.
    explicit ByteReader(const uint8_t* bytes) : m_bytes(bytes) {}

    int16_t Int16()
    {
        // Assembled byte by byte, so the result is little-endian on any host: bytes 0x34 0x12 give
        // 0x1234. Passing through uint16_t turns bytes 0xFF 0xFF into -1.
        const uint16_t value = static_cast<uint16_t>(m_bytes[m_pos] | (m_bytes[m_pos + 1] << 8));
        m_pos += 2;
        return static_cast<int16_t>(value);
    }

    int32_t Int32()
    {
        // Each byte is widened to uint32_t before shifting, so the top byte's shift by 24 cannot
        // overflow a signed int.
        const uint32_t value = static_cast<uint32_t>(m_bytes[m_pos]) |
                               (static_cast<uint32_t>(m_bytes[m_pos + 1]) << 8) |
                               (static_cast<uint32_t>(m_bytes[m_pos + 2]) << 16) |
                               (static_cast<uint32_t>(m_bytes[m_pos + 3]) << 24);
        m_pos += 4;
        return static_cast<int32_t>(value);
    }

    void Name(char (&name)[kLumpNameLength])
    {
        // Raw bytes, with no terminator added: a name that fills the field has no NUL.
        std::memcpy(name, m_bytes + m_pos, kLumpNameLength);
        m_pos += kLumpNameLength;
    }

private:
    const uint8_t* m_bytes;
    size_t m_pos = 0;
};

void Decode(ByteReader& in, MapThing& thing)
{
    // Every call advances the reader, so the order of these assignments is the order of the fields
    // in the record.
    thing.x = in.Int16();
    thing.y = in.Int16();
    thing.angle = in.Int16();
    thing.type = in.Int16();
    thing.flags = in.Int16();
}

void Decode(ByteReader& in, MapLinedef& line)
{
    line.firstVertex = in.Int16();
    line.secondVertex = in.Int16();
    line.flags = in.Int16();
    line.special = in.Int16();
    line.tag = in.Int16();
    line.frontSide = in.Int16();
    line.backSide = in.Int16();
}

// Only the 30 file bytes are replaced; the scales behind them stay as they are.
void Decode(ByteReader& in, MapSidedef& side)
{
    side.xOffset = in.Int16();
    side.yOffset = in.Int16();
    in.Name(side.topTexture);
    in.Name(side.bottomTexture);
    in.Name(side.midTexture);
    side.sector = in.Int16();
}

void Decode(ByteReader& in, MapVertex& vertex)
{
    vertex.x = in.Int16();
    vertex.y = in.Int16();
}

void Decode(ByteReader& in, MapSector& sector)
{
    sector.floorHeight = in.Int16();
    sector.ceilingHeight = in.Int16();
    in.Name(sector.floorTexture);
    in.Name(sector.ceilingTexture);
    sector.lightLevel = in.Int16();
    sector.special = in.Int16();
    sector.tag = in.Int16();
}

template <typename Record, size_t RecordSize>
void ReadRecords(const WADLumpEntry& entry, std::vector<Record>& table, FILE* file)
{
    // The table is left as it was on a rejected size. With a record size of 10, for example, a
    // 25-byte lump is ignored and a 30-byte lump gives 3 records.
    if (entry.size < 0 || static_cast<size_t>(entry.size) % RecordSize != 0)
        return;
    const size_t count = static_cast<size_t>(entry.size) / RecordSize;
    // Existing elements keep any fields Decode does not write.
    table.resize(count);
    // Decode must read no more than RecordSize bytes, since ByteReader does not check.
    uint8_t bytes[RecordSize];
    for (Record& record : table)
    {
        if (std::fread(bytes, 1, RecordSize, file) != RecordSize)
        {
            // A short read leaves an empty table rather than a partly filled one.
            table.clear();
            return;
        }
        ByteReader in(bytes);
        Decode(in, record);
    }
}

// The file's size, or -1 when it cannot be found.
long FileSize(FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long size = std::ftell(file);
    // Rewinds because ReadLumps reads the header next from the current position.
    if (std::fseek(file, 0, SEEK_SET) != 0)
        return -1;
    return size;
}

bool LumpInsideFile(const WADLumpEntry& entry, long fileSize)
{
    if (entry.filePos < 0 || entry.size < 0)
        return false;
    // The sum is formed in 64 bits: filePos 2,000,000,000 plus size 500,000,000 would overflow
    // int32 but here just compares larger than the file.
    return static_cast<int64_t>(entry.filePos) + entry.size <= fileSize;
}

bool ReadLumps(FILE* file)
{
    const long fileSize = FileSize(file);
    // Also rejects the -1 that FileSize returns on failure.
    if (fileSize < static_cast<long>(kHeaderSize))
        return false;

    uint8_t headerBytes[kHeaderSize];
    if (std::fread(headerBytes, 1, kHeaderSize, file) != kHeaderSize)
        return false;
    if (std::memcmp(headerBytes, "PWAD", 4) != 0)
        return false;
    // Skips the 4-byte identification to reach the lump count and directory offset.
    ByteReader header(headerBytes + 4);
    const int32_t numLumps = header.Int32();
    const int32_t directoryOffset = header.Int32();

    // Check the directory against the file before allocating anything for it.
    if (numLumps < 0 || directoryOffset < 0 || directoryOffset > fileSize)
        return false;
    // The product is formed in 64 bits so a huge count cannot wrap. The difference on the right is
    // not negative after the check above.
    if (static_cast<int64_t>(numLumps) * static_cast<int64_t>(kLumpEntrySize) > fileSize - directoryOffset)
        return false;
    if (std::fseek(file, directoryOffset, SEEK_SET) != 0)
        return false;

    const size_t directorySize = static_cast<size_t>(numLumps) * kLumpEntrySize;
    std::vector<uint8_t> directory(directorySize);
    if (std::fread(directory.data(), 1, directorySize, file) != directorySize)
        return false;

    for (size_t i = 0; i < static_cast<size_t>(numLumps); ++i)
    {
        ByteReader in(directory.data() + i * kLumpEntrySize);
        WADLumpEntry entry;
        entry.filePos = in.Int32();
        entry.size = in.Int32();
        in.Name(entry.name);

        const LumpKind kind = LumpKindFromName(entry.name);
        // A second lump of the same kind is read into the same table and replaces the first,
        // unless its size is rejected.
        if (kind == LumpKind::Other || !LumpInsideFile(entry, fileSize))
            continue;
        // ReadLump reads from the current position, so the file must sit at the lump's start.
        if (std::fseek(file, entry.filePos, SEEK_SET) != 0)
            continue;
        switch (kind)
        {
        case LumpKind::Things: ReadLump(entry, Things, file); break;
        case LumpKind::Linedefs: ReadLump(entry, Linedefs, file); break;
        case LumpKind::Sidedefs: ReadLump(entry, Sidedefs, file); break;
        case LumpKind::Vertexes: ReadLump(entry, Vertexes, file); break;
        case LumpKind::Sectors: ReadLump(entry, Sectors, file); break;
        case LumpKind::Other: break;
        }
    }
    // True even when the directory held none of the five lumps.
    return true;
}
}

LumpKind LumpKindFromName(const char name[kLumpNameLength])
{
    struct Known
    {
        const char* name;
        LumpKind kind;
    };
    static const Known kKnown[] = {
        {"THINGS", LumpKind::Things},     {"LINEDEFS", LumpKind::Linedefs},
        {"SIDEDEFS", LumpKind::Sidedefs}, {"VERTEXES", LumpKind::Vertexes},
        {"SECTORS", LumpKind::Sectors},
    };
    for (const Known& known : kKnown)
    {
        // strncmp stops at a NUL or after the whole field. So "THINGS" padded with NULs matches,
        // and "LINEDEFS", which fills all 8 bytes, matches without a terminator.
        if (std::strncmp(name, known.name, kLumpNameLength) == 0)
            return known.kind;
    }
    return LumpKind::Other;
}

void ReadLump(const WADLumpEntry& entry, std::vector<MapThing>& things, FILE* file)
{
    // Each overload fixes the record size that ReadRecords checks the lump against.
    ReadRecords<MapThing, kThingRecordSize>(entry, things, file);
}

void ReadLump(const WADLumpEntry& entry, std::vector<MapLinedef>& linedefs, FILE* file)
{
    ReadRecords<MapLinedef, kLinedefRecordSize>(entry, linedefs, file);
}

void ReadLump(const WADLumpEntry& entry, std::vector<MapSidedef>& sidedefs, FILE* file)
{
    ReadRecords<MapSidedef, kSidedefRecordSize>(entry, sidedefs, file);
}

void ReadLump(const WADLumpEntry& entry, std::vector<MapVertex>& vertexes, FILE* file)
{
    ReadRecords<MapVertex, kVertexRecordSize>(entry, vertexes, file);
}

void ReadLump(const WADLumpEntry& entry, std::vector<MapSector>& sectors, FILE* file)
{
    ReadRecords<MapSector, kSectorRecordSize>(entry, sectors, file);
}

bool ReadMapWAD(const char* path)
{
    FILE* file = OpenFile(path, "rb");
    if (!file)
        return false;
    const bool ok = ReadLumps(file);
    // The file is closed whether or not the lumps were read.
    std::fclose(file);
    return ok;
}
