// chainbench [--only kegsplit|pxarpack] [--runs <n>] [--work <folder>] [--manifest <folder>] [--keep]
//            [--kegsplit <program>] [--mapshift <program>] [--pxarpack <program>]
//
// Benchmarks kegsplit -convert, mapshift and pxarpack on the large synthetic archive at half,
// full and double size against the cost of their libraries; see Bench.h. The programs
// are the ones of this build unless others are named (to measure an earlier build).
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Bench.h"

namespace
{
constexpr const char* UsageText =
    "usage: chainbench [--only kegsplit|pxarpack] [--runs <n>] [--work <folder>] [--manifest <folder>] [--keep]\n"
    "                  [--kegsplit <program>] [--mapshift <program>] [--pxarpack <program>]\n";

int Usage()
{
    std::fputs(UsageText, stderr);
    return 2;
}
}

int main(int argc, char** argv)
{
    // The floor encodes its PNGs under the allocator settings kegsplit runs with.
    constexpr int ReuseLimit = 32 << 20;
    mallopt(M_MMAP_THRESHOLD, ReuseLimit);
    mallopt(M_TRIM_THRESHOLD, ReuseLimit);

    BenchSettings settings;
    settings.workDir = "out/bench";
    settings.samplegen = SAMPLEGEN_EXE;
    settings.kegsplit = KEGSPLIT_EXE;
    settings.mapshift = MAPSHIFT_EXE;
    settings.pxarpack = PXARPACK_EXE;
    for (int i = 1; i < argc; ++i)
    {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
            std::fputs(UsageText, stdout);
            return 0;
        }
        else if (std::strcmp(argv[i], "--only") == 0 && hasValue)
        {
            const char* part = argv[++i];
            settings.measureChain = std::strcmp(part, "kegsplit") == 0;
            settings.measurePxarpack = std::strcmp(part, "pxarpack") == 0;
            if (!settings.measureChain && !settings.measurePxarpack)
                return Usage();
        }
        else if (std::strcmp(argv[i], "--runs") == 0 && hasValue)
        {
            settings.runs = std::atoi(argv[++i]);
            if (settings.runs < 1)
                return Usage();
        }
        else if (std::strcmp(argv[i], "--work") == 0 && hasValue)
            settings.workDir = argv[++i];
        else if (std::strcmp(argv[i], "--manifest") == 0 && hasValue)
            settings.manifestDir = argv[++i];
        else if (std::strcmp(argv[i], "--keep") == 0)
            settings.keepOutputs = true;
        else if (std::strcmp(argv[i], "--kegsplit") == 0 && hasValue)
            settings.kegsplit = argv[++i];
        else if (std::strcmp(argv[i], "--mapshift") == 0 && hasValue)
            settings.mapshift = argv[++i];
        else if (std::strcmp(argv[i], "--pxarpack") == 0 && hasValue)
            settings.pxarpack = argv[++i];
        else
            return Usage();
    }
    if (!settings.manifestDir.empty() && !settings.measureChain)
    {
        std::fputs("chainbench: --manifest lists kegsplit's and mapshift's output; pxarpack's part alone has none\n",
                   stderr);
        return 2;
    }
    return RunBenchmark(settings);
}
