// mapfloor <job list>
//
// The floor of mapshift's work as a program of its own: run in the folder of the maps,
// it reads every WAD and script of the job list whole and every PNG header it names,
// and prints how many headers it read. The benchmark starts it as it starts mapshift,
// so both are measured alike, each paying the start of a process and its cold caches.
// Exit code 0 when every PNG header could be read.
#include <cstdio>

#include "MapFloor.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fputs("usage: mapfloor <job list>\n", stderr);
        return 2;
    }
    std::vector<MapJob> jobs;
    if (!ReadMapJobs(argv[1], jobs))
    {
        std::fprintf(stderr, "mapfloor: cannot read the job list %s\n", argv[1]);
        return 2;
    }
    size_t wanted = 0;
    for (const MapJob& job : jobs)
        wanted += job.pngs.size();
    const size_t headers = ReadMapFloor(".", jobs);
    std::printf("%zu PNG headers read\n", headers);
    return headers == wanted ? 0 : 1;
}
