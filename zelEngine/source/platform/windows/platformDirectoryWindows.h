#pragma once
// The Windows directory iterator, over the C library's wide-character find functions.

#include <io.h>

#include <cstdint>

#include "platform/platformDirectory.h"
#include "reduda/text/kstring.h"

class zelPlatformDirEntryWindows final : public zelPlatformDirEntry
{
public:
    const char* GetName() const override { return m_strName.c_str(); }

    zelStr m_strName;
};

class zelPlatformDirectoryWindows final : public zelPlatformDirectory
{
public:
    bool Open(const char* path) override;
    zelPlatformDirEntry* Next() override;
    int32_t Close() override;
    void Rewind() override;
    int32_t Tell() override;
    void Seek(int32_t position) override;

    // The search pattern: the directory's absolute path, a separator and "*".
    const zelStr& GetPattern() const { return m_strPattern; }

private:
    _wfinddata64i32_t m_findData{};
    zelPlatformDirEntryWindows m_entry;
    intptr_t m_hSearch = -1;
    int32_t m_iPosition = 0;
    zelStr m_strPattern;
};
