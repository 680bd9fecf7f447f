// How many frames each sprite resource holds: the count is not stored in the resource.
// The rows are the game's content and live as plain data in SpriteFrameTableData.cpp.
#pragma once

#include <cstdint>
#include <span>

struct SpriteFrameInfo
{
    uint32_t kegnum;
    uint32_t frameCount;
};

extern const SpriteFrameInfo SpriteFrameTable[154];

// The largest frame count among the rows naming `kegnum` (a kegnum may appear more
// than once); 0 when no row names it.
uint32_t SpriteFrameCount(std::span<const SpriteFrameInfo> table, uint32_t kegnum);
