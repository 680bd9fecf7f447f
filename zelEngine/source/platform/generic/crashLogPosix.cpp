// The crash writer's POSIX platform: it runs in the job guard's signal handler, on the
// worker's alternate stack, so it uses async-signal-safe calls only (open, read, write,
// lseek, close, mmap, uname, sysinfo, clock_gettime, process_vm_readv for reads that may
// fault). What those cannot give (the user name, the executable's path, the time-zone
// offset, the processor count) is gathered once when the writer is installed.
//
// Modules come from /proc/self/maps (every ELF file mapped from its start), their sections
// and preferred base from each ELF file; context lines from the ucontext (debug and branch
// values 0). There is no minidump: the archive holds CRASHLOG.TXT only.
#include <elf.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <cstring>
#include <ctime>

#include "reduda/memory/crashFormat.h"
#include "reduda/memory/crashLog.h"
#include "reduda/memory/crashLogPlatform.h"

namespace
{
// Bounds the saved executable path, and together with 128 more bytes for the address, permission,
// offset, device and inode fields, one line of /proc/self/maps.
constexpr size_t PathMax = 4096;
// Upper limit on the module table; BuildModuleTable stops reading maps once this many modules are
// kept.
constexpr uint64_t MaxModules = 1024;
// Windows' number for an x64 processor, the report's processor type.
constexpr uint32_t ProcessorTypeAmd64 = 8664;
// The user part of a 47-bit address space.
constexpr uint64_t UserAddressSpace = uint64_t{1} << 47;
// Windows' context flags for what the report fills: control, integer, segment and
// floating-point registers of an x64 context.
constexpr uint32_t ContextFlagsFilled = 0x10000F;

// The static values below are filled by Prepare, outside the signal handler, and only read
// afterwards by the handler-side methods; until Prepare runs, the flags stay false and the counts
// keep their defaults.
char s_szExecutablePath[PathMax];
constinit bool s_bExecutableKnown = false;
char s_szUserName[256];
constinit bool s_bUserKnown = false;
constinit long s_lUtcOffset = 0;
constinit uint32_t s_dwProcessors = 1;
constinit uint64_t s_qwPageSize = 4096;
// Static storage for the context that getcontext fills when the crash info brings none.
ucontext_t s_ownContext;

// Reads /proc/self/maps line by line into a fixed buffer.
class zelMapsReader
{
public:
    // A file that fails to open leaves m_iFile negative, and Next then returns false at once, so
    // callers that skip IsOpen just see an empty map.
    zelMapsReader() : m_iFile(open("/proc/self/maps", O_RDONLY | O_CLOEXEC)) {}
    ~zelMapsReader()
    {
        if (m_iFile >= 0)
            close(m_iFile);
    }
    zelMapsReader(const zelMapsReader&) = delete;
    zelMapsReader& operator=(const zelMapsReader&) = delete;

    bool IsOpen() const { return m_iFile >= 0; }

    struct Line
    {
        uint64_t m_qwStart;
        uint64_t m_qwEnd;
        uint64_t m_qwOffset;
        const char* m_szPath; // "" for an anonymous mapping
    };

    // Refills m_buffer with read whenever it is used up, so one line may span two reads.
    // Characters past the m_line capacity are dropped, so an overlong line is truncated rather
    // than split. A last line without a newline is still returned; false comes only at end of file
    // with no characters pending. For "7f12a000-7f12c000 r-xp 00001000 08:01 1234 /usr/lib/x.so"
    // it gives start 0x7f12a000, end 0x7f12c000, offset 0x1000 and the path "/usr/lib/x.so".
    bool Next(Line& line)
    {
        size_t length = 0;
        for (;;) {
            if (m_uPos == m_uFilled) {
                m_uPos = 0;
                const ssize_t got = m_iFile >= 0 ? read(m_iFile, m_buffer, sizeof m_buffer) : 0;
                m_uFilled = got > 0 ? static_cast<size_t>(got) : 0;
                if (m_uFilled == 0) {
                    if (length == 0)
                        return false;
                    break;
                }
            }
            const char c = m_buffer[m_uPos++];
            if (c == '\n')
                break;
            if (length + 1 < sizeof m_line)
                m_line[length++] = c;
        }
        m_line[length] = '\0';
        const char* p = m_line;
        line.m_qwStart = Hex(p);
        ++p; // '-'
        line.m_qwEnd = Hex(p);
        p = SkipField(p); // perms
        line.m_qwOffset = Hex(p);
        p = SkipField(p); // device
        p = SkipField(p); // inode
        while (*p == ' ')
            ++p;
        // The path points into m_line, so it is only valid until the next call to Next.
        line.m_szPath = p;
        return true;
    }

private:
    // Accepts lowercase hex digits only, as the maps file writes them, and leaves p on the first
    // other character, such as the '-' between start and end.
    static uint64_t Hex(const char*& p)
    {
        while (*p == ' ')
            ++p;
        uint64_t value = 0;
        for (;; ++p) {
            if (*p >= '0' && *p <= '9')
                value = value * 16 + static_cast<uint64_t>(*p - '0');
            else if (*p >= 'a' && *p <= 'f')
                value = value * 16 + static_cast<uint64_t>(*p - 'a' + 10);
            else
                return value;
        }
    }
    static const char* SkipField(const char* p)
    {
        while (*p == ' ')
            ++p;
        while (*p && *p != ' ')
            ++p;
        return p;
    }

    int m_iFile;
    char m_buffer[4096];
    size_t m_uPos = 0;
    size_t m_uFilled = 0;
    char m_line[PathMax + 128];
};

// Truncates to capacity - 1 characters and always terminates when capacity is nonzero; a zero
// capacity writes nothing.
void CopyText(char* out, size_t capacity, const char* text)
{
    size_t i = 0;
    for (; text[i] && i + 1 < capacity; ++i)
        out[i] = text[i];
    if (capacity)
        out[i] = '\0';
}

const char* FilePart(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// A short read counts as failure, so callers never work with a partly filled header.
bool ReadFileAt(int file, uint64_t offset, void* out, size_t size)
{
    return pread(file, out, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// The lowest page-aligned virtual address and the end of the loadable segments.
bool LoadRange(const Elf64_Phdr* phdrs, uint32_t count, uint64_t& low, uint64_t& high)
{
    low = UINT64_MAX;
    high = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (phdrs[i].p_type != PT_LOAD)
            continue;
        // Each segment's address is rounded down to its alignment: p_vaddr 0x1234 with p_align
        // 0x1000 gives 0x1000. An alignment of 0 or 1 keeps the address unchanged. The end is not
        // rounded.
        const uint64_t begin = phdrs[i].p_vaddr & ~(phdrs[i].p_align > 1 ? phdrs[i].p_align - 1 : 0);
        if (begin < low)
            low = begin;
        if (phdrs[i].p_vaddr + phdrs[i].p_memsz > high)
            high = phdrs[i].p_vaddr + phdrs[i].p_memsz;
    }
    // False when no PT_LOAD segment exists, since low then keeps its starting value.
    return low != UINT64_MAX;
}

bool IsElf64(const Elf64_Ehdr& header)
{
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64;
}

// Sections and preferred base from the file on disk; false leaves the module without them.
bool ReadModuleFile(zelCrashModule& module, uint64_t memoryLow)
{
    const int file = open(module.m_szPath, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    bool bDone = false;
    Elf64_Ehdr header;
    Elf64_Phdr phdrs[64];
    uint64_t low = 0;
    uint64_t high = 0;
    // The preferred base is the lowest load address of the file's own program headers. The checks
    // keep the headers within the 64-entry array and make sure they have the expected size before
    // reading.
    if (ReadFileAt(file, 0, &header, sizeof header) && IsElf64(header) && header.e_phoff >= sizeof header &&
        header.e_phnum <= 64 && header.e_phentsize == sizeof(Elf64_Phdr) &&
        ReadFileAt(file, header.e_phoff, phdrs, header.e_phnum * sizeof(Elf64_Phdr)) &&
        LoadRange(phdrs, header.e_phnum, low, high)) {
        module.m_qwPreferredBase = low;
        module.m_bPreferredBaseKnown = true;
        bDone = true;
    }
    // Sections: the allocated ones, at the load bias of the in-memory image.
    Elf64_Shdr names;
    // Sections are read only if the program headers were usable, and only through the section-name
    // table header.
    if (bDone && header.e_shentsize == sizeof(Elf64_Shdr) && header.e_shnum != 0 && header.e_shnum < 4096 &&
        header.e_shstrndx < header.e_shnum &&
        ReadFileAt(file, header.e_shoff + uint64_t{header.e_shstrndx} * sizeof(Elf64_Shdr), &names, sizeof names)) {
        // Sized for every section, so count can never pass the allocation even if all sections are
        // kept. A failed allocation ends the loop at once and leaves the module with no sections.
        auto* sections = static_cast<zelCrashSection*>(zelCrashAllocate(header.e_shnum * sizeof(zelCrashSection)));
        uint64_t count = 0;
        for (uint32_t i = 0; sections && i < header.e_shnum; ++i) {
            Elf64_Shdr section;
            if (!ReadFileAt(file, header.e_shoff + uint64_t{i} * sizeof(Elf64_Shdr), &section, sizeof section))
                break;
            // Skips sections not loaded into memory, empty ones, and those below the image's
            // lowest address, since they would map below the module start.
            if (!(section.sh_flags & SHF_ALLOC) || section.sh_size == 0 || section.sh_addr < memoryLow)
                continue;
            zelCrashSection& record = sections[count++];
            std::memset(record.m_szName, 0, sizeof record.m_szName);
            if (section.sh_name < names.sh_size)
                pread(file, record.m_szName, 8, static_cast<off_t>(names.sh_offset + section.sh_name));
            record.m_szName[8] = '\0';
            // Moves the file address into memory: a section at sh_addr 0x2000 with memoryLow 0 in
            // a module at 0x7f0000000000 starts at 0x7f0000002000.
            record.m_qwStart = module.m_qwStart + (section.sh_addr - memoryLow);
            record.m_qwEnd = record.m_qwStart + section.sh_size;
        }
        zelCrashSortByStart(sections, count);
        module.m_pSections = sections;
        module.m_qwSectionCount = sections ? count : 0;
    }
    close(file);
    return bDone;
}

// Walks the frames with the unwinder, keeping the context's frame and its callers. The
// writer runs below that frame, on the same thread: a signal's frame is the one whose
// instruction is the fault's; a context captured by a call (a C++ exception's) belongs
// to the first frame whose stack pointer is not below the captured one. (The unwinder's
// CFA of a reported frame is the value its callee began with: that frame's own stack
// pointer.)
struct zelUnwindState
{
    uint64_t m_qwRip;
    uint64_t m_qwRsp;
    bool m_bByStack;
    uint64_t* m_pFrames;
    size_t m_uMax;
    size_t m_uCount;
    bool m_bFound;
};

_Unwind_Reason_Code UnwindStep(struct _Unwind_Context* context, void* pState)
{
    auto* state = static_cast<zelUnwindState*>(pState);
    int bBeforeInstruction = 0;
    const uint64_t ip = _Unwind_GetIPInfo(context, &bBeforeInstruction);
    if (!state->m_bFound) {
        // Frames before the context's own are skipped. In stack mode, those are frames whose CFA
        // lies below the captured stack pointer. In signal mode, those are frames whose
        // instruction differs from the captured one.
        if (state->m_bByStack ? _Unwind_GetCFA(context) < state->m_qwRsp : ip != state->m_qwRip)
            return _URC_NO_REASON;
        state->m_bFound = true;
    }
    // Recording stops at a zero instruction address or when the caller's array is full.
    if (ip == 0 || state->m_uCount == state->m_uMax)
        return _URC_END_OF_STACK;
    state->m_pFrames[state->m_uCount++] = ip;
    return _URC_NO_REASON;
}

// Days since 1970-01-01 to a civil date.
void CivilFromDays(int64_t days, int& year, int& month, int& day)
{
    // Shifts day 0 to a March-based calendar so leap days fall at the end of each year; 146097 is
    // the number of days in 400 years. Tracing day 0: days 719468, era 4, dayOfEra 135080,
    // yearOfEra 369, dayOfYear 306, monthIndex 10, which gives day 1, month 1 and year 1970.
    days += 719468;
    // Rounds toward negative infinity for dates before the shifted epoch.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}
} // namespace

// Does nothing here, since this platform writes no minidump.
void zelCrashLogSetDumpLibrary(const char*)
{
}

// Collects what the signal-safe calls cannot give. It must run before any crash is written, or the
// user name and path are reported as unknown and the offset, processor count and page size keep
// their defaults.
void zelCrashPlatform::Prepare()
{
    // readlink adds no terminator, so one byte is held back for it, and a failed call leaves an
    // empty string.
    const ssize_t length = readlink("/proc/self/exe", s_szExecutablePath, sizeof s_szExecutablePath - 1);
    s_bExecutableKnown = length > 0;
    s_szExecutablePath[length > 0 ? length : 0] = '\0';

    struct passwd entry;
    struct passwd* result = nullptr;
    char buffer[1024];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &result) == 0 && result && result->pw_name) {
        CopyText(s_szUserName, sizeof s_szUserName, result->pw_name);
        s_bUserKnown = true;
    }

    const time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local))
        s_lUtcOffset = local.tm_gmtoff;
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    s_dwProcessors = processors > 0 ? static_cast<uint32_t>(processors) : 1;
    const long pageSize = sysconf(_SC_PAGESIZE);
    s_qwPageSize = pageSize > 0 ? static_cast<uint64_t>(pageSize) : 4096;
}

bool zelCrashPlatform::Capture(const zelCrashInfo& info, zelCrashFacts& facts)
{
    facts.m_dwCode = info.m_dwCode;
    const ucontext_t* context = static_cast<const ucontext_t*>(info.m_pContext);
    if (!context) {
        // None given: the writer's own stands in.
        getcontext(&s_ownContext);
        context = &s_ownContext;
    }
    // Fills a Windows-style x64 register record from the Linux general registers.
    const greg_t* g = context->uc_mcontext.gregs;
    zelCrashRegisters& r = facts.m_registers;
    r.m_dwContextFlags = ContextFlagsFilled;
    // CS is taken from the low 16 bits of the combined segment word and SS from its top 16 bits.
    r.m_dwSegCs = static_cast<uint32_t>(g[REG_CSGSFS] & 0xFFFF);
    r.m_dwSegSs = static_cast<uint32_t>((static_cast<uint64_t>(g[REG_CSGSFS]) >> 48) & 0xFFFF);
    r.m_dwEFlags = static_cast<uint32_t>(g[REG_EFL]);
    // The floating-point state pointer can be null, and MXCSR is then reported as 0.
    r.m_dwMxCsr = context->uc_mcontext.fpregs ? context->uc_mcontext.fpregs->mxcsr : 0;
    r.Rax = static_cast<uint64_t>(g[REG_RAX]);
    r.Rcx = static_cast<uint64_t>(g[REG_RCX]);
    r.Rdx = static_cast<uint64_t>(g[REG_RDX]);
    r.Rbx = static_cast<uint64_t>(g[REG_RBX]);
    r.Rsp = static_cast<uint64_t>(g[REG_RSP]);
    r.Rbp = static_cast<uint64_t>(g[REG_RBP]);
    r.Rsi = static_cast<uint64_t>(g[REG_RSI]);
    r.Rdi = static_cast<uint64_t>(g[REG_RDI]);
    r.R8 = static_cast<uint64_t>(g[REG_R8]);
    r.R9 = static_cast<uint64_t>(g[REG_R9]);
    r.R10 = static_cast<uint64_t>(g[REG_R10]);
    r.R11 = static_cast<uint64_t>(g[REG_R11]);
    r.R12 = static_cast<uint64_t>(g[REG_R12]);
    r.R13 = static_cast<uint64_t>(g[REG_R13]);
    r.R14 = static_cast<uint64_t>(g[REG_R14]);
    r.R15 = static_cast<uint64_t>(g[REG_R15]);
    r.Rip = static_cast<uint64_t>(g[REG_RIP]);

    const siginfo_t* signal = static_cast<const siginfo_t*>(info.m_pSignalInfo);
    // Only for this code with signal info present: the first parameter becomes 8 for an
    // instruction fetch, 1 for a write and 0 otherwise, and the second is the faulting address.
    if (signal && info.m_dwCode == 0xC0000005) {
        // The page-fault error bits: 2 a write, 16 an instruction fetch.
        const uint64_t error = static_cast<uint64_t>(g[REG_ERR]);
        facts.m_dwParameterCount = 2;
        facts.m_qwParameters[0] = (error & 16) ? 8 : ((error & 2) ? 1 : 0);
        facts.m_qwParameters[1] = reinterpret_cast<uint64_t>(signal->si_addr);
    }
    return true;
}

bool zelCrashPlatform::ExecutablePath(char* out, size_t capacity)
{
    if (!s_bExecutableKnown)
        return false;
    CopyText(out, capacity, s_szExecutablePath);
    return true;
}

intptr_t zelCrashPlatform::CreateArchive(const char* path)
{
    // O_SYNC makes each write reach the file before it returns, and O_TRUNC drops any earlier
    // archive at this path.
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_SYNC, 0644);
    return file < 0 ? -1 : file;
}

void zelCrashPlatform::WriteFile(intptr_t file, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    // Loops over partial writes; an error or a zero-byte write ends the loop silently, leaving the
    // rest unwritten.
    while (size > 0) {
        const ssize_t written = write(static_cast<int>(file), bytes, size);
        if (written <= 0)
            return;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
}

void zelCrashPlatform::SeekFile(intptr_t file, uint64_t position)
{
    lseek(static_cast<int>(file), static_cast<off_t>(position), SEEK_SET);
}

uint64_t zelCrashPlatform::TellFile(intptr_t file)
{
    const off_t position = lseek(static_cast<int>(file), 0, SEEK_CUR);
    return position < 0 ? 0 : static_cast<uint64_t>(position);
}

void zelCrashPlatform::CloseFile(intptr_t file)
{
    close(static_cast<int>(file));
}

bool zelCrashPlatform::ReadMemory(uint64_t address, void* out, size_t size)
{
    iovec local{out, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    // Reading its own process this way gives an error for unmapped addresses instead of a fault in
    // the handler. A partial read counts as failure.
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

void* zelCrashPlatform::AllocatePages(size_t size)
{
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

// Keeps only absolute-path mappings at file offset 0 whose first bytes in memory are a 64-bit ELF
// header, one entry per path. Each module's end is its start plus the size of its load range, and
// its sections come from the file on disk.
bool zelCrashPlatform::BuildModuleTable(zelCrashModuleTable& table)
{
    zelMapsReader maps;
    if (!maps.IsOpen())
        return false;
    auto* modules = static_cast<zelCrashModule*>(zelCrashAllocate(MaxModules * sizeof(zelCrashModule)));
    if (!modules)
        return false;
    uint64_t count = 0;
    zelMapsReader::Line line;
    while (count < MaxModules && maps.Next(line)) {
        if (line.m_qwOffset != 0 || line.m_szPath[0] != '/')
            continue;
        // A library mapped in several pieces shows its path more than once; only the first mapping
        // from offset 0 is kept.
        bool bSeen = false;
        for (uint64_t i = 0; i < count && !bSeen; ++i)
            bSeen = std::strcmp(modules[i].m_szPath, line.m_szPath) == 0;
        if (bSeen)
            continue;
        // A module is an ELF image mapped from its start; other mapped files are not.
        Elf64_Ehdr header;
        if (!ReadMemory(line.m_qwStart, &header, sizeof header) || !IsElf64(header))
            continue;
        Elf64_Phdr phdrs[64];
        uint64_t low = 0;
        uint64_t high = 0;
        if (header.e_phnum > 64 || header.e_phentsize != sizeof(Elf64_Phdr) ||
            !ReadMemory(line.m_qwStart + header.e_phoff, phdrs, header.e_phnum * sizeof(Elf64_Phdr)) ||
            !LoadRange(phdrs, header.e_phnum, low, high))
            return false;

        const size_t pathLength = std::strlen(line.m_szPath);
        // The path is copied out, because the line's text is overwritten by the next call to Next.
        char* path = static_cast<char*>(zelCrashAllocate(pathLength + 1));
        if (!path)
            return false;
        std::memcpy(path, line.m_szPath, pathLength + 1);
        zelCrashModule& module = modules[count++];
        module.m_szPath = path;
        module.m_szName = FilePart(path);
        module.m_qwStart = line.m_qwStart;
        module.m_qwEnd = line.m_qwStart + (high - low);
        module.m_qwPreferredBase = low;
        // Starts unknown; ReadModuleFile sets it to true only if the file on disk can be parsed.
        module.m_bPreferredBaseKnown = false;
        module.m_pSections = nullptr;
        module.m_qwSectionCount = 0;
        ReadModuleFile(module, low);
    }
    // Modules are sorted by start address, since the maps order is not relied on.
    zelCrashSortByStart(modules, count);
    table.m_qwCount = count;
    table.m_pModules = modules;
    return true;
}

void zelCrashPlatform::FaultingModuleName(uint64_t address, char* out, size_t capacity)
{
    // "Unknown" stays when no mapping holds the address, or when the mapping that holds it has no
    // absolute path.
    CopyText(out, capacity, "Unknown");
    zelMapsReader maps;
    zelMapsReader::Line line;
    while (maps.Next(line)) {
        if (address >= line.m_qwStart && address < line.m_qwEnd) {
            if (line.m_szPath[0] == '/')
                CopyText(out, capacity, FilePart(line.m_szPath));
            return;
        }
    }
}

bool zelCrashPlatform::LocalTimeText(char* out, size_t capacity)
{
    timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
    const int64_t local = static_cast<int64_t>(now.tv_sec) + s_lUtcOffset;
    // C++ division truncates toward zero, so a negative remainder is moved into the previous day:
    // a local time of -1 gives day -1 and second 86399.
    int64_t days = local / 86400;
    int64_t seconds = local % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    CivilFromDays(days, year, month, day);
    // To an even second, as the system's file dates keep it.
    zelCrashFormat::Format(out, capacity, "%d/%d/%d %02d:%02d:%02d", month, day, year, static_cast<int>(seconds / 3600),
                           static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60 & ~int64_t{1}));
    return true;
}

bool zelCrashPlatform::UserName(char* out, size_t capacity)
{
    if (!s_bUserKnown)
        return false;
    CopyText(out, capacity, s_szUserName);
    return true;
}

// Reads up to three dotted numbers from the kernel release; parsing stops at the first other
// character. So "6.8.0-45-generic" gives 6, 8, 0, and "5.15" gives 5, 15, 0.
bool zelCrashPlatform::OsVersion(uint32_t& major, uint32_t& minor, uint32_t& build)
{
    utsname name;
    if (uname(&name) != 0)
        return false;
    uint32_t* parts[3] = {&major, &minor, &build};
    const char* p = name.release;
    for (uint32_t* part : parts) {
        *part = 0;
        while (*p >= '0' && *p <= '9')
            *part = *part * 10 + static_cast<uint32_t>(*p++ - '0');
        if (*p == '.')
            ++p;
    }
    return true;
}

void zelCrashPlatform::Processors(uint32_t& count, uint32_t& type)
{
    count = s_dwProcessors;
    type = ProcessorTypeAmd64;
}

bool zelCrashPlatform::MemoryStatus(zelCrashMemoryStatus& status)
{
    struct sysinfo info;
    if (sysinfo(&info) != 0)
        return false;
    // A mem_unit of 0 is treated as 1 byte.
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    status.m_qwTotalPhys = info.totalram * unit;
    status.m_qwAvailPhys = info.freeram * unit;
    status.m_qwTotalPageFile = info.totalswap * unit;
    status.m_qwAvailPageFile = info.freeswap * unit;
    // The load is the used share in whole percent: 16 GiB total with 4 GiB free gives 100 - 25 =
    // 75.
    status.m_dwMemoryLoad = status.m_qwTotalPhys
                                ? static_cast<uint32_t>(100 - status.m_qwAvailPhys * 100 / status.m_qwTotalPhys)
                                : 0;
    status.m_qwTotalVirtual = UserAddressSpace;
    status.m_qwAvailVirtual = UserAddressSpace;
    const int file = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (file >= 0) {
        char text[128];
        const ssize_t got = read(file, text, sizeof text - 1);
        close(file);
        uint64_t pages = 0;
        // The first field of statm is the process's total size in pages. With 1000 pages of 4096
        // bytes, 4096000 bytes are subtracted from the 47-bit space. A size that reaches the whole
        // space leaves the full amount reported as available.
        for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i)
            pages = pages * 10 + static_cast<uint64_t>(text[i] - '0');
        if (pages * s_qwPageSize < UserAddressSpace)
            status.m_qwAvailVirtual = UserAddressSpace - pages * s_qwPageSize;
    }
    return true;
}

size_t zelCrashPlatform::Backtrace(const zelCrashFacts& facts, uint64_t* frames, size_t maxFrames, bool& bFault)
{
    bFault = false;
    const bool bSignal = facts.m_pInfo && facts.m_pInfo->m_pSignalInfo;
    // Without signal info, the context was captured by a call, so the starting frame is found by
    // stack pointer rather than by instruction.
    zelUnwindState state{facts.m_registers.Rip, facts.m_registers.Rsp, !bSignal, frames, maxFrames, 0, false};
    _Unwind_Backtrace(&UnwindStep, &state);
    if (!state.m_bFound && maxFrames > 0 && facts.m_registers.Rip != 0) {
        // The unwinder did not reach the faulting frame: its instruction alone.
        frames[0] = facts.m_registers.Rip;
        return 1;
    }
    return state.m_uCount;
}

uint64_t zelCrashPlatform::StackBase(const zelCrashFacts& facts)
{
    // The top of the mapping that holds the stack pointer: what the thread library gives
    // as the thread's stack end.
    zelMapsReader maps;
    zelMapsReader::Line line;
    const uint64_t rsp = facts.m_registers.Rsp;
    // Falls back to the stack pointer itself when no mapping contains it.
    while (maps.Next(line))
        if (rsp >= line.m_qwStart && rsp < line.m_qwEnd)
            return line.m_qwEnd;
    return rsp;
}

// Does nothing here, since the archive holds only the text log.
void zelCrashPlatform::AppendDump(const zelCrashFacts&, const char*)
{
}

void zelCrashPlatform::Pause()
{
    // Sleeps 1 millisecond.
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
}
