#include "UdmfWriter.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "BoundedString.h"
#include "FileSystem.h"
#include "MapTables.h"
#include "ScriptReader.h"
#include "TextureScales.h"

static_assert(std::endian::native == std::endian::little,
              "the WAD header and directory are written as little-endian structs");

namespace
{
constexpr long kTextStart = static_cast<long>(sizeof(WADHeader));
constexpr int kDefaultLightLevel = 160;

// Linedef flag bits 0 to 8, in bit order; the higher bits are not written.
const std::string_view kLinedefFlagNames[] = {
    "blocking", "blockmonsters", "twosided", "dontpegtop", "dontpegbottom",
    "secret",   "blocksound",    "dontdraw", "mapped",
};

// The texture string written for a name field: the output path of its PNG when the name
// is in TextureNameTable, otherwise the name cut to 8 characters.
bool MapTextureName(const char* field, char (&out)[kOutputNameCapacity])
{
    char name[kTextureNameLength + 1];
    CutTextureName(field, name);
    const auto entry = TextureNameTable.find(name);
    if (entry == TextureNameTable.end())
        return SafeStrCpy(out, sizeof(out), name);
    return BuildTexturePath(out, sizeof(out), entry->second.c_str(), TexturePathPurpose::OutputNames);
}

// Writes a texture field unless the name stands for no texture.
bool WriteTextureField(TextBuffer& out, std::string_view name, const char* field)
{
    char mapped[kOutputNameCapacity];
    if (!HasTexture(field))
        return true;
    if (!MapTextureName(field, mapped))
        return false;
    WriteStringField(out, name, mapped);
    return true;
}

void PutInt(TextBuffer& out, int value)
{
    constexpr size_t kMostDigits = 11;  // "-2147483648"
    char* digits = out.Room(kMostDigits);
    const std::to_chars_result result = std::to_chars(digits, digits + kMostDigits, value);
    out.Commit(static_cast<size_t>(result.ptr - digits));
}

void BeginField(TextBuffer& out, std::string_view name)
{
    out.Append(name);
    out.Append(" = ");
}

void WriteDirectoryEntry(WADLumpEntry& entry, int32_t filePos, int32_t size, const char* name)
{
    entry.filePos = filePos;
    entry.size = size;
    std::memset(entry.name, 0, sizeof(entry.name));
    std::memcpy(entry.name, name, std::min(std::strlen(name), sizeof(entry.name)));
}

// Puts together the namespace line and the five block groups. False when a texture path
// does not fit.
bool WriteTextMap(TextBuffer& out)
{
    out.Append("namespace = \"dvre\";\n");
    WriteThingBlocks(out);
    WriteVertexBlocks(out);
    WriteLinedefBlocks(out);
    const bool sidesFit = WriteSidedefBlocks(out);
    const bool sectorsFit = WriteSectorBlocks(out);
    return sidesFit && sectorsFit;
}

// Writes the WAD around the TEXTMAP text, in one piece: written line by line through
// the stream, its many small writes cost more than the rest of a conversion.
bool WriteWAD(FILE* file, std::string_view text)
{
    if (text.size() > static_cast<size_t>(INT32_MAX - kTextStart))
        return false;
    if (std::fseek(file, kTextStart, SEEK_SET) != 0 || std::fwrite(text.data(), 1, text.size(), file) != text.size())
        return false;
    const long directoryOffset = kTextStart + static_cast<long>(text.size());

    WADLumpEntry directory[3];
    WriteDirectoryEntry(directory[0], 0, 0, "MAP01");
    WriteDirectoryEntry(directory[1], static_cast<int32_t>(kTextStart),
                        static_cast<int32_t>(directoryOffset - kTextStart), "TEXTMAP");
    WriteDirectoryEntry(directory[2], 0, 0, "ENDMAP");
    if (std::fwrite(directory, sizeof(directory), 1, file) != 1)
        return false;

    WADHeader header;
    std::memcpy(header.identification, "PWAD", 4);
    header.numLumps = 3;
    header.directoryOffset = static_cast<int32_t>(directoryOffset);
    if (std::fseek(file, 0, SEEK_SET) != 0)
        return false;
    if (std::fwrite(&header, sizeof(header), 1, file) != 1)
        return false;
    // A buffered tail that cannot reach the disk is a failed write too, also where the
    // close would not say so.
    return std::fflush(file) == 0 && std::ferror(file) == 0;
}
}

bool NearlyEqual(double value, double def)
{
    if (std::isnan(value) || std::isnan(def))
        return false;
    const double largest = std::max({1.0, std::fabs(value), std::fabs(def)});
    return std::fabs(value - def) <= 0.0001 * largest;
}

void BeginBlock(TextBuffer& out, std::string_view name, int index)
{
    out.Append(name);
    out.Append(" // ");
    PutInt(out, index);
    out.Append("\n{\n");
}

void EndBlock(TextBuffer& out)
{
    out.Append("}\n\n");
}

void WriteIntField(TextBuffer& out, std::string_view name, int value)
{
    BeginField(out, name);
    PutInt(out, value);
    out.Append(";\n");
}

void WriteIntField(TextBuffer& out, std::string_view name, int value, int def)
{
    if (value != def)
        WriteIntField(out, name, value);
}

void PutFixed6(TextBuffer& out, double value)
{
    // A value that is a whole number of millionths well inside 2^53 is written from its
    // integer digits. The product below is then within 2^-14 of that whole number, so
    // rounding the exact value to six decimals gives the same digits. Most scales and
    // every offset take this path; all other values, and zero with its sign, go to
    // to_chars, which rounds the exact value.
    constexpr double kMillion = 1e6;
    constexpr double kWholeLimit = 0x1p40;
    const double millionths = value * kMillion;
    if (millionths != 0 && std::fabs(millionths) < kWholeLimit && millionths == std::trunc(millionths))
    {
        int64_t whole = static_cast<int64_t>(millionths);
        constexpr size_t kMostCharacters = 20;  // '-', 7 whole digits, '.', 6 decimals, with room to spare
        char* const text = out.Room(kMostCharacters);
        char* end = text;
        if (whole < 0)
        {
            *end++ = '-';
            whole = -whole;
        }
        end = std::to_chars(end, text + kMostCharacters, whole / 1000000).ptr;
        // The six decimals with their zeros in front: the digits of 1000000 + fraction,
        // whose leading '1' becomes the '.'.
        char* const point = end;
        end = std::to_chars(point, text + kMostCharacters, 1000000 + whole % 1000000).ptr;
        *point = '.';
        out.Commit(static_cast<size_t>(end - text));
        return;
    }
    // Six decimals, with a '.' whatever the locale says; the longest, of the largest
    // double, has 309 whole digits.
    constexpr size_t kMostCharacters = 512;
    char* const text = out.Room(kMostCharacters);
    const std::to_chars_result result = std::to_chars(text, text + kMostCharacters, value, std::chars_format::fixed, 6);
    out.Commit(static_cast<size_t>(result.ptr - text));
}

void WriteFloatField(TextBuffer& out, std::string_view name, double value, double def)
{
    if (NearlyEqual(value, def))
        return;
    BeginField(out, name);
    PutFixed6(out, value);
    out.Append(";\n");
}

void WriteBoolField(TextBuffer& out, std::string_view name, bool value)
{
    if (value)
    {
        out.Append(name);
        out.Append(" = true;\n");
    }
}

void WriteStringField(TextBuffer& out, std::string_view name, const char* text)
{
    BeginField(out, name);
    out.Append('"');
    // The text goes in runs, with a backslash before every '"' and '\\'.
    for (const char* run = text;;)
    {
        const size_t length = std::strcspn(run, "\"\\");
        out.Append(std::string_view(run, length));
        if (run[length] == '\0')
            break;
        out.Append('\\');
        out.Append(run[length]);
        run += length + 1;
    }
    out.Append("\";\n");
}

void WriteThingBlocks(TextBuffer& out)
{
    for (size_t i = 0; i < Things.size(); ++i)
    {
        const MapThing& thing = Things[i];
        BeginBlock(out, "thing", static_cast<int>(i));
        WriteIntField(out, "x", thing.x);
        WriteIntField(out, "y", thing.y);
        WriteIntField(out, "angle", thing.angle / 45);
        WriteIntField(out, "type", thing.type);
        EndBlock(out);
    }
}

void WriteVertexBlocks(TextBuffer& out)
{
    for (size_t i = 0; i < Vertexes.size(); ++i)
    {
        BeginBlock(out, "vertex", static_cast<int>(i));
        WriteIntField(out, "x", Vertexes[i].x);
        WriteIntField(out, "y", Vertexes[i].y);
        EndBlock(out);
    }
}

void WriteLinedefBlocks(TextBuffer& out)
{
    for (size_t i = 0; i < Linedefs.size(); ++i)
    {
        const MapLinedef& line = Linedefs[i];
        ComputeLineScales(line);
        BeginBlock(out, "linedef", static_cast<int>(i));
        WriteIntField(out, "v1", line.firstVertex);
        WriteIntField(out, "v2", line.secondVertex);
        WriteIntField(out, "sidefront", line.frontSide, -1);
        WriteIntField(out, "sideback", line.backSide, -1);
        WriteIntField(out, "special", line.special, 0);
        WriteIntField(out, "id", line.tag, -1);
        for (unsigned bit = 0; bit < std::size(kLinedefFlagNames); ++bit)
            WriteBoolField(out, kLinedefFlagNames[bit], (static_cast<uint16_t>(line.flags) >> bit) & 1u);
        EndBlock(out);
    }
}

bool WriteSidedefBlocks(TextBuffer& out)
{
    bool fits = true;
    for (size_t i = 0; i < Sidedefs.size(); ++i)
    {
        const MapSidedef& side = Sidedefs[i];
        BeginBlock(out, "sidedef", static_cast<int>(i));
        WriteIntField(out, "sector", side.sector);
        WriteFloatField(out, "offsetx_top", side.xOffset, 0.0);
        WriteFloatField(out, "offsetx_mid", side.xOffset, 0.0);
        WriteFloatField(out, "offsetx_bottom", side.xOffset, 0.0);
        WriteFloatField(out, "offsety_top", side.yOffset, 0.0);
        WriteFloatField(out, "offsety_mid", side.yOffset, 0.0);
        WriteFloatField(out, "offsety_bottom", side.yOffset, 0.0);
        WriteFloatField(out, "scalex_top", side.scalex_top, 1.0);
        WriteFloatField(out, "scalex_mid", side.scalex_mid, 1.0);
        WriteFloatField(out, "scalex_bottom", side.scalex_bottom, 1.0);
        WriteFloatField(out, "scaley_top", side.scaley_top, 1.0);
        WriteFloatField(out, "scaley_mid", side.scaley_mid, 1.0);
        WriteFloatField(out, "scaley_bottom", side.scaley_bottom, 1.0);
        fits = WriteTextureField(out, "texturetop", side.topTexture) && fits;
        fits = WriteTextureField(out, "texturebottom", side.bottomTexture) && fits;
        fits = WriteTextureField(out, "texturemiddle", side.midTexture) && fits;
        EndBlock(out);
    }
    return fits;
}

bool WriteSectorBlocks(TextBuffer& out)
{
    bool fits = true;
    for (size_t i = 0; i < Sectors.size(); ++i)
    {
        const MapSector& sector = Sectors[i];
        BeginBlock(out, "sector", static_cast<int>(i));
        WriteIntField(out, "heightfloor", sector.floorHeight, 0);
        WriteIntField(out, "heightceiling", sector.ceilingHeight, 0);
        fits = WriteTextureField(out, "texturefloor", sector.floorTexture) && fits;
        fits = WriteTextureField(out, "textureceiling", sector.ceilingTexture) && fits;
        WriteIntField(out, "lightlevel", sector.lightLevel, kDefaultLightLevel);
        WriteIntField(out, "special", sector.special, 0);
        WriteIntField(out, "tag", sector.tag, 0);
        EndBlock(out);
    }
    return fits;
}

UdmfWriteResult WriteUDMFWAD(const char* path)
{
    // The TEXTMAP is put together in memory first; the buffer is kept from map to map,
    // so that its memory is not faulted in anew.
    static TextBuffer buffer;
    buffer.Clear();
    if (!WriteTextMap(buffer))
        return UdmfWriteResult::kTexturePathTooLong;

    FILE* file = OpenFile(path, "wb");
    if (!file)
        return UdmfWriteResult::kWriteFailed;
    const bool written = WriteWAD(file, buffer.View());
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        return UdmfWriteResult::kWritten;
    RemoveFile(path);
    return UdmfWriteResult::kWriteFailed;
}
