// The benchmark of kegsplit -convert and mapshift against the cost of their libraries.
//
// For the large synthetic archive at half, full and double size it measures, each the
// median of several runs: kegsplit -convert (wall and CPU time, peak resident set,
// files and bytes written) and its floor, libpng encoding the same images in the same
// profiles straight from memory; mapshift on the 19 binary map WADs with their
// scripts and PNGs, and its floor, reading the same WADs, scripts and PNG headers (in
// a process of its own, mapfloor, started and measured as mapshift is).
// Every run's output is checked against the first run's, and the floor's PNGs against
// kegsplit's, byte for byte. Then pxarpack on kegsplit's output with generated
// high-resolution textures (see PxarBench.h). Either part can run alone; pxarpack's
// alone still runs kegsplit -convert once, untimed, for its input.
#pragma once

#include <string>

struct BenchSettings
{
    int runs = 3;                 // kegsplit and its floor; mapshift and its floor run three times as often
    std::string workDir;          // archives, outputs and logs
    std::string manifestDir;      // when set, the checksum of every file written at full size goes here
    bool keepOutputs = false;     // keep the converted trees (otherwise only logs stay)
    bool measureChain = true;     // kegsplit -convert and mapshift
    bool measurePxarpack = true;
    std::string samplegen;
    std::string kegsplit;
    std::string mapshift;
    std::string pxarpack;
};

// Prints the figures and the ratios; 0 when every run succeeded and every check held.
int RunBenchmark(const BenchSettings& settings);
