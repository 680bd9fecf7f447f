#pragma once
// One image's way into the archive: load, bounding box, widening to multiples of 4, crop,
// alpha test, mip maps, block compression, the write of its data, its table entry and its
// offsets.

#include <cstdint>

#include "PxarFormat.h"
#include "reduda/text/kstring.h"

class zelStream;

// What PackImage did with one image.
struct PxarPackResult
{
    PxarEntry entry{};         // the table entry, qwDataOffset included
    uint64_t qwDataSize = 0;   // bytes written to the stream
    bool bWritten = false;     // false: the write of the data failed
};

// Packs scanDirectory\name (name joined with '\'), writing its data at the stream's
// position; qwDataOffset is where that is, counted from the start of the pixel data.
PxarPackResult PackImage(zelStream& stream, const zelStr& scanDirectory, const zelStr& name, uint64_t qwDataOffset);
