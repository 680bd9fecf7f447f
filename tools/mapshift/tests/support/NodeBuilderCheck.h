// Runs the real node builder, zdbsp, on a UDMF WAD and checks that it accepted the map.
#pragma once

#include <filesystem>

#include <gtest/gtest.h>

namespace maptest
{
// zdbsp must exit with 0, report no script error and no incomplete map, and write a WAD
// that holds the map's TEXTMAP and the ZNODES it built.
testing::AssertionResult NodeBuilderAccepts(const std::filesystem::path& udmfWad);
}
