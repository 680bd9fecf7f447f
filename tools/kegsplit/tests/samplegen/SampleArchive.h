// The sample archive: one KEG file with real work for every mode of kegsplit, made
// from the content tables that kegsplit compiles in. Each kind of resource is drawn
// by its own file.
#pragma once

#include "KegBuilder.h"
#include "ResourceTable.h"

namespace sample
{
// A 256-colour palette: colour ramps that make drawn patterns readable.
kegtest::Bytes MakePalette(int variant);

void AddPalettes(kegtest::KegBuilder& keg, const ContentTables& tables);
void AddSounds(kegtest::KegBuilder& keg, const ContentTables& tables);
// Pictures, shape sets (plain and mixed), fonts, and a few sprites.
void AddPictures(kegtest::KegBuilder& keg, const ContentTables& tables);
void AddShapes(kegtest::KegBuilder& keg, const ContentTables& tables);
void AddFonts(kegtest::KegBuilder& keg, const ContentTables& tables);
void AddSprites(kegtest::KegBuilder& keg, const ContentTables& tables);
// The ten lumps of every map, at the kegnums after each map row's own.
void AddMaps(kegtest::KegBuilder& keg, const ContentTables& tables);
// The wall textures and animations of every map, at each map row's own kegnum.
void AddMapTextures(kegtest::KegBuilder& keg, const ContentTables& tables);
}
