// POSIX entries of the platform tables. There are no message boxes here: a message
// that would be shown in one goes to standard error, prefixed with the program name.
#include <sys/stat.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "DirListing.h"
#include "Platform.h"

namespace
{
constexpr const char* ProgramName = "kegsplit";
constexpr size_t MessageBufferSize = 1024;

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
    if (path == nullptr || *path == '\0')
        return true;
    mode_t mode;
    return StatMode(path, mode) && S_ISDIR(mode);
}

bool MakeDirectory(const char* path)
{
    return ::mkdir(path, 0777) == 0 || errno == EEXIST;
}

// Every PNG costs libpng and zlib some 300 KB of buffers, freed when the image is done,
// and every map its texture lump of a few MB. With glibc's defaults such frees hand the
// memory back to the kernel (the top of the heap, or a block of its own), and the next
// image or map faults it in again page by page: over the thousands of images of a
// -convert run that churn costs up to a third of its time. Serving blocks of up to
// 32 MB from the heap and keeping up to 32 MB of freed memory lets them be reused.
void KeepFreedMemoryForReuse()
{
#ifdef __GLIBC__
    constexpr int ReuseLimit = 32 << 20;
    mallopt(M_MMAP_THRESHOLD, ReuseLimit);
    mallopt(M_TRIM_THRESHOLD, ReuseLimit);
#endif
}
}

void InstallPlatformEntries()
{
    KeepFreedMemoryForReuse();
    InstallDirListing(Platform);
    AppPlatform = AppPlatformTable{
        Nothing, InfoExit, FatalError, Nothing, OpenFile, FileExists, IsDirectory, MakeDirectory,
    };
}
