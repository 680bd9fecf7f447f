// What the conversion walk hands each resource converter.
#pragma once

#include <cstdint>

#include "ResourceTable.h"
#include "qstring.h"

struct ConvertRequest
{
    uint32_t kegnum;
    qstring basePath;          // "./dumpfmt" joined with the row's name
    const uint8_t* data;       // the loaded resource, owned by the caller
    uint32_t size;
    const uint8_t* palette;    // 256 colours of red, green, blue
    const ExtraList* extraList;  // the row's extra list, or null
};

using Converter = bool (*)(const ConvertRequest& request);

// Indexed by ResourceKind; empty entries are kinds without a converter.
extern const Converter ConverterTable[ResourceKindCount];
