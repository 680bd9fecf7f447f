// The game's content tables: which resource of the archive is what, and the sound
// file names. The rows themselves live as plain data in ResourceTableData.cpp and
// SoundNameTableData.cpp.
#pragma once

#include <cstdint>
#include <span>

enum class ResourceKind : uint8_t
{
    Palette = 0,
    Translation = 1,
    Picture = 2,
    Shapes = 3,
    ShapesMixed = 4,
    Font = 5,
    Sprite = 6,
    Map = 9,
    NoConverter = 10,
};

constexpr int ResourceKindCount = 11;

// A list of integers attached to a row: the per-shape kinds of a mixed shape set.
struct ExtraList
{
    const int* values;
    uint32_t count;
};

// The kind lists of the two mixed shape sets, defined with the shape-set code.
extern const ExtraList ShapeKindListFirst;
extern const ExtraList ShapeKindListSecond;

struct ResourceInfo
{
    const char* name;         // output file-name stem
    ResourceKind kind;
    uint32_t kegnum;          // unique over the table
    uint32_t paletteKegnum;   // 0 for none
    const ExtraList* extraList;  // per-shape kinds of a mixed shape set, or null
};

// What the modes read: a resource table and a sound-name table indexed by kegnum
// (entry 0 empty). Tests hand in small tables of their own.
struct ContentTables
{
    std::span<const ResourceInfo> resources;
    std::span<const char* const> soundNames;

    const ResourceInfo* FindResource(uint32_t kegnum) const;
};

// The tables compiled into the program.
const ContentTables& GameContent();

// The compiled-in rows, defined in the data files.
extern const ResourceInfo ResourceTable[211];
extern const char* const SoundNameTable[200];
