/*
 * Declares the Windows file stream, which owns one Win32 handle and sends its reads and writes
 * through the replaceable s_calls pair. It also declares the file-system object, whose path
 * methods convert UTF-8 to wide text before each Win32 call.
 */
#pragma once
// The Windows file system and file stream, over the wide-character Win32 calls.

#include "platform/platformFile.h"
#include "platform/windows/windowsIncludes.h"
#include "reduda/fileIO/stream.h"

// The two transfer calls of a file stream; tests replace them to count or fail calls.
struct zelWindowsFileCalls
{
    // These signatures match ReadFile and WriteFile, so the real functions can be stored directly.
    BOOL(WINAPI* pfnReadFile)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
    BOOL(WINAPI* pfnWriteFile)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
};

class zelFileHandleWindows final : public zelFileHandle
{
public:
    // Takes ownership of hFile; Close and the destructor release it.
    explicit zelFileHandleWindows(HANDLE hFile) : m_hFile(hFile) {}
    ~zelFileHandleWindows() override;

    void Close() override;
    int64_t Tell() override;
    bool Seek(int64_t offset, uint32_t origin) override;
    bool Read(void* buffer, uint64_t size, uint64_t* bytesRead) override;
    bool Write(const void* buffer, uint64_t size, uint64_t* bytesWritten) override;
    bool Flush() override;

    // Both null and INVALID_HANDLE_VALUE count as no file, and Close leaves the handle null.
    bool IsValid() const { return m_hFile != nullptr && m_hFile != INVALID_HANDLE_VALUE; }

    // One pair shared by every stream, set by default to the real ReadFile and WriteFile.
    static zelWindowsFileCalls s_calls;

private:
    HANDLE m_hFile;
};

class zelPlatformFileWindows final : public zelPlatformFile
{
public:
    constexpr zelPlatformFileWindows() = default;
    ~zelPlatformFileWindows() override = default;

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
