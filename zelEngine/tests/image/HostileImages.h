#pragma once
// Small image files that once made a reader take a gigabyte or more: TIM pictures whose
// row tables or stacked size cost nothing in the file, and PNG headers with no image data
// to fill the size they claim. Loaded in-process and through pxarpack, each must stay
// within the bounds below.

#include <cstdint>
#include <string>
#include <vector>

#include "image/PngBuilder.h"
#include "image/TimBuilder.h"

namespace imagekit
{
struct HostileImage
{
    const char* m_pszWhat;
    const char* m_pszExtension;
    std::string m_bytes;

    // The name it is loaded under: a PNG's name, as pxarpack takes images, and its own
    // extension, which chooses the reader.
    std::string FileName() const { return std::string("x.png.") + m_pszExtension; }
};

// The most memory a load may take for a file of this size: 64 MiB and 64 bytes a byte.
inline uint64_t HostileMemoryBound(uint64_t qwFileSize)
{
    return (uint64_t{64} << 20) + 64 * qwFileSize;
}
// The most processor time a load may take. The loads take milliseconds; the bound only
// has to stay clear of the seconds the hostile shapes once took.
constexpr double kHostileCpuSeconds = 1.0;

inline std::vector<HostileImage> HostileImages()
{
    using timkit::Picture;
    using timkit::TimPicture;
    const auto repeated = [](const TimPicture& p, size_t count) { return std::vector<TimPicture>(count, p); };

    // Pictures of no pixels but 65,535 rows, 20 bytes each.
    const TimPicture tall = Picture(2, 0, 65535);
    // CLUTs of no colours in 65,535 rows, 32 bytes a picture.
    TimPicture clutRows = Picture(1 | 0x08, 0, 0);
    clutRows.m_wClutWidth = 0;
    clutRows.m_wClutHeight = 65535;
    // Pictures of no area beside a 2 x 2 one, which once gave 32768 x 8002 pixels.
    TimPicture wideClut = Picture(0 | 0x08, 8192, 0);
    wideClut.m_wClutWidth = 16;
    wideClut.m_wClutHeight = 1;
    wideClut.m_clut.assign(16, timkit::Colour15(1, 2, 3));
    TimPicture small = Picture(2, 2, 2);
    small.m_words = {timkit::Colour15(31, 0, 0), timkit::Colour15(0, 31, 0), timkit::Colour15(0, 0, 31),
                     timkit::Colour15(31, 31, 31)};

    // An empty zlib stream: image data that gives no byte.
    const std::string emptyStream("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    return {
        {"1,000 TIM pictures of 0 words x 65,535 rows", "tim", timkit::BuildTim(repeated(tall, 1000))},
        {"1,000 TIM CLUTs of 0 colours x 65,535 rows", "tim", timkit::BuildTim(repeated(clutRows, 1000))},
        {"TIM pictures of 32,768 x 0 and 0 x 8,192 pixels", "tim",
         timkit::BuildTim({Picture(2, 32768, 0), Picture(2, 0, 8192)})},
        {"TIM pictures of no area around one of 2 x 2 pixels", "tim",
         timkit::BuildTim({wideClut, small, Picture(3, 0, 8000)})},
        {"PNG header of 16,384 x 16,384 1-bit grey, no image data", "png",
         pngkit::BuildPng({16384, 16384, 1, 0, 0})},
        {"PNG header of 16,384 x 16,384 RGBA, an empty image data stream", "png",
         pngkit::BuildPng({16384, 16384, 8, 6, 0}, emptyStream)},
    };
}
}  // namespace imagekit
