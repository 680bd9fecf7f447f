/*
 * Works out each wall side's per-part texture scales from the high-resolution PNG sizes.
 * CacheTextureSize turns a texture name into a size path through TextureNameTable and reads that
 * PNG's header into TextureSizeCache. GetTextureSize later looks up the same path without touching
 * files, so a texture not cached beforehand reads as 0 x 0. ComputeLineScales resolves a linedef's
 * two sidedefs and sectors, then runs ComputeSideScales once per side, swapping the this-side and
 * other-side halves of the context in between. The scales are written into the sidedefs held in
 * Sidedefs.
 */
#include "TextureScales.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include <spng.h>

#include "FileSystem.h"
#include "ScriptReader.h"

void CutTextureName(const char* field, char (&name)[kTextureNameLength + 1])
{
    // strnlen stops at 8, so an unterminated field such as "STARTAN3" is read safely and gives 8
    // characters plus a NUL.
    const size_t length = strnlen(field, kTextureNameLength);
    std::memcpy(name, field, length);
    name[length] = '\0';
}

bool HasTexture(const char* name)
{
    // Only the first byte is checked, so any name beginning with '-' counts as no texture.
    return name[0] != '\0' && name[0] != '-';
}

// The size path of a texture name, when the name stands for a texture in the table.
// `found` says whether there is a path; the result says whether it fit its buffer.
static bool SizePathFor(const char* name, char (&path)[kSizePathCapacity], bool& found)
{
    // Reset first so every early return reports no path.
    found = false;
    if (!HasTexture(name))
        return true;
    // TextHash is transparent, so the C string is looked up without building a std::string.
    const auto entry = TextureNameTable.find(name);
    if (entry == TextureNameTable.end())
        return true;
    found = true;
    // found stays true even when the path is cut, so callers must check both.
    return BuildTexturePath(path, sizeof(path), entry->second.c_str(), TexturePathPurpose::Sizes);
}

static TextureSize ReadPngSize(FILE* file)
{
    TextureSize size{0, 0};
    spng_ctx* context = spng_ctx_new(0);
    if (!context)
        return size;
    spng_ihdr header;
    // On any failure the size stays 0 x 0, and CacheTextureSize stores it.
    if (spng_set_png_file(context, file) == 0 && spng_get_ihdr(context, &header) == 0)
    {
        size.width = static_cast<int32_t>(header.width);
        size.height = static_cast<int32_t>(header.height);
    }
    spng_ctx_free(context);
    return size;
}

bool CacheTextureSize(const char* name)
{
    char path[kSizePathCapacity];
    bool found = false;
    if (!SizePathFor(name, path, found))
        return false;
    // The cache is keyed by path, so names mapping to the same PNG share one entry and the header
    // is read once.
    if (!found || TextureSizeCache.count(path) != 0)
        return true;
    FILE* file = OpenFile(path, "rb");
    if (!file)
        return true;
    const TextureSize size = ReadPngSize(file);
    std::fclose(file);
    TextureSizeCache[path] = size;
    return true;
}

TextureSize GetTextureSize(const char* nameField)
{
    char name[kTextureNameLength + 1];
    CutTextureName(nameField, name);
    char path[kSizePathCapacity];
    bool found = false;
    // A path that does not fit is treated like an unknown texture.
    if (!SizePathFor(name, path, found) || !found)
        return {0, 0};
    const auto cached = TextureSizeCache.find(path);
    if (cached == TextureSizeCache.end())
        return {0, 0};
    return cached->second;
}

double LineLength(const MapVertex& first, const MapVertex& second)
{
    // Working in 64 bits prevents overflow. Vertices at x -32768 and 32767 give dx 65535, whose
    // square, 4,294,836,225, exceeds int32.
    const int64_t dx = static_cast<int64_t>(first.x) - second.x;
    const int64_t dy = static_cast<int64_t>(first.y) - second.y;
    return std::sqrt(static_cast<double>(dx * dx + dy * dy));
}

// Sets a scale from an extent in map units and the texture's pixels along it, when they
// differ. A NaN extent counts as different.
static void SetScale(double& scale, double extent, int32_t pixels)
{
    // For example, a wall length of 128 with a 256-pixel-wide texture gives 1 / (128 / 256) = 2.
    // An equal extent leaves the scale as it was.
    if (static_cast<double>(pixels) != extent)
        scale = 1.0 / (extent / pixels);
}

void ComputeSideScales(const LineSideContext& context)
{
    MapSidedef* side = context.side;
    if (!side)
        return;
    const MapVertex* first = FindVertex(context.linedef->firstVertex);
    const MapVertex* second = FindVertex(context.linedef->secondVertex);
    if (!first || !second)
        return;
    const double length = LineLength(*first, *second);
    // lookUp sets the sidedef and sector together, so a non-null side always comes with a sector.
    const MapSector& sector = *context.sector;
    const MapSector* other = context.otherSector;
    const int32_t height = context.height;

    if (HasTexture(side->topTexture))
    {
        const TextureSize size = GetTextureSize(side->topTexture);
        // Both dimensions must be known, so an unknown or unreadable PNG leaves this part's scales
        // untouched.
        if (size.width != 0 && size.height != 0)
        {
            SetScale(side->scalex_top, length, size.width);
            // A one-sided line has no other sector, so its upper part gets only an x scale.
            if (other)
            {
                // The upper wall runs from the other sector's ceiling up to this one's.
                const int32_t extent = height - (other->ceilingHeight - sector.floorHeight);
                // With floor 0, ceiling 128 and the other ceiling 96, the extent is 128 - 96 = 32,
                // and a 64-pixel-high texture gets 1 / (32 / 64) = 2.
                SetScale(side->scaley_top, extent, size.height);
            }
        }
    }
    if (HasTexture(side->midTexture))
    {
        const TextureSize size = GetTextureSize(side->midTexture);
        if (size.width != 0 && size.height != 0)
        {
            SetScale(side->scalex_mid, length, size.width);
            // The middle part spans this sector's full floor-to-ceiling height.
            SetScale(side->scaley_mid, height, size.height);
        }
    }
    if (HasTexture(side->bottomTexture))
    {
        const TextureSize size = GetTextureSize(side->bottomTexture);
        if (size.width != 0 && size.height != 0)
        {
            SetScale(side->scalex_bottom, length, size.width);
            if (other)
            {
                // The lower wall runs from this sector's floor up to the other one's.
                const int32_t extent = height - (sector.ceilingHeight - other->floorHeight);
                // With floor 0, ceiling 128 and the other floor 16, the extent is 128 - (128 - 16)
                // = 16.
                SetScale(side->scaley_bottom, extent, size.height);
            }
        }
    }
}

void ComputeLineScales(const MapLinedef& linedef)
{
    struct Side
    {
        MapSidedef* sidedef = nullptr;
        const MapSector* sector = nullptr;
        int32_t height = -1;
    };
    auto lookUp = [](int index) {
        Side side;
        MapSidedef* sidedef = FindSidedef(index);
        // The sector is looked up only through an existing sidedef. A side missing either one
        // keeps null pointers and height -1.
        const MapSector* sector = sidedef ? FindSector(sidedef->sector) : nullptr;
        if (sidedef && sector)
        {
            side.sidedef = sidedef;
            side.sector = sector;
            side.height = sector->ceilingHeight - sector->floorHeight;
        }
        return side;
    };
    const Side front = lookUp(linedef.frontSide);
    const Side back = lookUp(linedef.backSide);

    // Built with the front side as this side and the back as the other.
    LineSideContext context{&linedef,      front.sidedef, back.sidedef, front.sector,
                            back.sector,   front.height,  back.height};
    ComputeSideScales(context);
    // Swapping all three pairs makes the back side this side. When it is missing, the side is null
    // and the second call returns at once.
    std::swap(context.side, context.otherSide);
    std::swap(context.sector, context.otherSector);
    std::swap(context.height, context.otherHeight);
    ComputeSideScales(context);
}
