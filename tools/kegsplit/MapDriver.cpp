/*
 * Finds the map number of a map resource, has its textures dumped, loads the ten lumps that follow
 * its kegnum into a GameMap and writes both map WADs.
 */
#include "MapDriver.h"

#include <cstdio>

#include "DVTexture.h"
#include "GameMap.h"

bool DumpMap(KegArchive& archive, uint32_t kegnum)
{
    // The map number is the position in MapResourceList plus one, so kegnum 202 is the second
    // entry and becomes map 2; zero means no match.
    uint32_t mapNumber = 0;
    for (uint32_t i = 0; i < MapResourceList.size(); ++i)
        if (MapResourceList[i] == kegnum)
        {
            mapNumber = i + 1;
            break;
        }
    if (mapNumber == 0)
    {
        std::printf("DumpMap: unexpected map resource %u\n", kegnum);
        return false;
    }

    // The textures go first, so that the registry already names them when the map is written.
    bool ok = DumpTextures(archive, kegnum, mapNumber);
    GameMap map(mapNumber);
    // Each step stands to the left of && so that it still runs after an earlier failure, while any
    // false keeps the result false.
    ok = map.LoadVertexes(archive, kegnum + 1) && ok;
    ok = map.LoadSectors(archive, kegnum + 2) && ok;
    ok = map.LoadSidedefs(archive, kegnum + 3) && ok;
    ok = map.LoadLinedefs(archive, kegnum + 4) && ok;
    ok = map.LoadBlockmap(archive, kegnum + 5) && ok;
    ok = map.LoadSegs(archive, kegnum + 6) && ok;
    ok = map.LoadSubsectors(archive, kegnum + 7) && ok;
    ok = map.LoadNodes(archive, kegnum + 8) && ok;
    ok = map.LoadReject(archive, kegnum + 9) && ok;
    ok = map.LoadThings(archive, kegnum + 10) && ok;
    ok = map.WriteToWADFile() && ok;
    ok = map.WriteToWADFileAsUDMF() && ok;
    return ok;
}
