// The Doom-format PWAD container: a 12-byte header, the lump data back to back, and
// a directory of 16-byte entries. Every multi-byte field is little-endian; the
// records are copied into the file as they lie in memory, so the host must be
// little-endian too (checked below).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "WAD records are written as they lie in memory and must be little-endian");

struct WADHeader
{
    char identification[4];  // "PWAD"
    int32_t numLumps;
    int32_t directoryOffset;
};
static_assert(sizeof(WADHeader) == 12);

constexpr size_t WADLumpNameSize = 8;

struct WADLumpEntry
{
    int32_t filePos;
    int32_t size;
    char name[WADLumpNameSize];  // NUL-padded; an 8-character name has no terminator
};
static_assert(sizeof(WADLumpEntry) == 16);

// Fills an 8-byte name field: at most 8 characters, the rest NUL.
inline void SetLumpName(char (&field)[WADLumpNameSize], const char* name)
{
    std::memset(field, 0, WADLumpNameSize);
    for (size_t i = 0; i < WADLumpNameSize && name[i] != '\0'; ++i)
        field[i] = name[i];
}
