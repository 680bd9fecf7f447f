#include "ConvertRequest.h"
#include "DVPatch.h"
#include "MarrowFont.h"
#include "MarrowShapes.h"

const Converter ConverterTable[ResourceKindCount] = {
    nullptr,  // 0 palette
    nullptr,  // 1 translation table
    ConvertPicture,      // 2 picture
    ConvertShapes,       // 3 shape set
    ConvertShapesMixed,  // 4 shape set with per-shape kinds
    ConvertFont,         // 5 font
    ConvertSprite,       // 6 sprite
    nullptr,  // 7
    nullptr,  // 8
    nullptr,  // 9 map: converted by the map driver, never through this table
    nullptr,  // 10 no converter
};
