// The top of mapshift: one map (with an optional output name) or every map WAD of a
// directory, each converted by ConvertMap from its binary WAD and script into a UDMF WAD.
#pragma once

#include <cstddef>

constexpr size_t kArgumentPathCapacity = 260;
constexpr size_t kMapPathCapacity = 1024;

// Copies the path without the extension of its last component. A name that begins with
// '.' has no extension. False when the result does not fit.
bool StripExtension(const char* path, char* buffer, size_t capacity);

// StripExtension, then the extension appended. False when the result does not fit.
bool ReplaceExtension(const char* path, const char* extension, char* buffer, size_t capacity);

// The text after the name's last '.', or null when the name has fewer than 2 characters,
// no '.' after its first character, or a separator right after that '.'.
const char* GetExtension(const char* name);

// Converts <input>.wad with <input>.scrpt into <output>.wad, or <input>_udmf.wad when no
// output name is given. Prints "Converting ..." once the inputs are read, and one line on
// standard error naming the map and the step when the conversion fails. The map tables
// are empty again afterwards, whatever happened. True when the UDMF WAD was written.
bool ConvertMap(const char* input, const char* output);

// Converts every WAD of the directory, in name order, that has a script of its own;
// other WADs are skipped without a message. True when every conversion succeeded.
bool ConvertDirectory(const char* directory);

// The program: "mapshift <map> [output]" or "mapshift <directory>". Returns the exit code:
// 1 for a wrong argument count or a failed conversion, 0 otherwise.
int MapShiftMain(int argc, char** argv);
