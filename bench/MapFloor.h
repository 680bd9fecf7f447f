// mapshift's side of the benchmark: a work folder with the binary map WADs that
// kegsplit wrote, a script beside each that names the map's textures, and the
// high-resolution PNGs the scripts point to (kegsplit's unique textures); and the
// floor of mapshift's work: reading the same WADs, scripts and PNG headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MapJob
{
    std::string wad;     // file names inside the work folder
    std::string script;
    std::vector<std::string> pngs;  // the distinct PNGs whose headers mapshift reads, in its order
};

// Fills `workDir` from kegsplit's output folder `convertedDir` (the one holding
// dumpfmt/) for `mapCount` maps. False, with the reason in `error`, when a map WAD is
// missing or unreadable.
bool PrepareMapWork(const std::string& convertedDir, const std::string& workDir, int mapCount,
                    std::vector<MapJob>& jobs, std::string& error);

// Reads every WAD and script whole and every PNG header with libspng, as mapshift
// needs them; returns the number of PNG headers read, which the caller checks.
size_t ReadMapFloor(const std::string& workDir, const std::vector<MapJob>& jobs);

// The jobs as a text file for the floor program, which reads them in a process of its
// own: a line "map <wad> <script>" starts a job, a line "png <path>" adds a PNG to it.
bool WriteMapJobs(const std::string& path, const std::vector<MapJob>& jobs);
bool ReadMapJobs(const std::string& path, std::vector<MapJob>& jobs);
