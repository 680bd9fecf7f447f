/*
 * Writes lines.txt with one block per special number in each listed range, each block giving that
 * range's title and activation prefix; 500 blocks in all.
 */
#include "LineActions.h"

#include <cstdint>
#include <cstdio>

#include "Platform.h"

namespace
{
struct LineSpecRange
{
    uint32_t first;   // both bounds included
    uint32_t last;
    const char* title;
    const char* prefix;
};

// The ranges in the order they are written.
const LineSpecRange LineSpecRanges[] = {
    {1000, 1199, "Lower Floor Spec-1000 Lock ID == tag", "SR"},
    {1600, 1699, "Raise Floor spec-1600, Change to spec+100", "SR"},
    {1700, 1799, "Lower Floor spec-1700, Change to spec-100", "SR"},
    {1200, 1299, "Spawn Actor ednum = tag in Sector spec-1200", "S1"},
};

const char* const LinesPath = "./dumpfmt/defs/lines.txt";
const char* const EntryFormat = "%u\n{\n  title = \"%s\";\n  prefix = \"%s\";\n}\n";

// Blocks follow table order, not numeric order, so 1200 to 1299 come last; the first failed
// fprintf stops the loop.
bool WriteEntries(FILE* file)
{
    for (const LineSpecRange& range : LineSpecRanges)
        for (uint32_t special = range.first; special <= range.last; ++special)
            if (std::fprintf(file, EntryFormat, special, range.title, range.prefix) < 0)
                return false;
    return true;
}
}

bool WriteLineSpecs()
{
    // The directory results are not checked; if a directory is absent, the fopen below fails and
    // false is returned.
    makeDirectory("./dumpfmt");
    makeDirectory("./dumpfmt/defs");

    FILE* file = std::fopen(LinesPath, "w");
    if (file == nullptr)
        return false;
    const bool written = WriteEntries(file);
    return FinishWrite(file, LinesPath, written);
}
