/*
 * Finds resource rows by kegnum with a linear scan, and builds the compiled-in tables once on
 * first use.
 */
#include "ResourceTable.h"

const ResourceInfo* ContentTables::FindResource(uint32_t kegnum) const
{
    for (const ResourceInfo& row : resources)
        if (row.kegnum == kegnum)
            return &row;
    return nullptr;
}

const ContentTables& GameContent()
{
    static const ContentTables tables{ResourceTable, SoundNameTable};
    return tables;
}
