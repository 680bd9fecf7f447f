#pragma once
// The POSIX file system and file stream. Files lose nothing where Windows would refuse
// the open: a reader holds a shared lock (flock), a writer an exclusive one taken before
// it truncates, so a file that is being read is never emptied by a writer, and a file
// being written is opened by nobody else. A file without its owner's write permission
// counts as read-only: it is neither opened for writing nor deleted.

#include <sys/types.h>

#include "platform/platformFile.h"
#include "reduda/fileIO/stream.h"

// The two transfer calls of a file stream; tests replace them to count or fail calls.
struct zelPosixFileCalls
{
    ssize_t (*pfnRead)(int fd, void* buffer, size_t count);
    ssize_t (*pfnWrite)(int fd, const void* buffer, size_t count);
};

class zelFileHandlePosix final : public zelFileHandle
{
public:
    zelFileHandlePosix(int fd, bool writable) : m_iFd(fd), m_bWritable(writable) {}
    ~zelFileHandlePosix() override;

    void Close() override;
    int64_t Tell() override;
    bool Seek(int64_t offset, uint32_t origin) override;
    bool Read(void* buffer, uint64_t size, uint64_t* bytesRead) override;
    bool Write(const void* buffer, uint64_t size, uint64_t* bytesWritten) override;
    bool Flush() override;

    bool IsValid() const { return m_iFd >= 0; }

    static zelPosixFileCalls s_calls;

private:
    int m_iFd;
    bool m_bWritable;
};

class zelPlatformFilePosix final : public zelPlatformFile
{
public:
    constexpr zelPlatformFilePosix() = default;
    ~zelPlatformFilePosix() override = default;

    bool FileExists(const char* path) override;
    uint64_t FileSize(const char* path) override;
    bool Delete(const char* path) override;
    bool IsReadOnly(const char* path) override;
    bool SetReadOnly(const char* path, bool readOnly) override;
    zelFileInfo& GetInfo(zelFileInfo& out, const char* path) override;
    zelStream* OpenRead(const char* path, bool shareWrite) override;
    zelStream* OpenWrite(const char* path, bool append) override;
    FILE* Reopen(const char* path, FILE* stream) override;
    bool DirectoryExists(const char* path) override;
    bool CreateDirectory(const char* path) override;
    bool RemoveDirectory(const char* path) override;
    bool RemoveDirectoryTree(const char* path) override;
    bool Move(const char* destination, const char* source) override;
    bool GetDirectoryId(const char* path, zelDirectoryId& out) override;
};
