#pragma once
// The engine's file system: one constant-initialised object of the platform's class,
// reached through zelPlatformFile::Get() and usable from any static initialiser.
//
// The interface implements the portable operations itself (the held directory listing,
// file lists, copying, whole-file reads) on a small set of primitives that the platform
// supplies. Paths are UTF-8 and taken as given (a relative path is relative to the
// working directory); the engine's separator is '\', and '/' is accepted. Nothing here
// prints: failures come back as results (false, null, 0, -1, an unchanged list).

#include <cstdint>
#include <cstdio>

#include "reduda/containers/array.h"
#include "reduda/containers/uniquePtr.h"
#include "reduda/text/kstring.h"

class zelStream;
class zelPlatformDirectory;
class zelPlatformDirEntry;

// The owner of a whole-file block made by ReadFile (allocated with new[]).
struct zelDeleterBytes
{
    void operator()(uint8_t* p) const noexcept { delete[] p; }
};
using zelByteOwner = zelUniquePtr<uint8_t, zelDeleterBytes>;

struct zelFileInfo
{
    uint64_t qwSize = 0;  // 0 for a directory and for a missing path
    bool bIsDirectory = false;
    bool bIsReadOnly = false;
};

// The pattern test of GetFilteredFileList; any other value matches nothing.
enum zelFileMatchMode : int32_t
{
    FMM_CONTAINS = 0,
    FMM_BEGINS_WITH = 1,
    FMM_ENDS_WITH = 2,
};

// What tells one directory from another: device and inode (Windows: volume serial
// number and file index).
struct zelDirectoryId
{
    uint64_t qwDevice = 0;
    uint64_t qwIndex = 0;
    bool operator==(const zelDirectoryId&) const = default;
};

class zelPlatformFile
{
public:
    constexpr zelPlatformFile() = default;
    zelPlatformFile(const zelPlatformFile&) = delete;
    zelPlatformFile& operator=(const zelPlatformFile&) = delete;

    // The platform's file system.
    static zelPlatformFile& Get();

    virtual ~zelPlatformFile();
    virtual bool FileExists(const char* path) = 0;
    virtual uint64_t FileSize(const char* path) = 0;
    virtual bool Delete(const char* path) = 0;
    virtual bool IsReadOnly(const char* path) = 0;
    virtual bool SetReadOnly(const char* path, bool readOnly) = 0;
    virtual zelFileInfo& GetInfo(zelFileInfo& out, const char* path) = 0;
    // Streams are made with new and owned by the caller; deleting one flushes and closes.
    virtual zelStream* OpenRead(const char* path, bool shareWrite) = 0;
    virtual zelStream* OpenWrite(const char* path, bool append) = 0;
    virtual FILE* Reopen(const char* path, FILE* stream) = 0;
    virtual bool DirectoryExists(const char* path) = 0;
    virtual bool CreateDirectory(const char* path) = 0;
    virtual bool RemoveDirectory(const char* path) = 0;
    virtual bool RemoveDirectoryTree(const char* path);

    // The held listing: at most one at a time.
    virtual bool OpenDirectory(const char* path);
    virtual bool NextEntry();
    virtual bool CloseDirectory();
    virtual zelStr& GetEntryName(zelStr& out);
    virtual bool RewindDirectory();
    virtual int64_t TellDirectory();
    virtual bool SeekDirectory(int32_t position);

    virtual void DeleteFilesInDirectory(const char* path);
    // Appends the files below startDir whose path relative to it matches the pattern,
    // breadth first, with '/' between directory levels.
    virtual void GetFilteredFileList(zelArray<zelStr>& list, const char* pattern, const char* startDir,
                                     zelFileMatchMode mode, bool noRecurse);
    // Appends the files below baseDir\subDir as paths relative to baseDir, depth first,
    // joined with '\'.
    virtual void GetFileList(zelArray<zelStr>& list, const char* subDir, const char* baseDir, bool noRecurse);
    virtual bool Move(const char* destination, const char* source) = 0;
    virtual bool CopyFile(const char* destination, const char* source);
    // The whole file in a block one byte longer than the file, ending in 0: the size, 0
    // for an empty file (no block), -1 when the file cannot be opened or read whole.
    virtual int64_t ReadFile(const char* path, zelByteOwner& owner);
    virtual int64_t ReadFile(const char* path, char** out);

    // The identity of a directory, for walks that must not enter one they are already in.
    virtual bool GetDirectoryId(const char* path, zelDirectoryId& out) = 0;

private:
    void WalkFileList(zelArray<zelStr>& list, const zelStr& subDir, const char* baseDir, bool noRecurse,
                      zelArray<zelDirectoryId>& openDirectories);

protected:
    zelPlatformDirectory* m_pDirectory = nullptr;
    zelPlatformDirEntry* m_pEntry = nullptr;
    bool m_bDirectoryOpened = false;
};
