#include "OffsetsFile.h"

#include <cstdio>

#include "Platform.h"

namespace OffsetsFile
{
Result Write(const char* path, int16_t x, int16_t y)
{
    FILE* file = std::fopen(path, "w");
    if (file == nullptr)
        return Result::OpenFailed;

    const bool written = std::fprintf(file, "{\n  \"offset_x\": %hd,\n  \"offset_y\": %hd\n}", x, y) > 0;
    // Half an offsets file would be read as wrong offsets later; leave none.
    return FinishWrite(file, path, written) ? Result::Written : Result::WriteFailed;
}
}
