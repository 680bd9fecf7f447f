// The parts of kegsplit's memory bound, from the archive and the images it wrote: the
// texture registry (every unique image with its flat copy, kept by design for the
// whole run) and the resource that needs most while it is converted (its bytes and
// its decoded images).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PngFloor.h"

struct MemoryFigures
{
    size_t uniqueImages = 0;
    uint64_t registryBytes = 0;  // rows of every unique image plus the flat copy of the square ones
    std::string largestResource;
    uint64_t largestResourceBytes = 0;
    uint64_t largestImageBytes = 0;  // its decoded images
};

// `images` are the PNGs of the -convert output, with paths relative to the folder
// that holds dumpfmt/. False when the archive cannot be opened.
bool FindMemoryFigures(const std::string& archivePath, const std::vector<FloorImage>& images,
                       MemoryFigures& figures);
