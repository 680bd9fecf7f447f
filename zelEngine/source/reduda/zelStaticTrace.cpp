// The static-object observer: constructions before main are kept in a constant-
// initialised table (texts only, nothing to destroy), so an observer installed from main
// still sees them in order.
#include "reduda/zelStaticTrace.h"

#include <cstddef>

namespace
{
struct zelStaticRecord
{
    const char* m_pszKind;
    const char* m_pszName;
};

// More records than the engine has registering objects; the rest are not kept.
constexpr size_t MaxRecords = 128;
constinit zelStaticRecord s_records[MaxRecords]{};
constinit size_t s_uRecordCount = 0;
constinit zelStaticObserver s_pfnObserver = nullptr;
}

void zelStaticTrace(zelStaticEvent event, const char* kind, const char* name)
{
    if (s_pfnObserver) {
        s_pfnObserver(event, kind, name);
        return;
    }
    if (event == zelStaticEvent::Constructed && s_uRecordCount < MaxRecords)
        s_records[s_uRecordCount++] = zelStaticRecord{kind, name};
}

void zelSetStaticObserver(zelStaticObserver observer)
{
    s_pfnObserver = observer;
    if (!observer)
        return;
    for (size_t i = 0; i < s_uRecordCount; ++i)
        observer(zelStaticEvent::Constructed, s_records[i].m_pszKind, s_records[i].m_pszName);
    s_uRecordCount = 0;
}
