// A small hand-built map with a script and high-resolution PNGs: two rooms of different
// heights joined by a two-sided line, walls whose textures are equal to, half and double
// their world size, and texture names that are missing from the script or stand for none.
#pragma once

#include <filesystem>
#include <string>

#include "WadBuilder.h"

namespace maptest
{
MapLayout SmallMap();

// The script for the small map (line-feed line ends, comments, skipped sections).
std::string SmallMapScript();

// Writes <directory>/<baseName>.wad and .scrpt, and the PNGs under ./hiRes/Hi/ of the
// working directory.
void WriteSmallMap(const std::filesystem::path& directory, const std::string& baseName);
}
