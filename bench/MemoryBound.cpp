/*
 * Computes kegsplit's memory figures. The registry sums the pixel bytes of the images under the
 * unique textures and flats folders, counting only the textures as images. Each resource row of
 * the game table is loaded from the archive and weighed as its byte size plus the decoded images
 * written for it, and the heaviest row is kept.
 */
#include "MemoryBound.h"

#include <cstdio>

#include "KegArchive.h"
#include "Platform.h"
#include "ResourceTable.h"

namespace
{
constexpr uint32_t ResourceType = 1;

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The images written for one row: a map's folder, or the files whose names begin with
// the row's name.
uint64_t ImageBytesOf(const ResourceInfo& row, int mapNumber, const std::vector<FloorImage>& images)
{
    uint64_t bytes = 0;
    char mapFolder[32];
    // Maps are numbered in table order from 1, so the third map row looks under dumpfmt/MAP03/.
    std::snprintf(mapFolder, sizeof mapFolder, "dumpfmt/MAP%02d/", mapNumber);
    // Other rows take the files named after them. For a row named TITLE, dumpfmt/TITLE.png and
    // dumpfmt/TITLE_1.png belong, but dumpfmt/TITLEPIC.png does not (the next character must be _
    // or .), nor does any file in a folder below.
    const std::string stem = std::string("dumpfmt/") + row.name;
    for (const FloorImage& image : images)
    {
        bool belongs;
        if (row.kind == ResourceKind::Map)
            belongs = StartsWith(image.path, mapFolder);
        else
            belongs = StartsWith(image.path, stem) && image.path.size() > stem.size() &&
                      (image.path[stem.size()] == '_' || image.path[stem.size()] == '.') &&
                      image.path.find('/', stem.size()) == std::string::npos;
        if (belongs)
            bytes += PixelBytes(image);
    }
    return bytes;
}
}

bool FindMemoryFigures(const std::string& archivePath, const std::vector<FloorImage>& images,
                       MemoryFigures& figures)
{
    figures = MemoryFigures{};
    for (const FloorImage& image : images)
    {
        if (StartsWith(image.path, "dumpfmt/unique/textures/"))
        {
            ++figures.uniqueImages;
            figures.registryBytes += PixelBytes(image);
        }
        else if (StartsWith(image.path, "dumpfmt/unique/flats/"))
        {
            figures.registryBytes += PixelBytes(image);
        }
    }

    // The archive opens through kegsplit's platform table, as in kegsplit itself.
    InstallPlatformEntries();
    KegArchive archive;
    if (!archive.Open(archivePath.c_str()))
        return false;
    int mapNumber = 0;
    uint64_t largest = 0;
    for (const ResourceInfo& row : GameContent().resources)
    {
        if (row.kind == ResourceKind::Map)
            ++mapNumber;
        const KegResource resource = archive.Load(row.kegnum, ResourceType);
        if (!resource.loaded())
            continue;
        const uint64_t imageBytes = ImageBytesOf(row, mapNumber, images);
        // The strict comparison keeps the earlier row when two rows weigh the same.
        if (resource.size + imageBytes > largest)
        {
            largest = resource.size + imageBytes;
            figures.largestResource = row.name;
            figures.largestResourceBytes = resource.size;
            figures.largestImageBytes = imageBytes;
        }
    }
    return true;
}
