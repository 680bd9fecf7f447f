// Writes PNG files of a given size with libspng's encoder, for texture-size fixtures and
// the sample's high-resolution textures.
#pragma once

#include <cstdint>
#include <filesystem>

namespace maptest
{
// An 8-bit RGBA image of the given size with a simple pattern; false when it cannot be
// written. Creates the parent directories.
bool WritePng(const std::filesystem::path& path, uint32_t width, uint32_t height);
}
