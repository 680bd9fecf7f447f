#pragma once
// The assertion sites silenced by "Always Ignore This Assert".

#include <cstdint>

#include "reduda/containers/array.h"

// The sites silenced by "Always Ignore This Assert": the file text's address and the line.
// Searched under a shared lock and appended under an exclusive one (the platform's
// reader/writer lock). Constant-initialised, so an assertion may fail in any static
// initialiser; the engine's start-up unit defines the one list, so that its storage is
// freed at exit in the engine's order.
struct zelAssertIgnoreEntry
{
    const char* m_pszFile;
    uint32_t m_dwLine;
};

class zelAssertIgnoreList
{
public:
    constexpr zelAssertIgnoreList() = default;
    ~zelAssertIgnoreList();
    zelAssertIgnoreList(const zelAssertIgnoreList&) = delete;
    zelAssertIgnoreList& operator=(const zelAssertIgnoreList&) = delete;

    bool Contains(const char* file, uint32_t line);
    void Add(const char* file, uint32_t line);

private:
    zelArray<zelAssertIgnoreEntry> m_entries;
};

extern zelAssertIgnoreList g_assertIgnoreList;
