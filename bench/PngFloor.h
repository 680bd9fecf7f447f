// The floor of kegsplit -convert: the PNG images it wrote, held in memory as it held
// them (palette indices or RGBA pixels with their palette) and encoded again with
// kegsplit's own PngWriter in the same profile, straight from memory into files. The
// images are read back with libspng, a decoder independent of the libpng that wrote
// them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct FloorImage
{
    enum class Profile { PlainPalette, KeyedPalette, Rgba };

    std::string path;  // relative to the output folder
    Profile profile = Profile::PlainPalette;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // indices, or four bytes a pixel for RGBA
    std::array<uint8_t, 768> palette{};
    uint8_t transparentIndex = 0;
};

// Decodes every file of `paths` (relative to `root`). False, with the reason in
// `error`, when one cannot be read or is in none of the three profiles.
bool LoadFloorImages(const std::string& root, const std::vector<std::string>& paths,
                     std::vector<FloorImage>& images, std::string& error);

// Creates the folders that the images go to below `root` (not part of the timed work).
bool MakeFloorFolders(const std::string& root, const std::vector<FloorImage>& images);

// Encodes every image into its file below `root`; the number that failed.
size_t WriteFloorImages(const std::string& root, const std::vector<FloorImage>& images);

// Bytes of pixels the images hold in memory.
uint64_t PixelBytes(const FloorImage& image);
