/*
 * Supplies the portable defaults of the platform table and the helpers that forward to the
 * application table. Only the first exit request calls std::exit. fatalError and infoExit hand the
 * message to the installed entry and then end the process themselves, aborting when no entry is
 * installed. Writes end in FinishWrite, which removes a partial file.
 */
#include "Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace
{
bool s_exiting = false;

int DefaultAlwaysOne() { return 1; }
int DefaultAskMessageBox(const char*, const char*, int) { return -1; }
bool DefaultIsExiting() { return s_exiting; }
const char* DefaultPath() { return "./"; }
DirListing* DefaultOpenDir(const char*) { return nullptr; }
DirEntry* DefaultReadDir(DirListing*) { return nullptr; }
int DefaultCloseDir(DirListing*) { return 0; }
void DefaultRewindDir(DirListing*) {}
long DefaultTellDir(DirListing*) { return -1; }
void DefaultSeekDir(DirListing*, long) {}
const char* DefaultEntryName(const DirEntry*) { return ""; }

// The first exit request ends the process; a later one (from code that runs while
// the process is already exiting) returns at once.
void ExitWith(int code)
{
    if (s_exiting)
        return;
    // Set before std::exit, so a request from code running during the exit returns instead of
    // calling std::exit again.
    s_exiting = true;
    std::exit(code);
}

void DefaultExitSuccess() { ExitWith(0); }
void DefaultExitFailure() { ExitWith(-1); }
}

PlatformTable DefaultPlatformTable()
{
    // The entries must follow the field order of PlatformTable; homePath and basePath share
    // DefaultPath.
    return PlatformTable{
        DefaultAlwaysOne, DefaultExitSuccess, DefaultExitFailure, DefaultAskMessageBox,
        DefaultIsExiting, DefaultPath,        DefaultPath,        DefaultOpenDir,
        DefaultReadDir,   DefaultCloseDir,    DefaultRewindDir,   DefaultTellDir,
        DefaultSeekDir,   DefaultEntryName,
    };
}

PlatformTable Platform = DefaultPlatformTable();
AppPlatformTable AppPlatform = {};

// An exit request made while the process is already exiting must still not return
// into its caller, which expects the program to be gone.
[[noreturn]] static void ExitAgain(int code)
{
    // std::_Exit skips the stream flushing that std::exit would do, so it is done here first.
    std::fflush(nullptr);
    std::_Exit(code);
}

void fatalError(const char* fmt, ...)
{
    if (AppPlatform.fatalError == nullptr)
        std::abort();
    va_list args;
    va_start(args, fmt);
    AppPlatform.fatalError(fmt, args);
    va_end(args);
    // Reached only if the installed entry returns; the process ends with -1 either way.
    ExitAgain(-1);
}

void infoExit(const char* fmt, ...)
{
    if (AppPlatform.infoExit == nullptr)
        std::abort();
    va_list args;
    va_start(args, fmt);
    AppPlatform.infoExit(fmt, args);
    va_end(args);
    ExitAgain(0);
}

FILE* openFile(const char* path, const char* mode)
{
    return AppPlatform.openFile(path, mode);
}

bool fileExists(const char* path)
{
    return AppPlatform.fileExists(path);
}

bool isDirectory(const char* path)
{
    return AppPlatform.isDirectory(path);
}

bool makeDirectory(const char* path)
{
    return AppPlatform.makeDirectory(path);
}

bool removeFile(const char* path)
{
    return AppPlatform.removeFile(path);
}

bool WriteWholeFile(const char* path, const void* buffer, size_t count)
{
    // Cleared so that errno after a failed open reflects only this call.
    errno = 0;
    FILE* file = openFile(path, "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(buffer, 1, count, file) == count;
    return FinishWrite(file, path, written);
}

bool FinishWrite(FILE* file, const char* path, bool written)
{
    // Both checks run before the close, because a closed stream can no longer be queried.
    const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
    const bool closed = std::fclose(file) == 0;
    if (written && flushed && closed)
        return true;
    // The result is not checked, since the write has already failed either way.
    removeFile(path);
    return false;
}
