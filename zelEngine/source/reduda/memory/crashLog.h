#pragma once
// The crash writer: when code inside a job faults (an access violation, a division by
// zero, any structured exception, a C++ exception that escapes), it records what happened
// in "crashlog.tar" next to the executable: the text report "CRASHLOG.TXT" and, where the
// platform's debugging-help library is available, a minidump of the process.
//
// It is the job guard's crash filter (platform/platformJobGuard.h), installed by the
// static crash-log object made at start-up. It runs on the faulting thread (on POSIX in
// the guard's signal handler, on the thread's alternate stack) and keeps off the heap:
// its module table comes from pages of its own, its text from a fixed buffer, its output
// goes through direct file calls.
//
// It runs at most once per thread. Two threads faulting at once are kept apart by a
// process-wide flag: the second waits for the first to finish its archive and returns 1
// without writing, so one intact archive stays.

#include <cstddef>
#include <cstdint>

#include "platform/platformJobGuard.h"

// The filter's answer: 1 after the archive was written (or another thread wrote it), 0
// when this thread already ran the writer or the archive could not be created.
int32_t WriteCrashLog(const zelCrashInfo& info);

// One 512-byte ustar header through the tar writer at its current position: the name
// (at most 99 bytes), mode 0644, the size (eleven octal digits, or the base-256 form
// above 8 GiB - 1), the time of zelPlatformApp::CurrentTime, its checksum, a regular file.
void WriteTarHeader(const char* name, uint64_t size);

// The exception's name from the table of the crash report ("an Unknown" for a code not in it).
const char* zelCrashExceptionName(uint32_t code);

// The tar writer: the archive's file and the three operations on it. Tests put an
// in-memory archive in place of the file.
struct zelTarWriter
{
    intptr_t m_hFile = -1;
    bool m_bOpen = false;
    // The position of the text member's header.
    uint64_t m_qwHeaderPos = 0;
    void (*m_pfnWrite)(intptr_t file, const void* data, size_t size) = nullptr;
    void (*m_pfnSeek)(intptr_t file, uint64_t position) = nullptr;
    uint64_t (*m_pfnTell)(intptr_t file) = nullptr;

    void Write(const void* data, size_t size) { m_pfnWrite(m_hFile, data, size); }
    void Seek(uint64_t position) { m_pfnSeek(m_hFile, position); }
    uint64_t Tell() { return m_pfnTell(m_hFile); }
    // Zero bytes up to the next multiple of 512.
    void PadToBlock();
};

// The library the minidump comes from, "DBGHELP.DLL" unless set (tests name one that does
// not exist). POSIX writes no minidump and ignores it.
void zelCrashLogSetDumpLibrary(const char* name);

// The process-wide tar writer.
zelTarWriter& zelCrashTarWriter();

// The text buffer: formatted writes of at most 1024 characters each, written to the
// archive whenever it holds more than 7168 bytes before a write, and by Flush.
namespace zelCrashText
{
inline constexpr size_t BufferSize = 8192;
inline constexpr size_t FlushThreshold = 7168;

void Printf(const char* format, ...);
void Flush();
}

// The static object of the start-up order: its constructor gathers what the writer cannot
// gather inside a signal handler (POSIX) and installs the writer as the job guard's
// filter; its destructor, at process exit, closes an archive a run left open with the two
// closing zero blocks.
class zelCrashLog
{
public:
    zelCrashLog();
    ~zelCrashLog();
    zelCrashLog(const zelCrashLog&) = delete;
    zelCrashLog& operator=(const zelCrashLog&) = delete;

    // Closes an open archive: two zero blocks, then the file.
    static void CloseOpenArchive();
};
extern zelCrashLog g_crashLog;
