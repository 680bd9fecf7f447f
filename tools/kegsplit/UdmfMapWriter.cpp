// GameMap::WriteToWADFileAsUDMF: the map as a UDMF text map in the "Duskvale"
// namespace, the TEXTMAP lump of a three-lump PWAD, then the node builder on it.
//
// Every number is written without the C locale's help: the decimal separator of the
// fixed-point fields is always '.', whatever locale the process runs in.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "GameMap.h"
#include "NodeBuilder.h"
#include "Platform.h"
#include "WadFile.h"

namespace
{
// A PWAD header plus three directory entries; the TEXTMAP text starts right after them, at byte
// 60, and the static_assert pins that offset.
constexpr size_t WadPrefixSize = sizeof(WADHeader) + 3 * sizeof(WADLumpEntry);
static_assert(WadPrefixSize == 60);

// Written instead of a number when a sector's floor or ceiling texture resolves to a negative
// name.
constexpr const char* NoFloorTexture = "-";
constexpr const char* NoCeilingTexture = "F_SKY1";
// One unit of a 16.16 fixed-point word: 0x00010000 times this is 1.0.
constexpr double FixedUnit = 1.0 / 65536.0;

struct FlagLine
{
    uint32_t mask;
    const char* line;
};

constexpr FlagLine LinedefFlagLines[] = {
    {0x1, "  blocking = true;\n"},      {0x2, "  blockmonsters = true;\n"}, {0x4, "  twosided = true;\n"},
    {0x8, "  dontpegtop = true;\n"},    {0x10, "  dontpegbottom = true;\n"}, {0x20, "  secret = true;\n"},
    {0x40, "  blocksound = true;\n"},   {0x80, "  dontdraw = true;\n"},      {0x100, "  mapped = true;\n"},
};

// A mask counts only when all of its bits are set. Paired rows give one map flag two UDMF keys:
// ThingSkills12 writes both skill1 and skill2.
constexpr FlagLine ThingFlagLines[] = {
    {GameMap::ThingSkills12, "  skill1 = true;\n"}, {GameMap::ThingSkills12, "  skill2 = true;\n"},
    {GameMap::ThingSkill3, "  skill3 = true;\n"},   {GameMap::ThingSkills45, "  skill4 = true;\n"},
    {GameMap::ThingSkills45, "  skill5 = true;\n"}, {GameMap::ThingAmbush, "  ambush = true;\n"},
    {GameMap::ThingNotSingle, "  dm = true;\n"},    {GameMap::ThingNotSingle, "  coop = true;\n"},
};

class UdmfText
{
public:
    // The text grows piece by piece to hundreds of KB, and a qstring grows to exactly
    // the size an append needs: room is made in doublings instead, so that appending
    // does not copy the whole text again at every piece.
    UdmfText& text(const char* text)
    {
        // needed counts the terminating null as well, so there is always room for it.
        const uint32_t needed = m_text.length() + uint32_t(std::strlen(text)) + 1;
        if (needed > m_text.size())
            m_text.grow(std::max(needed - m_text.size(), m_text.size()));
        m_text.append(text);
        return *this;
    }

    // Integers: printf's %d and %u do not depend on the locale.
    UdmfText& number(const char* format, uint32_t value)
    {
        char digits[16];
        // 16 bytes hold any 32-bit value printed with %d or %u, including sign and terminator.
        std::snprintf(digits, sizeof digits, format, value);
        return text(digits);
    }
    // The value's bits pass through uint32_t and %d reads them back as signed, so -5 still prints
    // "-5".
    UdmfText& integer(int32_t value) { return number("%d", uint32_t(value)); }
    UdmfText& unsignedInteger(uint32_t value) { return number("%u", value); }

    // A 16.16 word with two decimals, as "%.02f" in the C locale would print it.
    UdmfText& fixed(uint32_t word)
    {
        char digits[32];
        // The word is read as signed: 0x00018000 gives 1.5, written "1.50", and 0xFFFF0000 gives
        // -1, written "-1.00".
        const double value = static_cast<int32_t>(word) * FixedUnit;
        // to_chars may use every byte but the last, which is kept for the terminator written
        // through result.ptr.
        const std::to_chars_result result =
            std::to_chars(digits, digits + sizeof digits - 1, value, std::chars_format::fixed, 2);
        *result.ptr = '\0';
        return text(digits);
    }

    // A texture name: the decimal name number, at most 8 digits.
    UdmfText& textureName(int32_t name)
    {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", name);
        // Cuts the text at WADLumpNameSize characters: a name with more digits keeps only its
        // leading ones, and shorter names are not changed.
        digits[WADLumpNameSize] = '\0';
        return text(digits);
    }

    const qstring& str() const { return m_text; }

private:
    qstring m_text;
};

void AppendVertex(UdmfText& out, const GameMap::Vertex& vertex)
{
    out.text("vertex {\n  x = ").fixed(vertex.x).text(";\n  y = ").fixed(vertex.y).text(";\n}\n");
}

void AppendLinedef(UdmfText& out, const GameMap::Linedef& line)
{
    out.text("linedef {\n  v1 = ").unsignedInteger(line.v1);
    out.text(";\n  v2 = ").unsignedInteger(line.v2);
    out.text(";\n  sidefront = ").integer(int32_t(line.frontSide)).text(";\n");
    // The back side is written only when one exists, so one-sided lines get no sideback key.
    if (line.backSide != GameMap::NoSide)
        out.text("  sideback = ").integer(int32_t(line.backSide)).text(";\n");
    for (const FlagLine& flag : LinedefFlagLines)
        if (line.flags & flag.mask)
            out.text(flag.line);
    // A nonzero tag is written twice, as the line's id and as its arg0.
    if (line.tag != 0)
        out.text("  id = ").unsignedInteger(line.tag).text(";\n  arg0 = ").unsignedInteger(line.tag).text(";\n");
    if (line.special != 0)
        out.text("  special = ").unsignedInteger(line.special).text(";\n");
    out.text("}\n");
}

void AppendSidedefTexture(UdmfText& out, const GameMap& map, const char* field, int32_t localIndex)
{
    // A negative local index means no texture, and the key is left out.
    if (localIndex < 0)
        return;
    // The local index goes through the map's TextureName before printing, so the name written is
    // that result, not the local index.
    out.text(field).text(" = \"").textureName(map.TextureName(localIndex)).text("\";\n");
}

void AppendSidedef(UdmfText& out, const GameMap& map, const GameMap::Sidedef& side)
{
    out.text("sidedef {\n  sector = ").unsignedInteger(side.sector).text(";\n");
    // Zero offsets are left out, so only shifted sides carry offset keys.
    if (side.xOffset != 0)
        out.text("  offsetx = ").integer(FixedToInt(side.xOffset)).text(";\n");
    if (side.yOffset != 0)
        out.text("  offsety = ").integer(FixedToInt(side.yOffset)).text(";\n");
    AppendSidedefTexture(out, map, "  texturetop", side.topTexture);
    AppendSidedefTexture(out, map, "  texturebottom", side.bottomTexture);
    AppendSidedefTexture(out, map, "  texturemiddle", side.midTexture);
    out.text("}\n");
}

void AppendFlatName(UdmfText& out, int32_t name, const char* fallback)
{
    // A negative name takes the fallback string; any other is printed as a number, up to 8 digits.
    if (name < 0)
        out.text(fallback);
    else
        out.textureName(name);
}

void AppendPanning(UdmfText& out, const char* field, uint32_t word)
{
    if (word != 0)
        out.text(field).text(" = ").fixed(word).text(";\n");
}

void AppendSector(UdmfText& out, const GameMap& map, const GameMap::Sector& sector)
{
    out.text("sector {\n  heightfloor = ").integer(FixedToInt(sector.floorHeight));
    out.text(";\n  heightceiling = ").integer(FixedToInt(sector.ceilingHeight));
    out.text(";\n  texturefloor = \"");
    // Floor and ceiling differ only in their fallback: "-" for a missing floor, F_SKY1 for a
    // missing ceiling.
    AppendFlatName(out, map.TextureName(sector.floorTexture), NoFloorTexture);
    out.text("\";\n  textureceiling = \"");
    AppendFlatName(out, map.TextureName(sector.ceilingTexture), NoCeilingTexture);
    out.text("\";\n  lightlevel  = ").unsignedInteger(sector.lightLevel).text(";\n");
    if (sector.special != 0)
        out.text("  special = ").unsignedInteger(sector.special).text(";\n");
    if (sector.tag != 0)
        out.text("  id = ").unsignedInteger(sector.tag).text(";\n");
    // Each panning field is written only when its word is nonzero.
    AppendPanning(out, "  xpanningfloor", sector.floorXPanning);
    AppendPanning(out, "  ypanningfloor", sector.floorYPanning);
    AppendPanning(out, "  xpanningceiling", sector.ceilingXPanning);
    AppendPanning(out, "  ypanningceiling", sector.ceilingYPanning);
    out.text("}\n");
}

void AppendThing(UdmfText& out, const GameMap::Thing& thing)
{
    out.text("thing {\n  x = ").fixed(thing.x).text(";\n  y = ").fixed(thing.y);
    out.text(";\n  angle = ").unsignedInteger(AngleToDegrees(thing.angle));
    out.text(";\n  type = ").unsignedInteger(thing.type()).text(";\n");
    for (const FlagLine& flag : ThingFlagLines)
        if ((thing.typeAndFlags & flag.mask) == flag.mask)
            out.text(flag.line);
    // single is written when the not-single bit is clear, while dm and coop need it set, so each
    // thing gets either single or both multiplayer keys.
    if ((thing.typeAndFlags & GameMap::ThingNotSingle) == 0)
        out.text("  single = true;\n");
    if (thing.parameter != GameMap::NoParameter)
        out.text("  arg0 = ").integer(thing.parameter).text(";\n");
    out.text("}\n");
}

qstring BuildUdmfText(const GameMap& map)
{
    UdmfText out;
    out.text("namespace = \"Duskvale\";\n\n");
    // The sections go in a fixed order, each in stored order, so the positions written in v1, v2,
    // sidefront, sideback and sector still point at the right records.
    for (const GameMap::Vertex& vertex : map.vertexes)
        AppendVertex(out, vertex);
    for (const GameMap::Linedef& line : map.linedefs)
        AppendLinedef(out, line);
    for (const GameMap::Sidedef& side : map.sidedefs)
        AppendSidedef(out, map, side);
    for (const GameMap::Sector& sector : map.sectors)
        AppendSector(out, map, sector);
    for (const GameMap::Thing& thing : map.things)
        AppendThing(out, thing);
    return out.str();
}

template <typename Record>
void Put(uint8_t* buffer, size_t& position, const Record& record)
{
    // Copies the record's bytes as they lie in memory, so the written layout and byte order are
    // the host's.
    std::memcpy(buffer + position, &record, sizeof record);
    position += sizeof record;
}

WADLumpEntry Entry(int32_t offset, int32_t size, const char* name)
{
    WADLumpEntry entry{offset, size, {}};
    SetLumpName(entry.name, name);
    return entry;
}
}

bool GameMap::WriteToWADFileAsUDMF() const
{
    const qstring text = BuildUdmfText(*this);
    const size_t total = WadPrefixSize + size_t(text.length());
    // calloc zeroes the buffer, so every byte the writes below do not set is 0.
    uint8_t* buffer = static_cast<uint8_t*>(std::calloc(1, total));
    if (buffer == nullptr)
    {
        std::printf("GameMap::WriteToWADFileAsUDMF: failed allocation of %zu bytes\n", total);
        return false;
    }

    const qstring marker = MarkerName();
    size_t position = 0;
    // Three lumps, with the directory at sizeof(WADHeader), right after the header. The marker and
    // ENDMAP lumps are empty with offset 0, and only TEXTMAP points at data, at byte 60.
    Put(buffer, position, WADHeader{{'P', 'W', 'A', 'D'}, 3, int32_t(sizeof(WADHeader))});
    Put(buffer, position, Entry(0, 0, marker.c_str()));
    Put(buffer, position, Entry(int32_t(WadPrefixSize), int32_t(text.length()), "TEXTMAP"));
    Put(buffer, position, Entry(0, 0, "ENDMAP"));
    // The text is copied without its null, matching the TEXTMAP size of text.length().
    std::memcpy(buffer + position, text.c_str(), text.length());

    const qstring directory = OutputDirectory();
    makeDirectory(directory.c_str());
    const qstring path = qstring::joinPath(directory, marker + "_udmf") + ".wad";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        std::printf("GameMap::WriteToWADFileAsUDMF: Could not open '%s' for output\n", path.c_str());
        std::free(buffer);
        return false;
    }
    const bool written = std::fwrite(buffer, 1, total, file) == total;
    // The buffer is freed on both paths: after the write here, and before returning when the open
    // fails.
    std::free(buffer);
    if (!FinishWrite(file, path.c_str(), written))
        return false;

    // The node builder is given the UDMF WAD, <marker>_udmf.wad, and <marker>.wad beside it; true
    // here means the UDMF WAD was written and the builder was started.
    const qstring nodesPath = qstring::joinPath(directory, marker) + ".wad";
    StartNodeBuilder(path.c_str(), nodesPath.c_str());
    return true;
}
