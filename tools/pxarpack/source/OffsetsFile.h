#pragma once
// The sprite offsets that may lie beside an image: "<image>.json", a JSON object with the
// integer members "offset_x" and "offset_y".

#include <cstdint>

#include "reduda/text/kstring.h"

struct PxarOffsets
{
    int16_t sOffsetX = 0;
    int16_t sOffsetY = 0;
};

// Reads pszJsonPath. A missing, unreadable, empty or non-JSON file, and a null root, give
// 0,0 without a message. A document of the wrong shape (a root that is no object, a member
// that is no 32-bit integer, nesting too deep) gives 0,0 and a warning naming the image.
// Each value keeps its low 16 bits.
PxarOffsets ReadOffsets(const char* pszJsonPath, const zelStr& name);
