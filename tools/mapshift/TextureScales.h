// Texture scales for every wall side: the ratio of a high-resolution texture's pixel
// size to the world size of the wall part it covers, so the new texture covers the part
// exactly as the legacy one did. Pixel sizes come from the PNG headers under ./hiRes/.
#pragma once

#include <cstdint>

#include "MapTables.h"

constexpr size_t kTextureNameLength = 8;

// Copies a texture name (a field of 8 bytes or a shorter terminated text), cut to 8
// characters, into a terminated buffer.
void CutTextureName(const char* field, char (&name)[kTextureNameLength + 1]);

// True when a texture name stands for a texture (not empty, not beginning with '-').
bool HasTexture(const char* name);

// Caches the pixel size of the texture's PNG. Does nothing for "no texture", a name
// missing from TextureNameTable or a path already cached; a PNG that cannot be opened is
// not cached (a later call tries again); an unreadable header caches 0 x 0. False only
// when the size path does not fit its buffer.
bool CacheTextureSize(const char* name);

// The cached size of a texture name field (at most 8 characters are used), or 0 x 0.
// Never reads files.
TextureSize GetTextureSize(const char* nameField);

// Length of the line between two vertices; the squared length is formed in 64 bits.
double LineLength(const MapVertex& first, const MapVertex& second);

struct LineSideContext
{
    const MapLinedef* linedef;
    MapSidedef* side;
    MapSidedef* otherSide;  // null for a one-sided line
    const MapSector* sector;
    const MapSector* otherSector;
    int32_t height;       // ceiling - floor of this side's sector, -1 without a side
    int32_t otherHeight;  // the same for the other side
};

// Sets the scales of both sides of one linedef. A side whose sidedef or sector index lies
// outside its table counts as missing; a line whose vertex is missing gets no scales.
void ComputeLineScales(const MapLinedef& linedef);

// Sets the scales of this side of the context.
void ComputeSideScales(const LineSideContext& context);
