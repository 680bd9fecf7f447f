// The process-wide tables that hold the map being converted. ReadMapWAD and ReadScript
// fill them, the texture steps and the UDMF writer read them, and the map driver empties
// them after every conversion so each map starts from nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "MapRecords.h"

// Pixel size of a high-resolution texture; 0 x 0 means unknown.
struct TextureSize
{
    int32_t width;
    int32_t height;
};

constexpr size_t kArtDirectoryCapacity = 1024;

// Hashing that lets the text tables be searched with a plain C string, without first
// building a std::string from it: every wall side looks its textures up several times.
struct TextHash
{
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

template <typename Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

// Created in this order before main runs (one translation unit, so the order holds).
extern TextMap<std::string> TextureNameTable;  // texture name -> PNG file name
extern std::vector<MapLinedef> Linedefs;
extern std::vector<MapSector> Sectors;
extern std::vector<MapSidedef> Sidedefs;
extern TextMap<TextureSize> TextureSizeCache;  // size path -> pixel size
extern std::vector<MapThing> Things;
extern std::vector<MapVertex> Vertexes;

// The map's high-resolution art directory from the script, e.g. "./Art/Hi/".
extern char ArtDirectory[kArtDirectoryCapacity];

// Empties both maps, the five arrays and ArtDirectory.
void ClearMapTables();

// Index lookups that treat an index outside its table as absent.
MapSidedef* FindSidedef(int index);
const MapSector* FindSector(int index);
const MapVertex* FindVertex(int index);
