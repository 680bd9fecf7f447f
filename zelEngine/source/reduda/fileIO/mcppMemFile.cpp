/*
 * The preprocessor's memory files: the open hook reads a whole file into a malloc'd block and
 * wraps it in a malloc'd McppMemFile. That object's function fields point at the seek, read, gets,
 * write, close and no-op functions here. Every operation works on the cursor between pStart and
 * pEnd: read and write stop at pEnd, seek clamps into the block, and gets reads one byte at a time
 * through the file's own read field. Close passes the bytes to the release hook, then frees the
 * file object.
 */
#include "reduda/fileIO/mcppMemFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/platformApp.h"
#include "platform/platformFile.h"
#include "reduda/cvar.h"
#include "reduda/text/kstring.h"

// Both hooks point at this file's functions until reassigned.
constinit McppMemOpenHook g_pfnMcppMemOpen = McppMemOpen;
constinit McppMemFreeBufferHook g_pfnMcppMemFreeBuffer = McppMemFreeBuffer;

namespace
{
// Seek clamps and read and write stop at pEnd, so the cursor never passes the end and this is
// never negative.
uint64_t Remaining(const McppMemFile* file)
{
    return static_cast<uint64_t>(file->pEnd - file->pCursor);
}
}

McppMemFile* McppMemOpen(const char* name)
{
    // A null name is treated as an empty one.
    const zelStr resolved = ResolveBasePath(name != nullptr ? name : "");
    char* pBuffer = nullptr;
    const int64_t size = zelPlatformFile::Get().ReadFile(resolved.c_str(), &pBuffer);
    if (size < 0) {
        // A file that opened but could not be read whole leaves its block behind.
        std::free(pBuffer);
        if (developer.GetBool(0))
            zelPlatformApp::WarningFmt("mcpp_setopencallback: {} not found\n", name != nullptr ? name : "");
        return nullptr;
    }
    auto* file = static_cast<McppMemFile*>(std::malloc(sizeof(McppMemFile)));
    if (file == nullptr) {
        std::free(pBuffer);
        return nullptr;
    }
    file->pReserved0 = nullptr;
    file->pReserved1 = nullptr;
    file->pStart = pBuffer;
    file->pCursor = pBuffer;
    // An empty file gives size 0, so pEnd equals pStart and every read returns nothing.
    file->pEnd = pBuffer + size;
    file->pfnSeek = McppMemSeek;
    file->pfnRead = McppMemRead;
    file->pfnGets = McppMemGets;
    file->pfnWrite = McppMemWrite;
    file->pfnClose = McppMemClose;
    file->pfnNop = McppMemNop;
    return file;
}

void McppMemFreeBuffer(void* buffer)
{
    if (buffer != nullptr)
        std::free(buffer);
}

int32_t McppMemSeek(McppMemFile* file, int32_t offset, int32_t whence)
{
    // Worked out as distances from start, so that nothing points outside the block.
    const int64_t size = file->pEnd - file->pStart;
    int64_t target;
    // whence follows SEEK_SET, SEEK_CUR and SEEK_END; any other value gives -1 and leaves the
    // cursor. With 100 bytes and the cursor at 40, Seek(-50, 1) gives -10, clamped to 0.
    switch (whence) {
    case 0: target = 0; break;
    case 1: target = file->pCursor - file->pStart; break;
    case 2: target = size; break;
    default: return -1;
    }
    target = std::clamp<int64_t>(target + offset, 0, size);
    file->pCursor = file->pStart + target;
    return static_cast<int32_t>(target);
}

uint64_t McppMemRead(McppMemFile* file, void* destination, uint64_t size, uint64_t count)
{
    // A zero size or count reads nothing; a product that would overflow 64 bits is refused.
    if (size == 0 || count == 0 || count > UINT64_MAX / size)
        return 0;
    const uint64_t n = std::min(size * count, Remaining(file));
    if (n > 0)
        std::memcpy(destination, file->pCursor, n);
    file->pCursor += n;
    // Whole items are counted: 3 items of 4 bytes with 10 bytes left copies 10 bytes, moves the
    // cursor 10 and returns 2.
    return n / size;
}

char* McppMemGets(char* destination, int32_t n, McppMemFile* file)
{
    if (n <= 0)
        return nullptr;
    int32_t stored = 0;
    // At most n-1 characters are stored, leaving room for the terminator; carriage returns are
    // dropped uncounted, and a newline is kept and ends the line.
    while (stored < n - 1) {
        char c;
        if (file->pfnRead(file, &c, 1, 1) != 1)
            break;
        if (c == '\r')
            continue;
        destination[stored++] = c;
        if (c == '\n')
            break;
    }
    // Null only when nothing was stored and the data is used up, so a trailing line of only
    // carriage returns also gives null.
    if (stored == 0 && file->pCursor >= file->pEnd)
        return nullptr;
    destination[stored] = '\0';
    return destination;
}

uint64_t McppMemWrite(McppMemFile* file, const void* source, uint64_t size, uint64_t count)
{
    if (size == 0 || count == 0)
        return 0;
    const uint64_t room = Remaining(file);
    // Only whole items that fit before pEnd are written: with 10 bytes left and 4-byte items, 2
    // items (8 bytes).
    if (count > room / size)
        count = room / size;
    const uint64_t n = count * size;
    if (n > 0)
        std::memcpy(file->pCursor, source, n);
    file->pCursor += n;
    return count;
}

int32_t McppMemClose(McppMemFile* file)
{
    if (file == nullptr)
        return 0;
    // With a null release hook the bytes are not freed here, only the file object.
    if (g_pfnMcppMemFreeBuffer != nullptr && file->pStart != nullptr)
        g_pfnMcppMemFreeBuffer(file->pStart);
    std::free(file);
    return 0;
}

int32_t McppMemNop(McppMemFile*)
{
    return 0;
}
