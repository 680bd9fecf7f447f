// Converting one legacy map: its lumps into a GameMap, then the binary and the UDMF
// map WADs (the latter also starts the node builder).
#pragma once

#include <array>
#include <cstdint>

class KegArchive;

constexpr uint32_t MapCount = 19;
constexpr uint32_t FirstMapKegnum = 191;
constexpr uint32_t MapResourceSpan = 11;  // the map's own kegnum and its ten lumps

// The first kegnum of every map, in map order; a map's number is its position + 1.
constexpr std::array<uint32_t, MapCount> MapResourceList = [] {
    std::array<uint32_t, MapCount> list{};
    for (uint32_t k = 0; k < MapCount; ++k)
        list[k] = FirstMapKegnum + MapResourceSpan * k;
    return list;
}();

// Converts the map whose first resource is `kegnum`. True when every step succeeded;
// every step runs whatever the earlier ones returned.
bool DumpMap(KegArchive& archive, uint32_t kegnum);
