/*
 * Builds the small map's layout in memory and writes it, its script and its PNGs to disk.
 * WriteSmallMap turns SmallMap into the binary WAD through BuildMapWad and places the PNGs
 * relative to the working directory, which MapTest's ScratchDir has made the scratch directory.
 */
#include "SmallMap.h"

#include <stdexcept>

#include "PngFixture.h"
#include "TestFiles.h"

namespace maptest
{
MapLayout SmallMap()
{
    MapLayout map;
    map.things = {
        {64, 64, 90, 1, 7},
        {160, 64, 180, 3001, 12},
        {32, 96, 359, 2014, 1},
    };
    map.vertexes = {{0, 0}, {128, 0}, {192, 0}, {192, 128}, {128, 128}, {0, 128}};
    // Room A (sector 0) is 128 x 128 and 128 high; room B (sector 1) is 64 x 128 with a
    // floor at 16 and a ceiling at 112. Line 6 joins them.
    map.linedefs = {
        {0, 5, 0x0001, 0, -1, 0, -1},
        {5, 4, 0x0001, 0, -1, 1, -1},
        {4, 3, 0x0001, 0, -1, 2, -1},
        {3, 2, 0x0021, 11, 5, 3, -1},
        {2, 1, 0x0001, 0, -1, 4, -1},
        {1, 0, 0x0001, 0, -1, 5, -1},
        {1, 4, 0x0304, 0, 0, 6, 7},
    };
    // Sidedef 7's upper and lower textures cover the 16-unit steps between the rooms' ceilings
    // (128 and 112) and floors (0 and 16). WALLX appears in the script only on its TRIGGER line
    // and after >END.
    map.sidedefs = {
        {0, 0, "-", "-", "WALL1", 0},
        {0, -8, "-", "-", "WALL2", 0},
        {16, 0, "-", "-", "WALL2", 1},
        {0, 0, "-", "-", "WALLX", 1},
        {0, 0, "-", "-", "WALL1", 1},
        {0, 0, "-", "-", "WALL1", 0},
        {0, 0, "-", "LOWER1", "-", 1},
        {0, 0, "UPPER1", "LOWER1", "-", 0},
    };
    map.sectors = {
        {0, 128, "FLOOR1", "CEIL1", 160, 0, 0},
        {16, 112, "FLOOR1", "F_SKY1", 200, 9, 3},
    };
    return map;
}

std::string SmallMapScript()
{
    return "# Small test map\n"
           ">WAD maps.wad\n"
           ">ARTLO :Art:Lo:\n"
           ">ARTHI :Art:Hi:\n"
           ">ARTARRAY\n"
           "WALL1 stone\n"
           "WALL2 \"brick wide\"\n"
           "UPPER1 trim\n"
           "LOWER1 step\n"
           "FLOOR1 floor\n"
           "WALL1 other      # listed twice: the first file stays\n"
           "LONGNAME9 never  # longer than a map name: never looked up\n"
           ">TRIGGER 1 WALLX 3\n"
           ">ZONE a b\n"
           ">END\n"
           "WALLX late\n";
}

void WriteSmallMap(const std::filesystem::path& directory, const std::string& baseName)
{
    WriteBytes(directory / (baseName + ".wad"), BuildMapWad(SmallMap()).bytes);
    WriteText(directory / (baseName + ".scrpt"), SmallMapScript());
    struct Png
    {
        const char* name;
        uint32_t width;
        uint32_t height;
    };
    const Png pngs[] = {
        {"stone.png", 128, 128},
        {"brick wide.png", 256, 64},
        {"trim.png", 32, 32},
        {"step.png", 64, 16},
    };
    for (const Png& png : pngs)
    {
        if (!WritePng(std::filesystem::path("hiRes") / "Hi" / png.name, png.width, png.height))
            throw std::runtime_error(std::string("cannot write ") + png.name);
    }
}
}
