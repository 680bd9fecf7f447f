// Reads the five lumps a conversion needs from a map WAD in the classic binary layout
// into the map tables.
#pragma once

#include <cstdio>
#include <vector>

#include "MapRecords.h"

enum class LumpKind
{
    Other = 0,
    Things = 2,
    Linedefs = 3,
    Sidedefs = 4,
    Vertexes = 5,
    Sectors = 9,
};

// Matches the first 8 bytes of a directory name, up to a NUL, against the lump names.
LumpKind LumpKindFromName(const char name[kLumpNameLength]);

// True when the WAD's directory could be read, whatever lumps it holds. Lumps of a size
// that is not a whole number of records are ignored; a lump that lies outside the file
// is skipped.
bool ReadMapWAD(const char* path);

// Reads one lump, positioned at its start in the open file, into its table. A size that
// is not a multiple of the record size leaves the table as it was; a short read empties it.
void ReadLump(const WADLumpEntry& entry, std::vector<MapThing>& things, FILE* file);
void ReadLump(const WADLumpEntry& entry, std::vector<MapLinedef>& linedefs, FILE* file);
void ReadLump(const WADLumpEntry& entry, std::vector<MapSidedef>& sidedefs, FILE* file);
void ReadLump(const WADLumpEntry& entry, std::vector<MapVertex>& vertexes, FILE* file);
void ReadLump(const WADLumpEntry& entry, std::vector<MapSector>& sectors, FILE* file);
