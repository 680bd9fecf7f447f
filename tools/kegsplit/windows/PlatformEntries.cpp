// Windows entries of the platform tables. The two exits show their message in a
// message box (when askMessageBox wants it shown) and write nothing to the console;
// files and directories go through the wide-character calls, every UTF-8 path
// converted to UTF-16 first.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "DirListing.h"
#include "Platform.h"
#include "WindowsPath.h"

namespace
{
// The message is cut by vsnprintf to at most 1023 bytes plus the terminator; a longer text loses
// its end rather than failing.
constexpr const char* ProgramName = "kegsplit";
constexpr size_t MessageBufferSize = 1024;

void ShowAndExit(const char* fmt, va_list args, int isError, void (*exitEntry)())
{
    char text[MessageBufferSize];
    std::vsnprintf(text, sizeof text, fmt, args);
    // A zero from askMessageBox skips the box, but the exit below runs either way, so neither exit
    // writes anything to the console.
    if (Platform.askMessageBox(ProgramName, text, isError) != 0)
        MessageBoxA(nullptr, text, ProgramName, MB_OK | (isError ? MB_ICONERROR : MB_ICONINFORMATION));
    exitEntry();
}

// Each exit reads its exit entry from Platform when it is called, so whichever entry is installed
// at that moment ends the process.
void InfoExit(const char* fmt, va_list args) { ShowAndExit(fmt, args, 0, Platform.exitSuccess); }
void FatalError(const char* fmt, va_list args) { ShowAndExit(fmt, args, 1, Platform.exitFailure); }
void Nothing() {}

FILE* OpenFile(const char* path, const char* mode)
{
    std::wstring widePath, wideMode;
    if (!Utf8ToWide(path, widePath) || !Utf8ToWide(mode, wideMode))
        return nullptr;
    return _wfopen(widePath.c_str(), wideMode.c_str());
}

// False both for text that is not valid UTF-8 and for a path the system cannot query, so the
// callers treat a bad name as a missing file.
bool Attributes(const char* path, DWORD& attributes)
{
    std::wstring wide;
    if (!Utf8ToWide(path, wide))
        return false;
    attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES;
}

bool FileExists(const char* path)
{
    DWORD attributes;
    return Attributes(path, attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsDirectory(const char* path)
{
    // A null or empty path counts as a directory without asking the system.
    if (path == nullptr || *path == '\0')
        return true;
    DWORD attributes;
    return Attributes(path, attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool MakeDirectory(const char* path)
{
    std::wstring wide;
    if (!Utf8ToWide(path, wide))
        return false;
    // A name that already exists counts as success; a missing parent is not created, so one call
    // makes one level at most.
    return CreateDirectoryW(wide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool RemoveFile(const char* path)
{
    std::wstring wide;
    return Utf8ToWide(path, wide) && _wremove(wide.c_str()) == 0;
}
}

void InstallPlatformEntries()
{
    // Listing entries go into Platform; the file and exit entries make up AppPlatform, with
    // Nothing filling the two slots that do nothing here.
    InstallDirListing(Platform);
    AppPlatform = AppPlatformTable{
        Nothing, InfoExit, FatalError, Nothing, OpenFile, FileExists, IsDirectory, MakeDirectory, RemoveFile,
    };
}
