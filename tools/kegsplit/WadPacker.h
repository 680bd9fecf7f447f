// Packs every file of one directory into a PWAD, one lump per file, between a pair of
// namespace markers. Lumps are named after their files: the name without its last
// extension, upper-cased, cut to 8 characters.
#pragma once

#include <cstddef>
#include <cstdint>

enum class WadMarkers
{
    Textures = 1,  // TX_START .. TX_END
    Flats = 2,     // FF_START .. F_END
};

// The name field: 9 bytes, first filled with the character '0'; the copied name is
// followed by a NUL, and only the first 8 bytes reach the file.
constexpr size_t LumpNameFieldSize = 9;

// Copies at most 8 characters of `source` into `field` and writes a NUL behind them.
// Returns the length of `source`.
size_t CopyLumpName(char (&field)[LumpNameFieldSize], const char* source);

// Writes the WAD `outputPath` from the files of `directory`, in the order the directory
// listing gives them. Hidden files, sub-directories and empty files are left out, as
// are files that cannot be read. True when the whole WAD was written; prints nothing.
bool WadPacker(const char* directory, const char* outputPath, WadMarkers markers);
