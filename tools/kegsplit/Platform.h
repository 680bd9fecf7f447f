// The two tables of function pointers through which kegsplit reaches the operating
// system: process exit, message boxes, files and directories. The format code never
// names a system call; it calls the helpers at the bottom of this header.
//
// Every path handed to a table entry is UTF-8.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

struct DirListing;
struct DirEntry;

struct PlatformTable
{
    int (*alwaysOne)();
    void (*exitSuccess)();
    void (*exitFailure)();
    int (*askMessageBox)(const char* caption, const char* text, int isError);
    bool (*isExiting)();
    const char* (*homePath)();
    const char* (*basePath)();
    DirListing* (*openDir)(const char* path);
    DirEntry* (*readDir)(DirListing* listing);
    int (*closeDir)(DirListing* listing);
    void (*rewindDir)(DirListing* listing);
    long (*tellDir)(DirListing* listing);
    void (*seekDir)(DirListing* listing, long position);
    const char* (*entryName)(const DirEntry* entry);
};

struct AppPlatformTable
{
    void (*reserved1)();
    void (*infoExit)(const char* fmt, va_list args);
    void (*fatalError)(const char* fmt, va_list args);
    void (*reserved4)();
    FILE* (*openFile)(const char* path, const char* mode);
    bool (*fileExists)(const char* path);
    bool (*isDirectory)(const char* path);
    bool (*makeDirectory)(const char* path);
    bool (*removeFile)(const char* path);
};

// The process-wide tables. `Platform` starts with portable defaults; `AppPlatform`
// is empty until InstallPlatformEntries runs.
extern PlatformTable Platform;
extern AppPlatformTable AppPlatform;

// Fills both tables with this platform's entries (files, directories, message
// boxes). Implemented once per platform.
void InstallPlatformEntries();

// The portable defaults of `Platform`, restored by tests.
PlatformTable DefaultPlatformTable();

// Helpers over the tables.
[[noreturn]] void fatalError(const char* fmt, ...) __attribute__((format(gnu_printf, 1, 2)));
[[noreturn]] void infoExit(const char* fmt, ...) __attribute__((format(gnu_printf, 1, 2)));
FILE* openFile(const char* path, const char* mode);
bool fileExists(const char* path);
bool isDirectory(const char* path);
bool makeDirectory(const char* path);
bool removeFile(const char* path);

// Ends the write of a file opened for output: its buffered tail is flushed and the
// stream's error flag checked before it is closed, since a close alone does not report
// every failed flush on every platform. When `written` is false (a write already
// failed) or the flush, the error flag or the close fails, the partial file at `path`
// is removed. True when the whole file reached the disk.
bool FinishWrite(FILE* file, const char* path, bool written);

// Writes a whole buffer to a new file; a short write removes the file. True when
// every byte was written.
bool WriteWholeFile(const char* path, const void* buffer, size_t count);
