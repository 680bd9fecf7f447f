/*
 * Lists the thread objects under test and scopes an override of an integer console variable.
 */
#include "ThreadTestKit.h"

#include "platform/generic/platformThreadGeneric.h"

std::vector<ThreadImpl> ThreadImplementations()
{
    // Static, so every call hands out a pointer to the same generic object, which outlives the
    // tests.
    static zelPlatformThreadGeneric s_generic;
#ifdef _WIN32
    return {{"generic", &s_generic, false}, {"windows", &zelPlatformThread::Get(), true}};
#else
    return {{"generic", &s_generic, false}, {"posix", &zelPlatformThread::Get(), false}};
#endif
}

#include "reduda/cvar.h"

CvarOverride::CvarOverride(zelCvar& cvar, int32_t value) : m_cvar(cvar), m_iOld(cvar.GetInt())
{
    m_cvar.SetInt(value);
}

CvarOverride::~CvarOverride()
{
    m_cvar.SetInt(m_iOld);
}
