// The three PNG profiles every image of kegsplit is written in. This pair is the only
// place that talks to libpng.
//
// All profiles write 8 bits per sample, no interlacing, rows from top to bottom, with
// libpng's default filtering and compression:
//   plain palette  colour type 3, 256-entry PLTE, no tRNS; one palette index a pixel
//   keyed palette  colour type 3, 256-entry PLTE, 256-entry tRNS with one index at
//                  alpha 0 and every other at 255; one palette index a pixel
//   RGBA           colour type 6; four bytes a pixel: red, green, blue, alpha
//
// The image class checks its own object first (and prints its own message); these
// functions open the file, write the image and report every later failure with the
// caller's messages. A write that fails after the file was opened removes the file, so
// no partial image stays under its final name.
#pragma once

#include <cstdint>

namespace PngWriter
{
// The messages of one image class's writer. Each is a printf format whose only
// argument is the path shown to the user.
struct Messages
{
    const char* couldNotOpen;     // the file could not be opened for writing
    const char* noWriteStruct;    // png_create_write_struct failed
    const char* noInfoStruct;     // png_create_info_struct failed
    const char* libpngError;      // libpng reported an error while writing
    const char* couldNotFinish;   // the file could not be flushed and closed
};

// Where the image goes: `path` is the file written, `shownPath` the path the messages
// name (a font names its base path without ".png").
struct Target
{
    const char* path;
    const char* shownPath;
    const Messages& messages;
};

// `indices` holds width x height palette indices, row-major; `palette` 256 colours of
// red, green, blue (768 bytes), copied unchanged into the PLTE chunk.
bool WritePlainPalette(const Target& target, uint32_t width, uint32_t height,
                       const uint8_t* indices, const uint8_t* palette);

// As WritePlainPalette, with a tRNS chunk that makes `transparentIndex` the one fully
// transparent entry.
bool WriteKeyedPalette(const Target& target, uint32_t width, uint32_t height,
                       const uint8_t* indices, const uint8_t* palette, uint8_t transparentIndex);

// `rgba` holds width x height pixels of four bytes (red, green, blue, alpha), row-major.
bool WriteRgba(const Target& target, uint32_t width, uint32_t height, const uint8_t* rgba);
}
