// Writes the sample archive: `samplegen <output.keg> [--scale <factor>]`. Without a
// factor it is the small sample of the tests and the demo; with one, the large archive
// of the benchmark, its work in proportion to the factor (see SampleArchive.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SampleArchive.h"

namespace
{
constexpr double MaxFactor = 2.0;  // sprites reach the 256-pixel limit of a patch here

int Usage()
{
    std::fprintf(stderr, "usage: samplegen <output.keg> [--scale <factor above 0, at most %g>]\n", MaxFactor);
    return 1;
}
}

int main(int argc, char** argv)
{
    sample::Scale scale;
    if (argc == 4 && std::strcmp(argv[2], "--scale") == 0)
    {
        char* end = nullptr;
        scale.factor = std::strtod(argv[3], &end);
        if (end == argv[3] || *end != '\0' || !(scale.factor > 0.0) || scale.factor > MaxFactor)
            return Usage();
    }
    else if (argc != 2)
    {
        return Usage();
    }
    const ContentTables& tables = GameContent();
    kegtest::KegBuilder keg;
    sample::AddPalettes(keg, tables);
    sample::AddSounds(keg, tables);
    sample::AddPictures(keg, tables, scale);
    sample::AddShapes(keg, tables, scale);
    sample::AddFonts(keg, tables, scale);
    sample::AddSprites(keg, tables, scale);
    sample::AddMaps(keg, tables, scale);
    sample::AddMapTextures(keg, tables, scale);
    if (!keg.writeTo(argv[1]))
    {
        std::fprintf(stderr, "samplegen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
