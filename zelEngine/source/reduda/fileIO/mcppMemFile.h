#pragma once
// Memory files for a C preprocessor library: its open hook loads a whole file through
// the engine's file system and hands back a small file object whose operations stand in
// for fseek, fread, fgets, fwrite and fclose; its buffer-release hook frees the loaded
// bytes when such a file is closed. Both hooks are constant data, in place before any
// initialiser runs.

#include <cstdint>

struct McppMemFile;

using McppMemSeekFn = int32_t (*)(McppMemFile* file, int32_t offset, int32_t whence);
using McppMemReadFn = uint64_t (*)(McppMemFile* file, void* destination, uint64_t size, uint64_t count);
using McppMemGetsFn = char* (*)(char* destination, int32_t n, McppMemFile* file);
using McppMemWriteFn = uint64_t (*)(McppMemFile* file, const void* source, uint64_t size, uint64_t count);
using McppMemCloseFn = int32_t (*)(McppMemFile* file);
using McppMemNopFn = int32_t (*)(McppMemFile* file);

// Allocated with malloc by the open hook; the loaded bytes belong to it until it closes.
struct McppMemFile
{
    void* pReserved0;  // left to the preprocessor library (null)
    void* pReserved1;  // left to the preprocessor library (null)
    char* pStart;      // the file's bytes, null for an empty file
    char* pCursor;     // between start and end
    char* pEnd;        // start plus the file's size
    McppMemSeekFn pfnSeek;
    McppMemReadFn pfnRead;
    McppMemGetsFn pfnGets;
    McppMemWriteFn pfnWrite;
    McppMemCloseFn pfnClose;
    McppMemNopFn pfnNop;
};
static_assert(sizeof(McppMemFile) == 88, "a memory file is eleven pointer-sized fields");

// The whole file named (resolved against the base path) in a new memory file, or null
// when it cannot be read; in developer mode a miss is reported as a warning.
McppMemFile* McppMemOpen(const char* name);
void McppMemFreeBuffer(void* buffer);

int32_t McppMemSeek(McppMemFile* file, int32_t offset, int32_t whence);
uint64_t McppMemRead(McppMemFile* file, void* destination, uint64_t size, uint64_t count);
char* McppMemGets(char* destination, int32_t n, McppMemFile* file);
uint64_t McppMemWrite(McppMemFile* file, const void* source, uint64_t size, uint64_t count);
int32_t McppMemClose(McppMemFile* file);
int32_t McppMemNop(McppMemFile* file);

// The two hooks the preprocessor library calls.
using McppMemOpenHook = McppMemFile* (*)(const char* name);
using McppMemFreeBufferHook = void (*)(void* buffer);
extern McppMemOpenHook g_pfnMcppMemOpen;
extern McppMemFreeBufferHook g_pfnMcppMemFreeBuffer;
