// POSIX entries of the platform tables. There are no message boxes here: a message
// that would be shown in one goes to standard error, prefixed with the program name.
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "DirListing.h"
#include "Platform.h"

namespace
{
constexpr const char* ProgramName = "kegsplit";
constexpr size_t MessageBufferSize = 1024;

// vsnprintf cuts the message to 1023 characters. When askMessageBox returns nonzero, the text goes
// to standard error instead, after standard output is flushed so that earlier output comes first.
// exitEntry runs in both cases.
void ShowAndExit(const char* fmt, va_list args, int isError, void (*exitEntry)())
{
    char text[MessageBufferSize];
    std::vsnprintf(text, sizeof text, fmt, args);
    if (Platform.askMessageBox(ProgramName, text, isError) != 0)
    {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", ProgramName, text);
        std::fflush(stderr);
    }
    exitEntry();
}

void InfoExit(const char* fmt, va_list args) { ShowAndExit(fmt, args, 0, Platform.exitSuccess); }
void FatalError(const char* fmt, va_list args) { ShowAndExit(fmt, args, 1, Platform.exitFailure); }
// Fills the table's slots that need no work on this platform.
void Nothing() {}

FILE* OpenFile(const char* path, const char* mode)
{
    return std::fopen(path, mode);
}

bool StatMode(const char* path, mode_t& mode)
{
    struct stat info;
    if (::stat(path, &info) != 0)
        return false;
    mode = info.st_mode;
    return true;
}

bool FileExists(const char* path)
{
    mode_t mode;
    return StatMode(path, mode) && !S_ISDIR(mode);
}

bool IsDirectory(const char* path)
{
    // A null or empty path counts as a directory.
    if (path == nullptr || *path == '\0')
        return true;
    mode_t mode;
    return StatMode(path, mode) && S_ISDIR(mode);
}

bool MakeDirectory(const char* path)
{
    // A path that already exists counts as made.
    return ::mkdir(path, 0777) == 0 || errno == EEXIST;
}

bool RemoveFile(const char* path)
{
    return std::remove(path) == 0;
}
}

void InstallPlatformEntries()
{
    InstallDirListing(Platform);
    // The table is filled by position, so the order of these entries must match AppPlatformTable's
    // fields.
    AppPlatform = AppPlatformTable{
        Nothing, InfoExit, FatalError, Nothing, OpenFile, FileExists, IsDirectory, MakeDirectory, RemoveFile,
    };
}
