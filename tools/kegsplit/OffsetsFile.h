// The offsets file beside a sprite or shape PNG: a small JSON text with the image's two
// drawing offsets, named after the PNG with ".json" appended. The texture-archive
// builder reads it back.
#pragma once

#include <cstdint>

namespace OffsetsFile
{
enum class Result
{
    Written,
    OpenFailed,    // nothing was created
    WriteFailed,   // the text did not reach the disk; the file was removed
};

// Exactly "{\n  \"offset_x\": X,\n  \"offset_y\": Y\n}", no line end after the brace,
// written in text mode. An existing file of the same name is replaced.
Result Write(const char* path, int16_t x, int16_t y);
}
