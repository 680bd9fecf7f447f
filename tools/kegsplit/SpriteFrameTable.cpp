/*
 * Finds a sprite's frame count by scanning every row and keeping the largest match.
 */
#include "SpriteFrameTable.h"

#include <algorithm>

uint32_t SpriteFrameCount(std::span<const SpriteFrameInfo> table, uint32_t kegnum)
{
    uint32_t count = 0;
    for (const SpriteFrameInfo& row : table)
        if (row.kegnum == kegnum)
            count = std::max(count, row.frameCount);
    return count;
}
