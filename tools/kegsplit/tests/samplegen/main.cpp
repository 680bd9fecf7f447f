// Writes the sample archive: `samplegen <output.keg>`.
#include <cstdio>

#include "SampleArchive.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: samplegen <output.keg>\n");
        return 1;
    }
    const ContentTables& tables = GameContent();
    kegtest::KegBuilder keg;
    sample::AddPalettes(keg, tables);
    sample::AddSounds(keg, tables);
    sample::AddPictures(keg, tables);
    sample::AddShapes(keg, tables);
    sample::AddFonts(keg, tables);
    sample::AddSprites(keg, tables);
    sample::AddMaps(keg, tables);
    sample::AddMapTextures(keg, tables);
    if (!keg.writeTo(argv[1]))
    {
        std::fprintf(stderr, "samplegen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
