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
}
