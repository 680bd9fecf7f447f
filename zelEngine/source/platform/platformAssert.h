#pragma once
// The platform's part of the assertion handler: the reader/writer lock over the ignore
// list, the exclusive creation of a report file, the backtrace, and the question
// (zelAssertAskPlatform, declared with the handler).

#include <cstdint>
#include <cstdio>

// The ignore list's lock: constant-initialised, usable before any initialiser runs, never
// destroyed (Windows: a slim reader/writer lock; POSIX: a pthread reader/writer lock).
void zelAssertLockShared();
void zelAssertUnlockShared();
void zelAssertLockExclusive();
void zelAssertUnlockExclusive();

enum class zelReportCreate
{
    Created,
    Exists,  // the name is taken (by a file, a folder or anything else)
    Failed,  // any other error: no report file
};

// Creates the file at path (UTF-8, engine separators) only when nothing has that name,
// and opens it for writing as text. Null unless the outcome is Created.
std::FILE* zelAssertCreateReportFile(const char* path, zelReportCreate& outcome);

// Opens the file at path for writing as text, replacing what it held.
std::FILE* zelAssertReplaceReportFile(const char* path);

// The return addresses of the calling stack, the caller of this function first, walked
// with the platform's unwind information; at most capacity. Gives the count.
uint32_t zelAssertCaptureBacktrace(uint64_t* addresses, uint32_t capacity);
