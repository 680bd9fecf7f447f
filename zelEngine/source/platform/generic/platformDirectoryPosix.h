#pragma once
// The POSIX directory iterator: the names of a directory are read when the listing
// starts and handed out in the order an NTFS directory search gives them, so that
// listings and everything built from them are the same on both platforms.

#include "platform/platformDirectory.h"
#include "reduda/containers/array.h"
#include "reduda/text/kstring.h"

class zelPlatformDirEntryPosix final : public zelPlatformDirEntry
{
public:
    const char* GetName() const override { return m_strName.c_str(); }

    zelStr m_strName;
};

class zelPlatformDirectoryPosix final : public zelPlatformDirectory
{
public:
    bool Open(const char* path) override;
    zelPlatformDirEntry* Next() override;
    int32_t Close() override;
    void Rewind() override;
    int32_t Tell() override;
    void Seek(int32_t position) override;

    // The absolute directory path the listing reads, '\'-separated with a trailing '\'.
    const zelStr& GetLocation() const { return m_strLocation; }

private:
    zelPlatformDirEntryPosix m_entry;
    zelArray<zelStr> m_arrNames;  // the snapshot taken when the search starts
    int32_t m_iPosition = 0;
    zelStr m_strLocation;
};
