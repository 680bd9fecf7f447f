// The crash writer's Windows platform: the exception record and context of the job
// guard's vectored handler, the process's modules with their PE headers, the system's
// unwind tables for the backtrace, direct file calls, and a minidump from "DBGHELP.DLL"
// when it loads.
#include "platform/windows/windowsIncludes.h"

#include <dbghelp.h>
#include <psapi.h>

#include <cstring>

#include "reduda/cvar.h"
#include "reduda/memory/crashFormat.h"
#include "reduda/memory/crashLog.h"
#include "reduda/memory/crashLogPlatform.h"

namespace
{
// Each module's file name is first tried in a buffer of ModulePathStart bytes, which doubles after
// each cut result; the next size above ModulePathMax gives up. So the sizes tried are 520, 1040, …
// 33280, and 66560 ends the table.
constexpr DWORD ExecutablePathMax = 518;
constexpr DWORD ModulePathStart = 520;
constexpr DWORD ModulePathMax = 65536;
constexpr DWORD DumpCopyChunk = 260;
constexpr WORD PeMagic64 = 0x20B;

// The library that AppendDump loads for the minidump writer; zelCrashLogSetDumpLibrary may replace
// the name.
constinit const char* s_szDumpLibrary = "DBGHELP.DLL";
// Filled by Capture when the crash brings no context record; ContextOf falls back to it for the
// backtrace.
CONTEXT s_capturedContext;

// Copies at most capacity - 1 characters and always terminates when capacity is nonzero; with
// capacity 4, "Unknown" becomes "Unk". A capacity of 0 writes nothing.
void CopyText(char* out, size_t capacity, const char* text)
{
    size_t i = 0;
    for (; text[i] && i + 1 < capacity; ++i)
        out[i] = text[i];
    if (capacity)
        out[i] = '\0';
}

// Returns the text after the last backslash or slash; a path without one comes back whole, and one
// ending in a separator gives an empty string.
const char* FilePart(const char* path)
{
    const char* part = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            part = p + 1;
    return part;
}

// Prefers the context record of the crash's exception pointers; otherwise it uses the context that
// Capture stored.
const CONTEXT* ContextOf(const zelCrashFacts& facts)
{
    const auto* pointers = static_cast<const EXCEPTION_POINTERS*>(facts.m_pInfo ? facts.m_pInfo->m_pExceptionPointers
                                                                                : nullptr);
    return pointers && pointers->ContextRecord ? pointers->ContextRecord : &s_capturedContext;
}

// The preferred base written in the module file; false when the file cannot be read.
bool ReadPreferredBase(const char* path, uint64_t& preferredBase)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool bRead = false;
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS64 nt;
    DWORD got = 0;
    // The NT headers are read only when e_lfanew points past the DOS header. Only an image whose
    // optional header carries the 64-bit magic yields a base. On any failed read or seek,
    // preferredBase keeps its value.
    static_assert(sizeof dos == 64 && sizeof nt == 264, "the headers the file is checked against");
    if (::ReadFile(file, &dos, sizeof dos, &got, nullptr) && got == sizeof dos && dos.e_magic == IMAGE_DOS_SIGNATURE &&
        dos.e_lfanew >= static_cast<LONG>(sizeof dos) &&
        SetFilePointer(file, dos.e_lfanew, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
        ::ReadFile(file, &nt, sizeof nt, &got, nullptr) && got == sizeof nt && nt.OptionalHeader.Magic == PeMagic64) {
        preferredBase = nt.OptionalHeader.ImageBase;
        bRead = true;
    }
    CloseHandle(file);
    return bRead;
}

using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                          PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);
using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
} // namespace

void zelCrashLogSetDumpLibrary(const char* name)
{
    s_szDumpLibrary = name;
}

void zelCrashPlatform::Prepare()
{
}

bool zelCrashPlatform::Capture(const zelCrashInfo& info, zelCrashFacts& facts)
{
    // Without a context record, the current thread's registers are captured instead. These are
    // then the writer's own registers, not those at the fault.
    const auto* pointers = static_cast<const EXCEPTION_POINTERS*>(info.m_pExceptionPointers);
    const CONTEXT* context = pointers ? pointers->ContextRecord : nullptr;
    if (!context) {
        RtlCaptureContext(&s_capturedContext);
        context = &s_capturedContext;
    }
    // The code passed in stands unless an exception record replaces it. The parameter count keeps
    // the record's full number, while at most two parameters are copied.
    facts.m_dwCode = info.m_dwCode;
    if (pointers && pointers->ExceptionRecord) {
        const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
        facts.m_dwCode = record.ExceptionCode;
        facts.m_dwParameterCount = record.NumberParameters;
        for (DWORD i = 0; i < 2 && i < record.NumberParameters; ++i)
            facts.m_qwParameters[i] = record.ExceptionInformation[i];
    }
    zelCrashRegisters& r = facts.m_registers;
    r.m_dwSegCs = context->SegCs;
    r.m_dwSegSs = context->SegSs;
    r.m_dwContextFlags = context->ContextFlags;
    r.m_dwMxCsr = context->MxCsr;
    r.m_dwEFlags = context->EFlags;
    r.Rax = context->Rax;
    r.Rcx = context->Rcx;
    r.Rdx = context->Rdx;
    r.Rbx = context->Rbx;
    r.Rsp = context->Rsp;
    r.Rbp = context->Rbp;
    r.Rsi = context->Rsi;
    r.Rdi = context->Rdi;
    r.R8 = context->R8;
    r.R9 = context->R9;
    r.R10 = context->R10;
    r.R11 = context->R11;
    r.R12 = context->R12;
    r.R13 = context->R13;
    r.R14 = context->R14;
    r.R15 = context->R15;
    r.Rip = context->Rip;
    r.Dr0 = context->Dr0;
    r.Dr1 = context->Dr1;
    r.Dr2 = context->Dr2;
    r.Dr3 = context->Dr3;
    r.Dr6 = context->Dr6;
    r.Dr7 = context->Dr7;
    r.DebugControl = context->DebugControl;
    r.LastBranchToRip = context->LastBranchToRip;
    r.LastBranchFromRip = context->LastBranchFromRip;
    r.LastExceptionToRip = context->LastExceptionToRip;
    r.LastExceptionFromRip = context->LastExceptionFromRip;
    return true;
}

bool zelCrashPlatform::ExecutablePath(char* out, size_t capacity)
{
    // At most ExecutablePathMax bytes are used. A result that fills the whole buffer counts as cut
    // and gives false.
    const DWORD size = capacity < ExecutablePathMax ? static_cast<DWORD>(capacity) : ExecutablePathMax;
    const DWORD length = GetModuleFileNameA(nullptr, out, size);
    return length != 0 && length < size;
}

intptr_t zelCrashPlatform::CreateArchive(const char* path)
{
    // The file is opened without sharing and with write-through. An existing file is truncated.
    // Failure is returned as -1, otherwise the handle is returned as an integer.
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    return file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(file);
}

void zelCrashPlatform::WriteFile(intptr_t file, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        DWORD written = 0;
        // A single ::WriteFile takes a DWORD length, so large buffers go in pieces of at most
        // 0x40000000 bytes; 3 GiB takes three writes. A failure or a zero-byte write ends the loop
        // silently.
        const DWORD part = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        if (!::WriteFile(reinterpret_cast<HANDLE>(file), bytes, part, &written, nullptr) || written == 0)
            return;
        bytes += written;
        size -= written;
    }
}

void zelCrashPlatform::SeekFile(intptr_t file, uint64_t position)
{
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(position);
    SetFilePointerEx(reinterpret_cast<HANDLE>(file), distance, nullptr, FILE_BEGIN);
}

uint64_t zelCrashPlatform::TellFile(intptr_t file)
{
    // Moving by zero from the current position reports that position. Failure reads as 0, just
    // like the start of the file.
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    LARGE_INTEGER position;
    if (!SetFilePointerEx(reinterpret_cast<HANDLE>(file), zero, &position, FILE_CURRENT))
        return 0;
    return static_cast<uint64_t>(position.QuadPart);
}

void zelCrashPlatform::CloseFile(intptr_t file)
{
    CloseHandle(reinterpret_cast<HANDLE>(file));
}

bool zelCrashPlatform::ReadMemory(uint64_t address, void* out, size_t size)
{
    // Reads through ReadProcessMemory on the own process, so an unreadable address yields false
    // instead of a fault. A partial read also counts as failure.
    SIZE_T got = 0;
    return ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(address), out, size, &got) &&
           got == size;
}

void* zelCrashPlatform::AllocatePages(size_t size)
{
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

bool zelCrashPlatform::BuildModuleTable(zelCrashModuleTable& table)
{
    HANDLE process = GetCurrentProcess();
    DWORD needed = 0;
    // The first call, with no buffer, only asks how many bytes the handle list needs.
    if (!K32EnumProcessModules(process, nullptr, 0, &needed) || needed == 0)
        return false;
    auto* handles = static_cast<HMODULE*>(zelCrashAllocate(needed));
    if (!handles)
        return false;
    DWORD filled = 0;
    if (!K32EnumProcessModules(process, handles, needed, &filled))
        return false;
    // Modules may load between the two calls. Taking the smaller byte count keeps the count within
    // the buffer that was allocated.
    const DWORD count = (filled < needed ? filled : needed) / sizeof(HMODULE);
    auto* modules = static_cast<zelCrashModule*>(zelCrashAllocate(count * sizeof(zelCrashModule)));
    if (!modules)
        return false;
    for (DWORD i = 0; i < count; ++i) {
        // The file name into a buffer that doubles while it is too small.
        char* path = nullptr;
        for (DWORD size = ModulePathStart;; size *= 2) {
            if (size > ModulePathMax)
                return false;
            path = static_cast<char*>(zelCrashAllocate(size));
            if (!path)
                return false;
            const DWORD length = GetModuleFileNameA(handles[i], path, size);
            if (length != 0 && length < size)
                break;
        }
        // A module handle is its load address. The headers are read from memory, and the image's
        // extent there is SizeOfImage bytes from that address.
        const auto* image = reinterpret_cast<const uint8_t*>(handles[i]);
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
        if (dos->e_magic != IMAGE_DOS_SIGNATURE)
            return false;
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(image + dos->e_lfanew);
        if (nt->OptionalHeader.Magic != PeMagic64)
            return false;
        zelCrashModule& module = modules[i];
        module.m_szPath = path;
        module.m_szName = FilePart(path);
        module.m_qwStart = reinterpret_cast<uint64_t>(image);
        module.m_qwEnd = module.m_qwStart + nt->OptionalHeader.SizeOfImage;
        // The in-memory header's base is replaced by the file's value whenever the file can be
        // read. m_bPreferredBaseKnown records whether that read succeeded.
        module.m_qwPreferredBase = nt->OptionalHeader.ImageBase;
        module.m_bPreferredBaseKnown = ReadPreferredBase(path, module.m_qwPreferredBase);

        const WORD sectionCount = nt->FileHeader.NumberOfSections;
        // The extra byte keeps the request nonzero for a module with no sections.
        auto* sections = static_cast<zelCrashSection*>(zelCrashAllocate(sectionCount * sizeof(zelCrashSection) + 1));
        if (!sections)
            return false;
        const IMAGE_SECTION_HEADER* header = IMAGE_FIRST_SECTION(nt);
        for (WORD s = 0; s < sectionCount; ++s) {
            zelCrashSection& section = sections[s];
            // Section names are eight bytes and need not be terminated, so the ninth character is
            // set to zero.
            std::memcpy(section.m_szName, header[s].Name, 8);
            section.m_szName[8] = '\0';
            section.m_qwStart = module.m_qwStart + header[s].VirtualAddress;
            section.m_qwEnd = section.m_qwStart + header[s].Misc.VirtualSize;
        }
        // Sections within each module are sorted by start, and then the modules themselves are
        // sorted, presumably so that addresses can be looked up in order.
        zelCrashSortByStart(sections, sectionCount);
        module.m_pSections = sections;
        module.m_qwSectionCount = sectionCount;
    }
    zelCrashSortByStart(modules, count);
    table.m_qwCount = count;
    table.m_pModules = modules;
    return true;
}

void zelCrashPlatform::FaultingModuleName(uint64_t address, char* out, size_t capacity)
{
    CopyText(out, capacity, "Unknown");
    MEMORY_BASIC_INFORMATION info;
    // For image memory, the allocation base of the region holding the address is the module
    // handle. For any other memory, GetModuleFileNameA fails and "Unknown" stays.
    if (!VirtualQuery(reinterpret_cast<const void*>(address), &info, sizeof info))
        return;
    char path[ExecutablePathMax + 2];
    const DWORD length = GetModuleFileNameA(static_cast<HMODULE>(info.AllocationBase), path, ExecutablePathMax);
    if (length == 0 || length >= ExecutablePathMax)
        return;
    path[length] = '\0';
    CopyText(out, capacity, FilePart(path));
}

bool zelCrashPlatform::LocalTimeText(char* out, size_t capacity)
{
    FILETIME system;
    FILETIME local;
    WORD date = 0;
    WORD time = 0;
    GetSystemTimeAsFileTime(&system);
    if (!FileTimeToLocalFileTime(&system, &local) || !FileTimeToDosDateTime(&local, &date, &time))
        return false;
    // The DOS date packs day in bits 0-4, month in 5-8 and years since 1980 from bit 9. The time
    // packs seconds/2 in bits 0-4, minutes in 5-10 and hours from bit 11, so seconds are even. The
    // text is printed as month/day/year.
    zelCrashFormat::Format(out, capacity, "%d/%d/%d %02d:%02d:%02d", (date >> 5) & 0xF, date & 0x1F,
                           (date >> 9) + 1980, time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
    return true;
}

bool zelCrashPlatform::UserName(char* out, size_t capacity)
{
    // size is in/out. A buffer too small for the name makes GetUserNameA fail, and the result is
    // false.
    DWORD size = static_cast<DWORD>(capacity);
    return GetUserNameA(out, &size) != 0;
}

bool zelCrashPlatform::OsVersion(uint32_t& major, uint32_t& minor, uint32_t& build)
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (!ntdll)
        return false;
    // RtlGetVersion is looked up in ntdll at run time. It returns status 0 on success.
    auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (!rtlGetVersion)
        return false;
    OSVERSIONINFOW version;
    std::memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    if (rtlGetVersion(&version) != 0)
        return false;
    major = version.dwMajorVersion;
    minor = version.dwMinorVersion;
    build = version.dwBuildNumber;
    return true;
}

void zelCrashPlatform::Processors(uint32_t& count, uint32_t& type)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    count = info.dwNumberOfProcessors;
    type = info.dwProcessorType;
}

bool zelCrashPlatform::MemoryStatus(zelCrashMemoryStatus& status)
{
    MEMORYSTATUSEX memory;
    // GlobalMemoryStatusEx requires dwLength to be set before the call.
    memory.dwLength = sizeof memory;
    if (!GlobalMemoryStatusEx(&memory))
        return false;
    status.m_dwMemoryLoad = memory.dwMemoryLoad;
    status.m_qwTotalPhys = memory.ullTotalPhys;
    status.m_qwAvailPhys = memory.ullAvailPhys;
    status.m_qwTotalPageFile = memory.ullTotalPageFile;
    status.m_qwAvailPageFile = memory.ullAvailPageFile;
    status.m_qwTotalVirtual = memory.ullTotalVirtual;
    status.m_qwAvailVirtual = memory.ullAvailVirtual;
    return true;
}

size_t zelCrashPlatform::Backtrace(const zelCrashFacts& facts, uint64_t* frames, size_t maxFrames, bool& bFault)
{
    bFault = false;
    // The walk steps a static copy of the context, so the captured context itself stays unchanged.
    static CONTEXT s_walk;
    s_walk = *ContextOf(facts);
    size_t count = 0;
    // The walk stops at maxFrames, at a zero instruction pointer, or when a stack read fails. In
    // that last case bFault is set and the frames gathered so far are kept.
    while (count < maxFrames && s_walk.Rip != 0) {
        frames[count++] = s_walk.Rip;
        DWORD64 imageBase = 0;
        // For a function with unwind data, RtlVirtualUnwind moves the copied context to the
        // caller's frame in place.
        PRUNTIME_FUNCTION entry = RtlLookupFunctionEntry(s_walk.Rip, &imageBase, nullptr);
        if (entry) {
            void* handlerData = nullptr;
            DWORD64 establisherFrame = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, s_walk.Rip, entry, &s_walk, &handlerData,
                             &establisherFrame, nullptr);
        } else {
            // A frame without unwind data: the return address is on top of the stack.
            uint64_t returnAddress = 0;
            if (!ReadMemory(s_walk.Rsp, &returnAddress, sizeof returnAddress)) {
                bFault = true;
                break;
            }
            s_walk.Rip = returnAddress;
            // Popping the return address steps the stack pointer past it. For example, Rsp 0x1000
            // becomes 0x1008.
            s_walk.Rsp += 8;
        }
    }
    return count;
}

uint64_t zelCrashPlatform::StackBase(const zelCrashFacts&)
{
    // This is the stack base of the thread running the writer, taken from its TEB; the facts are
    // not used.
    return reinterpret_cast<uint64_t>(reinterpret_cast<const NT_TIB*>(NtCurrentTeb())->StackBase);
}

void zelCrashPlatform::AppendDump(const zelCrashFacts& facts, const char* executablePath)
{
    // Any failure to load the library, find the function or create the file leaves the archive
    // without a dump.
    HMODULE library = LoadLibraryA(s_szDumpLibrary);
    if (!library)
        return;
    auto writeDump = reinterpret_cast<MiniDumpWriteDumpFn>(
        reinterpret_cast<void*>(GetProcAddress(library, "MiniDumpWriteDump")));
    if (!writeDump)
        return;

    // The executable's path with its last three characters replaced by "dmp".
    static char s_dumpPath[ExecutablePathMax + 1];
    // For example, "C:\\game\\app.exe" becomes "C:\\game\\app.dmp". A path shorter than three
    // characters writes no dump.
    CopyText(s_dumpPath, sizeof s_dumpPath, executablePath);
    const size_t length = std::strlen(s_dumpPath);
    if (length < 3)
        return;
    std::memcpy(s_dumpPath + length - 3, "dmp", 3);
    HANDLE file = CreateFileA(s_dumpPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;

    MINIDUMP_EXCEPTION_INFORMATION exception;
    exception.ThreadId = GetCurrentThreadId();
    exception.ExceptionPointers =
        static_cast<EXCEPTION_POINTERS*>(facts.m_pInfo ? facts.m_pInfo->m_pExceptionPointers : nullptr);
    exception.ClientPointers = FALSE;
    // A full-memory dump is written when the win_mdmpwithheap variable is set, and a normal one
    // otherwise. Exception information goes in only when the crash has exception pointers.
    const MINIDUMP_TYPE type = win_mdmpwithheap.GetBool() ? MiniDumpWithFullMemory : MiniDumpNormal;
    writeDump(GetCurrentProcess(), GetCurrentProcessId(), file, type,
              exception.ExceptionPointers ? &exception : nullptr, nullptr, nullptr);

    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size))
        size.QuadPart = 0;
    // The tar header needs the dump's size before its bytes. The dump is therefore written to disk
    // first, measured, then read back from the start in DumpCopyChunk-byte pieces and padded to
    // the archive's block size. Afterwards the temporary file is deleted.
    WriteTarHeader(FilePart(s_dumpPath), static_cast<uint64_t>(size.QuadPart));
    zelTarWriter& tar = zelCrashTarWriter();
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    uint8_t chunk[DumpCopyChunk];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file, chunk, sizeof chunk, &got, nullptr) || got == 0)
            break;
        tar.Write(chunk, got);
    }
    tar.PadToBlock();
    CloseHandle(file);
    DeleteFileA(s_dumpPath);
}

void zelCrashPlatform::Pause()
{
    // Sleeps for one millisecond.
    Sleep(1);
}
