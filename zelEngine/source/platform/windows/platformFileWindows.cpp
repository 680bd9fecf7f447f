// The Windows file system's primitives and its file stream.
#include "platform/windows/platformFileWindows.h"

#include <shellapi.h>

#include <cstdio>
#include <new>
#include <string>

#include "platform/windows/wideText.h"
#include "reduda/zelAssert.h"

namespace
{
// The single file-system object that zelPlatformFile::Get returns.
constinit zelPlatformFileWindows s_platformFile;

// INVALID_FILE_ATTRIBUTES stands both for a missing path and for a path that is not valid UTF-8.
DWORD Attributes(const char* path)
{
    std::wstring wide;
    if (!zelUtf8ToWide(path, wide))
        return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesW(wide.c_str());
}

bool AttributeData(const char* path, WIN32_FILE_ATTRIBUTE_DATA& data)
{
    std::wstring wide;
    return zelUtf8ToWide(path, wide) && GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) != 0;
}

// One ReadFile or WriteFile call: the bytes it moved, or -1 when it failed.
template <typename Call, typename Byte>
int64_t CallMoved(Call call, HANDLE hFile, Byte* pCursor, uint64_t count)
{
    DWORD moved = 0;
    // The count is cast to DWORD, so it must fit in 32 bits; a larger count is cut to its low 32
    // bits.
    if (!call(hFile, pCursor, static_cast<DWORD>(count), &moved, nullptr))
        return -1;
    return moved;
}
}

// Starts with the real Win32 calls. Every stream reads and writes through these pointers, so
// replacing them affects all open streams.
zelWindowsFileCalls zelFileHandleWindows::s_calls{::ReadFile, ::WriteFile};

zelPlatformFile& zelPlatformFile::Get()
{
    return s_platformFile;
}

// ---------------------------------------------------------------------------------------
// The file stream

zelFileHandleWindows::~zelFileHandleWindows()
{
    // Closing on destruction means a deleted stream never keeps its handle open.
    Close();
}

void zelFileHandleWindows::Close()
{
    if (IsValid()) {
        // Flushes before closing so that written data reaches the file; the flush result is
        // ignored, as it also is for read-only handles.
        FlushFileBuffers(m_hFile);
        CloseHandle(m_hFile);
    }
    // Resetting to null makes a second Close do nothing, including the destructor's call after an
    // explicit Close.
    m_hFile = nullptr;
}

int64_t zelFileHandleWindows::Tell()
{
    zelAssert(IsValid());
    LARGE_INTEGER position{};
    // Moving by zero from the current position reports the position without changing it.
    if (!SetFilePointerEx(m_hFile, LARGE_INTEGER{}, &position, FILE_CURRENT))
        return -1;
    return position.QuadPart;
}

bool zelFileHandleWindows::Seek(int64_t offset, uint32_t origin)
{
    zelAssert(IsValid());
    DWORD method;
    switch (origin) {
    case ZEL_SEEK_SET: method = FILE_BEGIN; break;
    case ZEL_SEEK_CUR: method = FILE_CURRENT; break;
    case ZEL_SEEK_END: method = FILE_END; break;
    // An unknown origin fails without moving the file pointer.
    default: return false;
    }
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position{};
    return SetFilePointerEx(m_hFile, distance, &position, method) && position.QuadPart != -1;
}

bool zelFileHandleWindows::Read(void* buffer, uint64_t size, uint64_t* bytesRead)
{
    zelAssert(IsValid());
    // TransferInChunks drives the loop. Each chunk goes through the replaceable s_calls pointer,
    // and CallMoved's -1 marks a failed call.
    return TransferInChunks(static_cast<uint8_t*>(buffer), size, bytesRead, [this](uint8_t* pCursor, uint64_t count) {
        return CallMoved(s_calls.pfnReadFile, m_hFile, pCursor, count);
    });
}

bool zelFileHandleWindows::Write(const void* buffer, uint64_t size, uint64_t* bytesWritten)
{
    zelAssert(IsValid());
    return TransferInChunks(static_cast<const uint8_t*>(buffer), size, bytesWritten,
                            [this](const uint8_t* pCursor, uint64_t count) {
                                return CallMoved(s_calls.pfnWriteFile, m_hFile, pCursor, count);
                            });
}

bool zelFileHandleWindows::Flush()
{
    // Unlike the other stream methods, this one fails on an invalid handle instead of asserting.
    return IsValid() && FlushFileBuffers(m_hFile) != 0;
}

// ---------------------------------------------------------------------------------------
// The file system

bool zelPlatformFileWindows::FileExists(const char* path)
{
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

uint64_t zelPlatformFileWindows::FileSize(const char* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!AttributeData(path, data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return 0;
    // Joins the two 32-bit halves: high 1 and low 16 give 4294967312 bytes. A missing path and a
    // directory both return 0, just as an empty file does.
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) + data.nFileSizeLow;
}

bool zelPlatformFileWindows::Delete(const char* path)
{
    std::wstring wide;
    // DeleteFileW removes files only and fails on a directory.
    return zelUtf8ToWide(path, wide) && DeleteFileW(wide.c_str()) == TRUE;
}

bool zelPlatformFileWindows::IsReadOnly(const char* path)
{
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool zelPlatformFileWindows::SetReadOnly(const char* path, bool readOnly)
{
    std::wstring wide;
    return zelUtf8ToWide(path, wide) &&
           SetFileAttributesW(wide.c_str(), readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL) != 0;
}

zelFileInfo& zelPlatformFileWindows::GetInfo(zelFileInfo& out, const char* path)
{
    // Reset first, so a path that cannot be queried gives default values.
    out = zelFileInfo{};
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (AttributeData(path, data)) {
        out.bIsDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        out.bIsReadOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
        if (!out.bIsDirectory)
            out.qwSize = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) + data.nFileSizeLow;
    }
    return out;
}

zelStream* zelPlatformFileWindows::OpenRead(const char* path, bool shareWrite)
{
    std::wstring wide;
    if (!zelUtf8ToWide(path, wide))
        return nullptr;
    const DWORD share = FILE_SHARE_READ | (shareWrite ? FILE_SHARE_WRITE : 0);
    // OPEN_EXISTING makes a missing file fail instead of being created.
    HANDLE hFile = CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return nullptr;
    zelStream* pStream = new (std::nothrow) zelFileHandleWindows(hFile);
    if (pStream == nullptr)
        CloseHandle(hFile);
    return pStream;
}

zelStream* zelPlatformFileWindows::OpenWrite(const char* path, bool append)
{
    std::wstring wide;
    if (!zelUtf8ToWide(path, wide))
        return nullptr;
    // Windows refuses write access to a read-only file; asked here as well, because wine
    // run by root lets the open through and CREATE_ALWAYS would then empty the file.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return nullptr;
    // Share mode 0 keeps others from opening the file while it is being written. CREATE_ALWAYS
    // empties an existing file, and OPEN_ALWAYS keeps its content for appending.
    HANDLE hFile = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return nullptr;
    zelFileHandleWindows* pStream = new (std::nothrow) zelFileHandleWindows(hFile);
    if (pStream == nullptr) {
        CloseHandle(hFile);
        return nullptr;
    }
    // Appending starts at the end. If the seek fails, deleting the stream closes the handle
    // through its destructor.
    if (append && !pStream->Seek(0, ZEL_SEEK_END)) {
        delete pStream;
        return nullptr;
    }
    return pStream;
}

FILE* zelPlatformFileWindows::Reopen(const char* path, FILE* stream)
{
    std::wstring wide;
    if (!zelUtf8ToWide(path, wide))
        return nullptr;
    // Reopens the C stream on the path for text writing, which empties the file.
    return _wfreopen(wide.c_str(), L"wt", stream);
}

bool zelPlatformFileWindows::DirectoryExists(const char* path)
{
    // A null or empty path counts as an existing directory.
    if (path == nullptr || *path == '\0')
        return true;
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool zelPlatformFileWindows::CreateDirectory(const char* path)
{
    std::wstring wide;
    if (!zelUtf8ToWide(path, wide))
        return false;
    // A directory that already exists counts as success.
    return CreateDirectoryW(wide.c_str(), nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool zelPlatformFileWindows::RemoveDirectory(const char* path)
{
    std::wstring wide;
    if (zelUtf8ToWide(path, wide))
        RemoveDirectoryW(wide.c_str());
    // The result is judged by what remains, not by the call: a path that never existed also
    // returns true.
    return !DirectoryExists(path);
}

bool zelPlatformFileWindows::RemoveDirectoryTree(const char* path)
{
    std::wstring list;
    if (!zelUtf8ToWide(path, list) || list.empty())
        return false;
    // The shell's list form: the path, its terminating zero and one more.
    list.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.hwnd = nullptr;
    operation.wFunc = FO_DELETE;
    operation.pFrom = list.c_str();
    operation.pTo = nullptr;
    // Shows no confirmation, no error box and no progress window. Success is again judged by
    // whether the directory is gone.
    operation.fFlags = FOF_NOERRORUI | FOF_NOCONFIRMATION | FOF_SILENT;
    SHFileOperationW(&operation);
    return !DirectoryExists(path);
}

bool zelPlatformFileWindows::Move(const char* destination, const char* source)
{
    std::wstring wideSource;
    std::wstring wideDestination;
    if (!zelUtf8ToWide(source, wideSource) || !zelUtf8ToWide(destination, wideDestination))
        return false;
    // MOVEFILE_COPY_ALLOWED lets a move to another volume copy the file and delete the source.
    // Without MOVEFILE_REPLACE_EXISTING, an existing destination makes the move fail.
    return MoveFileExW(wideSource.c_str(), wideDestination.c_str(), MOVEFILE_COPY_ALLOWED) != 0;
}

bool zelPlatformFileWindows::GetDirectoryId(const char* path, zelDirectoryId& out)
{
    std::wstring wide;
    if (!zelUtf8ToWide(path, wide))
        return false;
    // Access 0 with FILE_FLAG_BACKUP_SEMANTICS opens the directory only to read its information.
    // The full share mode keeps the open from being refused over other openers' sharing.
    HANDLE hDirectory = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (hDirectory == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION information;
    const bool ok = GetFileInformationByHandle(hDirectory, &information) != 0 &&
                    (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    CloseHandle(hDirectory);
    if (!ok)
        return false;
    // The volume serial number and the file index together identify the directory, so two paths to
    // the same directory give equal ids.
    out.qwDevice = information.dwVolumeSerialNumber;
    out.qwIndex = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return true;
}
