// Runs the real node builder, zdbsp, on a UDMF WAD and checks that it accepted the map.
#pragma once

#include <filesystem>

#include <gtest/gtest.h>

#include "WadBuilder.h"

namespace maptest
{
// zdbsp must exit with 0, report no script error and no incomplete map, and write a WAD
// that holds the map's TEXTMAP and the ZNODES it built.
testing::AssertionResult NodeBuilderAccepts(const std::filesystem::path& udmfWad);

// True when `wad` is whole (its directory and every lump inside the file) and holds a
// TEXTMAP and the ZNODES built for it: what the node builder leaves once it is done.
// A WAD it is still writing fails this, its directory or a lump not yet all there.
bool HoldsBuiltNodes(const Bytes& wad);
}
