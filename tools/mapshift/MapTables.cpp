/*
 * Defines the process-wide map tables, the routine that empties them between conversions, and
 * index lookups into three of the arrays. Each lookup returns a pointer into its vector, or null
 * for any index outside it, negative ones included.
 */
#include "MapTables.h"

#include <cstring>

TextMap<std::string> TextureNameTable;
std::vector<MapLinedef> Linedefs;
std::vector<MapSector> Sectors;
std::vector<MapSidedef> Sidedefs;
TextMap<TextureSize> TextureSizeCache;
std::vector<MapThing> Things;
std::vector<MapVertex> Vertexes;

char ArtDirectory[kArtDirectoryCapacity];

void ClearMapTables()
{
    TextureSizeCache.clear();
    TextureNameTable.clear();
    // Zeroing the whole buffer leaves an empty string, so the next script's ">ARTHI" appends to
    // nothing rather than to the previous map's directory.
    std::memset(ArtDirectory, 0, sizeof(ArtDirectory));
    Sectors.clear();
    Vertexes.clear();
    Sidedefs.clear();
    Linedefs.clear();
    Things.clear();
}

template <typename T>
static T* FindRecord(std::vector<T>& table, int index)
{
    // The sign is tested before the cast, so a negative index cannot wrap to a huge size_t and
    // pass the size test.
    if (index < 0 || static_cast<size_t>(index) >= table.size())
        return nullptr;
    return &table[static_cast<size_t>(index)];
}

MapSidedef* FindSidedef(int index)
{
    return FindRecord(Sidedefs, index);
}

const MapSector* FindSector(int index)
{
    return FindRecord(Sectors, index);
}

const MapVertex* FindVertex(int index)
{
    return FindRecord(Vertexes, index);
}
