// The sample archive: one KEG file with real work for every mode of kegsplit, made
// from the content tables that kegsplit compiles in. Each kind of resource is drawn
// by its own file.
#pragma once

#include <algorithm>
#include <cmath>

#include "KegBuilder.h"
#include "ResourceTable.h"

namespace sample
{
// How much the generator draws. The default is the small sample of the tests and the
// demo, whose bytes stay as they are. A positive factor draws the large archive of
// the benchmark instead, whose work grows in proportion to the factor: at 1, maps of
// 20 to 28 rooms with 150 wall textures each (64 to 256 pixels a side, animations
// among them), all 144 sprites (two styles of five with rotations), shape sets of
// about 24 shapes and larger pictures; fonts are drawn at twice their dot size
// whatever the factor.
struct Scale
{
    double factor = 0.0;

    bool large() const { return factor > 0.0; }
    // `base` grown in proportion to the factor, at least 1.
    int times(int base) const { return std::max(1, int(std::lround(base * factor))); }
};

// A 256-colour palette: colour ramps that make drawn patterns readable.
kegtest::Bytes MakePalette(int variant);

void AddPalettes(kegtest::KegBuilder& keg, const ContentTables& tables);
void AddSounds(kegtest::KegBuilder& keg, const ContentTables& tables);
// Pictures, shape sets (plain and mixed), fonts, and a few sprites.
void AddPictures(kegtest::KegBuilder& keg, const ContentTables& tables, const Scale& scale);
void AddShapes(kegtest::KegBuilder& keg, const ContentTables& tables, const Scale& scale);
void AddFonts(kegtest::KegBuilder& keg, const ContentTables& tables, const Scale& scale);
void AddSprites(kegtest::KegBuilder& keg, const ContentTables& tables, const Scale& scale);
// The ten lumps of every map, at the kegnums after each map row's own.
void AddMaps(kegtest::KegBuilder& keg, const ContentTables& tables, const Scale& scale);
// The wall textures and animations of every map, at each map row's own kegnum.
void AddMapTextures(kegtest::KegBuilder& keg, const ContentTables& tables, const Scale& scale);
}
