#include "UdmfWriter.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "BoundedString.h"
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
const char* const kLinedefFlagNames[] = {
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
bool WriteTextureField(FILE* file, const char* name, const char* field)
{
    char mapped[kOutputNameCapacity];
    if (!HasTexture(field))
        return true;
    if (!MapTextureName(field, mapped))
        return false;
    WriteStringField(file, name, mapped);
    return true;
}

void WriteDirectoryEntry(WADLumpEntry& entry, int32_t filePos, int32_t size, const char* name)
{
    entry.filePos = filePos;
    entry.size = size;
    std::memset(entry.name, 0, sizeof(entry.name));
    std::memcpy(entry.name, name, std::min(std::strlen(name), sizeof(entry.name)));
}

// Writes the namespace line and the five block groups. False when a texture path does
// not fit; write errors are left for the caller to find on the stream.
bool WriteTextMap(FILE* file)
{
    std::fputs("namespace = \"dvre\";\n", file);
    WriteThingBlocks(file);
    WriteVertexBlocks(file);
    WriteLinedefBlocks(file);
    const bool sidesFit = WriteSidedefBlocks(file);
    const bool sectorsFit = WriteSectorBlocks(file);
    return sidesFit && sectorsFit;
}

bool WriteWAD(FILE* file)
{
    if (std::fseek(file, kTextStart, SEEK_SET) != 0)
        return false;
    if (!WriteTextMap(file))
        return false;
    const long directoryOffset = std::ftell(file);
    if (directoryOffset < kTextStart || directoryOffset > INT32_MAX)
        return false;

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
    return std::ferror(file) == 0;
}
}

bool NearlyEqual(double value, double def)
{
    if (std::isnan(value) || std::isnan(def))
        return false;
    const double largest = std::max({1.0, std::fabs(value), std::fabs(def)});
    return std::fabs(value - def) <= 0.0001 * largest;
}

void BeginBlock(FILE* file, const char* name, int index)
{
    std::fprintf(file, "%s // %d\n{\n", name, index);
}

void EndBlock(FILE* file)
{
    std::fputs("}\n\n", file);
}

void WriteIntField(FILE* file, const char* name, int value)
{
    std::fprintf(file, "%s = %d;\n", name, value);
}

void WriteIntField(FILE* file, const char* name, int value, int def)
{
    if (value != def)
        WriteIntField(file, name, value);
}

void WriteFloatField(FILE* file, const char* name, double value, double def)
{
    if (NearlyEqual(value, def))
        return;
    // Six decimals, with a '.' whatever the locale says.
    char text[512];
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof(text) - 1, value, std::chars_format::fixed, 6);
    *result.ptr = '\0';
    std::fprintf(file, "%s = %s;\n", name, text);
}

void WriteBoolField(FILE* file, const char* name, bool value)
{
    if (value)
        std::fprintf(file, "%s = true;\n", name);
}

void WriteStringField(FILE* file, const char* name, const char* text)
{
    std::fprintf(file, "%s = \"", name);
    for (const char* p = text; *p; ++p)
    {
        if (*p == '"' || *p == '\\')
            std::fputc('\\', file);
        std::fputc(*p, file);
    }
    std::fputs("\";\n", file);
}

void WriteThingBlocks(FILE* file)
{
    for (size_t i = 0; i < Things.size(); ++i)
    {
        const MapThing& thing = Things[i];
        BeginBlock(file, "thing", static_cast<int>(i));
        WriteIntField(file, "x", thing.x);
        WriteIntField(file, "y", thing.y);
        WriteIntField(file, "angle", thing.angle / 45);
        WriteIntField(file, "type", thing.type);
        EndBlock(file);
    }
}

void WriteVertexBlocks(FILE* file)
{
    for (size_t i = 0; i < Vertexes.size(); ++i)
    {
        BeginBlock(file, "vertex", static_cast<int>(i));
        WriteIntField(file, "x", Vertexes[i].x);
        WriteIntField(file, "y", Vertexes[i].y);
        EndBlock(file);
    }
}

void WriteLinedefBlocks(FILE* file)
{
    for (size_t i = 0; i < Linedefs.size(); ++i)
    {
        const MapLinedef& line = Linedefs[i];
        ComputeLineScales(line);
        BeginBlock(file, "linedef", static_cast<int>(i));
        WriteIntField(file, "v1", line.firstVertex);
        WriteIntField(file, "v2", line.secondVertex);
        WriteIntField(file, "sidefront", line.frontSide, -1);
        WriteIntField(file, "sideback", line.backSide, -1);
        WriteIntField(file, "special", line.special, 0);
        WriteIntField(file, "id", line.tag, -1);
        for (unsigned bit = 0; bit < std::size(kLinedefFlagNames); ++bit)
            WriteBoolField(file, kLinedefFlagNames[bit], (static_cast<uint16_t>(line.flags) >> bit) & 1u);
        EndBlock(file);
    }
}

bool WriteSidedefBlocks(FILE* file)
{
    bool fits = true;
    for (size_t i = 0; i < Sidedefs.size(); ++i)
    {
        const MapSidedef& side = Sidedefs[i];
        BeginBlock(file, "sidedef", static_cast<int>(i));
        WriteIntField(file, "sector", side.sector);
        WriteFloatField(file, "offsetx_top", side.xOffset, 0.0);
        WriteFloatField(file, "offsetx_mid", side.xOffset, 0.0);
        WriteFloatField(file, "offsetx_bottom", side.xOffset, 0.0);
        WriteFloatField(file, "offsety_top", side.yOffset, 0.0);
        WriteFloatField(file, "offsety_mid", side.yOffset, 0.0);
        WriteFloatField(file, "offsety_bottom", side.yOffset, 0.0);
        WriteFloatField(file, "scalex_top", side.scalex_top, 1.0);
        WriteFloatField(file, "scalex_mid", side.scalex_mid, 1.0);
        WriteFloatField(file, "scalex_bottom", side.scalex_bottom, 1.0);
        WriteFloatField(file, "scaley_top", side.scaley_top, 1.0);
        WriteFloatField(file, "scaley_mid", side.scaley_mid, 1.0);
        WriteFloatField(file, "scaley_bottom", side.scaley_bottom, 1.0);
        fits = WriteTextureField(file, "texturetop", side.topTexture) && fits;
        fits = WriteTextureField(file, "texturebottom", side.bottomTexture) && fits;
        fits = WriteTextureField(file, "texturemiddle", side.midTexture) && fits;
        EndBlock(file);
    }
    return fits;
}

bool WriteSectorBlocks(FILE* file)
{
    bool fits = true;
    for (size_t i = 0; i < Sectors.size(); ++i)
    {
        const MapSector& sector = Sectors[i];
        BeginBlock(file, "sector", static_cast<int>(i));
        WriteIntField(file, "heightfloor", sector.floorHeight, 0);
        WriteIntField(file, "heightceiling", sector.ceilingHeight, 0);
        fits = WriteTextureField(file, "texturefloor", sector.floorTexture) && fits;
        fits = WriteTextureField(file, "textureceiling", sector.ceilingTexture) && fits;
        WriteIntField(file, "lightlevel", sector.lightLevel, kDefaultLightLevel);
        WriteIntField(file, "special", sector.special, 0);
        WriteIntField(file, "tag", sector.tag, 0);
        EndBlock(file);
    }
    return fits;
}

bool WriteUDMFWAD(const char* path)
{
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    const bool written = WriteWAD(file);
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        return true;
    std::remove(path);
    return false;
}
