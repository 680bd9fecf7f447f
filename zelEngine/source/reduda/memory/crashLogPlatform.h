#pragma once
// What the crash writer asks of the platform (platform/generic/crashLogPosix.cpp or
// platform/windows/crashLogWindows.cpp). Every operation is safe inside a signal handler
// or exception filter: no heap, no locks, faulting reads caught.

#include <cstddef>
#include <cstdint>

#include "platform/platformJobGuard.h"

// The x64 register set of the report's context lines.
struct zelCrashRegisters
{
    uint32_t m_dwSegCs = 0;
    uint32_t m_dwSegSs = 0;
    uint32_t m_dwContextFlags = 0;
    uint32_t m_dwMxCsr = 0;
    uint32_t m_dwEFlags = 0;
    uint64_t Rax = 0, Rcx = 0, Rdx = 0, Rbx = 0, Rsp = 0, Rbp = 0, Rsi = 0, Rdi = 0;
    uint64_t R8 = 0, R9 = 0, R10 = 0, R11 = 0, R12 = 0, R13 = 0, R14 = 0, R15 = 0;
    uint64_t Rip = 0;
    uint64_t Dr0 = 0, Dr1 = 0, Dr2 = 0, Dr3 = 0, Dr6 = 0, Dr7 = 0;
    uint64_t DebugControl = 0, LastBranchToRip = 0, LastBranchFromRip = 0;
    uint64_t LastExceptionToRip = 0, LastExceptionFromRip = 0;
};

// The fault as the report needs it.
struct zelCrashFacts
{
    uint32_t m_dwCode = 0;
    uint32_t m_dwParameterCount = 0;
    uint64_t m_qwParameters[2] = {0, 0};
    zelCrashRegisters m_registers;
    // The platform's own record (EXCEPTION_POINTERS, or the ucontext).
    const zelCrashInfo* m_pInfo = nullptr;
};

// A section of a loaded module: the header's name (at most 8 bytes) and its range.
struct zelCrashSection
{
    char m_szName[9];
    uint64_t m_qwStart;
    uint64_t m_qwEnd;
};

struct zelCrashModule
{
    const char* m_szPath;
    const char* m_szName;
    uint64_t m_qwStart;
    uint64_t m_qwEnd;
    uint64_t m_qwPreferredBase;
    bool m_bPreferredBaseKnown;
    zelCrashSection* m_pSections;
    uint64_t m_qwSectionCount;
};

struct zelCrashModuleTable
{
    uint64_t m_qwCount = 0;
    zelCrashModule* m_pModules = nullptr;
};

// The memory status lines.
struct zelCrashMemoryStatus
{
    uint32_t m_dwMemoryLoad = 0;
    uint64_t m_qwTotalPhys = 0, m_qwAvailPhys = 0;
    uint64_t m_qwTotalPageFile = 0, m_qwAvailPageFile = 0;
    uint64_t m_qwTotalVirtual = 0, m_qwAvailVirtual = 0;
};

namespace zelCrashPlatform
{
// Called once when the writer is installed, outside any fault.
void Prepare();

bool Capture(const zelCrashInfo& info, zelCrashFacts& facts);
// The executable's full path (false: unknown).
bool ExecutablePath(char* out, size_t capacity);

// The archive: create for writing (replacing an older file), write, seek, tell, close.
intptr_t CreateArchive(const char* path);
void WriteFile(intptr_t file, const void* data, size_t size);
void SeekFile(intptr_t file, uint64_t position);
uint64_t TellFile(intptr_t file);
void CloseFile(intptr_t file);

// Copies size bytes from address; false when any of them cannot be read.
bool ReadMemory(uint64_t address, void* out, size_t size);
// Committed read-write pages straight from the system (null: none).
void* AllocatePages(size_t size);
// Fills the table with memory from zelCrashAllocate; false gives the table up.
bool BuildModuleTable(zelCrashModuleTable& table);
// The file part of the module whose image holds address ("Unknown" when none).
void FaultingModuleName(uint64_t address, char* out, size_t capacity);

// "%d/%d/%d %02d:%02d:%02d" (month, day, year, hour, minute, second); false: no time.
bool LocalTimeText(char* out, size_t capacity);
bool UserName(char* out, size_t capacity);
bool OsVersion(uint32_t& major, uint32_t& minor, uint32_t& build);
void Processors(uint32_t& count, uint32_t& type);
bool MemoryStatus(zelCrashMemoryStatus& status);

// The instruction addresses of the faulting thread's frames, from the fault's context,
// ending before a zero address; bFault when the walk met unreadable memory.
size_t Backtrace(const zelCrashFacts& facts, uint64_t* frames, size_t maxFrames, bool& bFault);
// The top of the faulting thread's stack (the stack is dumped below it).
uint64_t StackBase(const zelCrashFacts& facts);

// The minidump member, where the platform has one.
void AppendDump(const zelCrashFacts& facts, const char* executablePath);

// Waits a little (the second of two writers waits for the first).
void Pause();
}

// Sorts modules or sections by start address, in place. An insertion sort: no heap and no
// library call inside a fault, and the lists are short.
template <typename Record>
void zelCrashSortByStart(Record* records, uint64_t count)
{
    for (uint64_t i = 1; i < count; ++i)
        for (uint64_t j = i; j > 0 && records[j].m_qwStart < records[j - 1].m_qwStart; --j) {
            const Record swap = records[j];
            records[j] = records[j - 1];
            records[j - 1] = swap;
        }
}

// Memory for the module table from the writer's private page allocator: rounded up to 8
// bytes, taken from the current chunk, a new chunk of the request rounded up to 4096
// bytes when it has no room. Null when the system gives no pages.
void* zelCrashAllocate(size_t size);
