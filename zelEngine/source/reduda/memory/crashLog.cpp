/*
 * Writes a crash archive from inside a fault handler. WriteCrashLog lets only one writer run per
 * process, and only once per thread. WriteArchive then builds the module table, captures the
 * fault's facts, derives the application name and archive path from the executable path, and opens
 * the archive. It writes a zero placeholder block and streams the text report through
 * zelCrashText::Printf into the fixed buffer and out to the tar writer. Once the size is known, it
 * seeks back to write the real header, pads, lets the platform append its dump and closes with two
 * zero blocks. All state sits in file-scope statics.
 */
#include "reduda/memory/crashLog.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

#include "platform/platformApp.h"
#include "reduda/memory/crashFormat.h"
#include "reduda/memory/crashLogPlatform.h"

namespace
{
struct zelExceptionName
{
    uint32_t m_dwCode;
    const char* m_szName;
};

// Searched linearly by zelCrashExceptionName. Each name carries its article, so the report reads
// "zel caused an Access Violation Exception".
constexpr zelExceptionName ExceptionNames[] = {
    {0x40010005, "a Ctrl+C"},
    {0x40010008, "a Ctrl+Brk"},
    {0x80000002, "a Data Type Misalignment"},
    {0x80000003, "a Breakpoint"},
    {0xC0000005, "an Access Violation"},
    {0xC0000006, "an In-Page Error"},
    {0xC0000017, "a No Memory"},
    {0xC000001D, "an Illegal Instruction"},
    {0xC0000025, "a Non-continuable Exception"},
    {0xC0000026, "an Invalid Disposition"},
    {0xC000008C, "an Array Bounds Exceeded"},
    {0xC000008D, "a Float Denormal Operand"},
    {0xC000008E, "a Float Divide by Zero"},
    {0xC000008F, "a Float Inexact Result"},
    {0xC0000090, "a Float Invalid Operation"},
    {0xC0000091, "a Float Overflow"},
    {0xC0000092, "a Float Stack Check"},
    {0xC0000093, "a Float Underflow"},
    {0xC0000094, "an Integer Divide by Zero"},
    {0xC0000095, "an Integer Overflow"},
    {0xC0000096, "a Privileged Instruction"},
    {0xC00000FD, "a Stack Overflow"},
    {0xC0000142, "a DLL Initialization Failure"},
    {0xE06D7363, "a C++ Exception"},
};
// Pins the entry count at 24; adding or removing an entry requires changing this check too.
static_assert(sizeof ExceptionNames / sizeof ExceptionNames[0] == 24);

constexpr const char* TextMemberName = "CRASHLOG.TXT";
constexpr const char* ArchiveName = "crashlog.tar";
constexpr size_t TarBlock = 512;
constexpr size_t ExecutablePathMax = 518;
// At most this many bytes of the stack are dumped.
constexpr uint64_t StackDumpMax = 0x6000;
constexpr size_t MaxBacktraceFrames = 256;

// constinit: these are initialised as constants before any dynamic initialiser runs, so nothing
// needs constructing at crash time.
constinit zelTarWriter s_tarWriter;

// The text buffer and how much of it is filled; one byte more for the NUL the formatter
// ends each write with, so that a full-length write after the threshold loses nothing.
char s_textBuffer[zelCrashText::BufferSize + 1];
constinit size_t s_uTextUsed = 0;

// The private allocator's current chunk.
constinit uint8_t* s_pChunk = nullptr;
constinit size_t s_uChunkLeft = 0;

// 0: no writer runs; 1: a writer runs.
constinit std::atomic<uint32_t> s_dwWriting{0};
// Set when the writer starts on a thread; never cleared.
constinit thread_local bool t_bWriterRan = false;

// The module table of the current run (empty when it could not be built).
constinit zelCrashModuleTable s_modules;

// Returns the text after the last '\\' or '/', or the whole path when there is none:
// "C:\game\zel.exe" gives "zel.exe".
const char* FilePart(const char* path)
{
    const char* part = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            part = p + 1;
    return part;
}

// Truncates to capacity - 1 characters and always terminates; capacity must be at least 1.
void CopyText(char* out, size_t capacity, const char* text)
{
    size_t i = 0;
    for (; text[i] && i + 1 < capacity; ++i)
        out[i] = text[i];
    out[i] = '\0';
}

// The binary search assumes the table is sorted by start address with non-overlapping [start, end)
// ranges. An empty table returns null at once.
const zelCrashModule* FindModule(uint64_t address)
{
    uint64_t low = 0;
    uint64_t high = s_modules.m_qwCount;
    while (low < high) {
        const uint64_t middle = low + (high - low) / 2;
        const zelCrashModule& module = s_modules.m_pModules[middle];
        if (address < module.m_qwStart)
            high = middle;
        else if (address >= module.m_qwEnd)
            low = middle + 1;
        else
            return &module;
    }
    return nullptr;
}

const zelCrashSection* FindSection(const zelCrashModule& module, uint64_t address)
{
    uint64_t low = 0;
    uint64_t high = module.m_qwSectionCount;
    while (low < high) {
        const uint64_t middle = low + (high - low) / 2;
        const zelCrashSection& section = module.m_pSections[middle];
        if (address < section.m_qwStart)
            high = middle;
        else if (address >= section.m_qwEnd)
            low = middle + 1;
        else
            return &section;
    }
    return nullptr;
}

// The symbol of an address: nothing when it lies in no module or no section of one.
void WriteSymbol(uint64_t address)
{
    const zelCrashModule* module = FindModule(address);
    if (!module)
        return;
    const zelCrashSection* section = FindSection(*module, address);
    if (!section)
        return;
    // Without a preferred base, only the offset into the module is shown. With one, the address is
    // rebased: start 0x7FF600000000, preferred base 0x140000000 and address 0x7FF600001234 print
    // 0000000140001234.
    if (!module->m_bPreferredBaseKnown)
        zelCrashText::Printf("%s:+%X (%s)", section->m_szName, static_cast<uint32_t>(address - module->m_qwStart),
                             module->m_szName);
    else
        zelCrashText::Printf("%s:%p (%s)", section->m_szName,
                             reinterpret_cast<void*>(module->m_qwPreferredBase - module->m_qwStart + address),
                             module->m_szName);
}

uint64_t Megabytes(uint64_t bytes)
{
    // Rounds up to whole megabytes: 0 stays 0, 1 byte gives 1, and 1048577 bytes give 2.
    return (bytes + 0xFFFFF) / (1024 * 1024);
}

void WriteReport(const zelCrashFacts& facts, const char* applicationName, const char* executablePath,
                 bool bExecutableKnown)
{
    using zelCrashText::Printf;
    const zelCrashRegisters& r = facts.m_registers;
    char moduleName[ExecutablePathMax + 2];
    zelCrashPlatform::FaultingModuleName(r.Rip, moduleName, sizeof moduleName);

    Printf("IMPORTANT!: When submitting a crashlog, DO NOT modify or remove any part of this file.\r\n");
    Printf("%s caused %s Exception (0x%08x)\r\nin module %s at %04x:%016I64x ", applicationName,
           zelCrashExceptionName(facts.m_dwCode), facts.m_dwCode, moduleName, r.m_dwSegCs, r.Rip);
    WriteSymbol(r.Rip);
    Printf("\r\n\r\n");
    Printf("Engine version: %i.%i\r\n", 4, 3);

    char timeText[64];
    if (!zelCrashPlatform::LocalTimeText(timeText, sizeof timeText))
        timeText[0] = '\0';
    Printf("Error occurred at %s.\r\n", timeText);

    char userName[256];
    if (!zelCrashPlatform::UserName(userName, 255))
        CopyText(userName, sizeof userName, "Unknown");
    Printf("%s, run by %s.\r\n", bExecutableKnown ? executablePath : "Unknown", userName);

    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    if (zelCrashPlatform::OsVersion(major, minor, build)) {
        char version[64];
        zelCrashFormat::Format(version, sizeof version, "%u.%u.%u", major, minor, build);
        Printf("Operating system: %s\r\n", version);
    } else {
        Printf("Operating system unknown\r\n");
    }

    uint32_t processors = 0;
    uint32_t processorType = 0;
    zelCrashPlatform::Processors(processors, processorType);
    Printf("%d processor%s, type %d.\r\n", processors, processors > 1 ? "s" : "", processorType);

    zelCrashMemoryStatus memory;
    zelCrashPlatform::MemoryStatus(memory);
    Printf("%d%% memory in use.\r\n", memory.m_dwMemoryLoad);
    Printf("%I64u MB physical memory.\r\n", Megabytes(memory.m_qwTotalPhys));
    Printf("%I64u MB physical memory free.\r\n", Megabytes(memory.m_qwAvailPhys));
    Printf("%I64u MB page file.\r\n", Megabytes(memory.m_qwTotalPageFile));
    Printf("%I64u MB paging file free.\r\n", Megabytes(memory.m_qwAvailPageFile));
    Printf("%I64u MB user address space.\r\n", Megabytes(memory.m_qwTotalVirtual));
    Printf("%I64u MB user address space free.\r\n", Megabytes(memory.m_qwAvailVirtual));

    // When present, the first parameter is the access kind (0 is reported as read, 8 as executed,
    // any other value as written) and the second is the address.
    if (facts.m_dwCode == 0xC0000005 && facts.m_dwParameterCount >= 2) {
        const uint64_t kind = facts.m_qwParameters[0];
        Printf("Access violation at %016I64x. The memory could not be %s.\r\n", facts.m_qwParameters[1],
               kind == 0 ? "read" : (kind == 8 ? "executed" : "written"));
    }

    Printf("\r\nContext:\r\n");
    Printf("SegCs:        0x%08x SegSs: 0x%08x\r\n", r.m_dwSegCs, r.m_dwSegSs);
    Printf("ContextFlags: 0x%08x MxCsr: 0x%08x EFlags: 0x%08x\r\n", r.m_dwContextFlags, r.m_dwMxCsr, r.m_dwEFlags);
    Printf("Rax: 0x%016I64x Rcx: 0x%016I64x Rdx: 0x%016I64x\r\n", r.Rax, r.Rcx, r.Rdx);
    Printf("Rbx: 0x%016I64x Rsp: 0x%016I64x Rbp: 0x%016I64x\r\n", r.Rbx, r.Rsp, r.Rbp);
    Printf("Rsi: 0x%016I64x Rdi: 0x%016I64x R8:  0x%016I64x\r\n", r.Rsi, r.Rdi, r.R8);
    Printf("R9:  0x%016I64x R10: 0x%016I64x R11: 0x%016I64x\r\n", r.R9, r.R10, r.R11);
    Printf("R12: 0x%016I64x R13: 0x%016I64x R14: 0x%016I64x\r\n", r.R12, r.R13, r.R14);
    Printf("R15: 0x%016I64x Rip: 0x%016I64x\r\n", r.R15, r.Rip);
    Printf("Dr0: 0x%016I64x Dr1: 0x%016I64x Dr2: 0x%016I64x\r\n", r.Dr0, r.Dr1, r.Dr2);
    Printf("Dr3: 0x%016I64x Dr6: 0x%016I64x Dr7: 0x%016I64x\r\n", r.Dr3, r.Dr6, r.Dr7);
    Printf("DebugControl:         0x%016I64x LastBranchToRip:    0x%016I64x\r\n", r.DebugControl, r.LastBranchToRip);
    Printf("LastBranchFromRip:    0x%016I64x LastExceptionToRip: 0x%016I64x\r\n", r.LastBranchFromRip,
           r.LastExceptionToRip);
    Printf("LastExceptionFromRip: 0x%016I64x\r\n", r.LastExceptionFromRip);

    Printf("\r\nBytes at CS:IP:\r\n");
    for (uint64_t i = 0; i < 16; ++i) {
        uint8_t byte = 0;
        if (zelCrashPlatform::ReadMemory(r.Rip + i, &byte, 1))
            Printf("%02x ", byte);
        else
            Printf("?? ");
    }
    Printf("\r\n\r\n");

    // Printed only when the module table was built; WriteArchive leaves m_pModules null otherwise.
    if (s_modules.m_pModules) {
        Printf("Loaded modules:\r\n");
        for (uint64_t i = 0; i < s_modules.m_qwCount; ++i) {
            const zelCrashModule& module = s_modules.m_pModules[i];
            Printf("%p - %p %s\r\n", reinterpret_cast<void*>(module.m_qwStart), reinterpret_cast<void*>(module.m_qwEnd),
                   module.m_szName);
        }
        Printf("\r\n\r\n");
    }

    Printf("\r\n\r\nBacktrace:\r\n");
    // static, which keeps the 2048-byte frame array off the stack the handler runs on.
    static uint64_t s_frames[MaxBacktraceFrames];
    bool bFault = false;
    const size_t frameCount = zelCrashPlatform::Backtrace(facts, s_frames, MaxBacktraceFrames, bFault);
    for (size_t i = 0; i < frameCount; ++i) {
        Printf("%016I64x ", s_frames[i]);
        WriteSymbol(s_frames[i]);
        Printf("\r\n");
    }
    if (bFault)
        Printf("Could not access stack.\r\n");
    Printf("\r\n");

    Printf("\r\nStack:\r\n");
    const uint64_t stackBase = zelCrashPlatform::StackBase(facts);
    uint64_t stackEnd = stackBase;
    // The dump runs from Rsp up to the stack base, capped at StackDumpMax bytes. A base 0x10000
    // above Rsp dumps 0x6000 bytes, or 3072 words; a base at or below Rsp dumps nothing.
    if (stackEnd > r.Rsp && stackEnd - r.Rsp > StackDumpMax)
        stackEnd = r.Rsp + StackDumpMax;
    const uint64_t wordCount = stackEnd > r.Rsp ? (stackEnd - r.Rsp) / 8 : 0;
    // With a module table, each word gets its own line and a symbol lookup. Without one, four
    // words share a line, followed by their bytes as text.
    if (s_modules.m_pModules) {
        for (uint64_t i = 0; i < wordCount; ++i) {
            const uint64_t address = r.Rsp + i * 8;
            uint64_t value = 0;
            if (!zelCrashPlatform::ReadMemory(address, &value, 8)) {
                Printf("Could not access stack.\r\n");
                break;
            }
            Printf("0x%016I64x: ", address);
            Printf("%016I64x ", value);
            WriteSymbol(value);
            Printf("\r\n");
        }
    } else {
        for (uint64_t line = 0; line < wordCount; line += 4) {
            uint64_t words[4] = {0, 0, 0, 0};
            // The last line may be short: 10 words give lines of 4, 4 and 2, and the missing words
            // print as blanks.
            const uint64_t count = wordCount - line < 4 ? wordCount - line : 4;
            const uint64_t address = r.Rsp + line * 8;
            if (!zelCrashPlatform::ReadMemory(address, words, count * 8)) {
                Printf("Could not access stack.\r\n");
                break;
            }
            Printf("0x%016I64x: ", address);
            for (uint64_t i = 0; i < 4; ++i) {
                if (i < count)
                    Printf("%016I64x ", words[i]);
                else
                    Printf("         ");
            }
            char characters[33];
            for (uint64_t i = 0; i < count * 8; ++i) {
                // Bytes are taken low byte first within each word, and any byte outside printable
                // ASCII shows as '.'.
                const uint8_t byte = static_cast<uint8_t>(words[i / 8] >> (8 * (i % 8)));
                characters[i] = byte < 0x20 || byte > 0x7E ? '.' : static_cast<char>(byte);
            }
            characters[count * 8] = '\0';
            Printf("%s\r\n", characters);
        }
    }
    Printf("\r\n");
    Printf("\r\n===== [end of %s] =====\r\n", TextMemberName);
}

// Writes the whole archive; 0 when it cannot be created.
int32_t WriteArchive(const zelCrashInfo& info)
{
    // Cleared first, so a failed build leaves an empty table rather than one from an earlier call,
    // and the report falls back to the stack dump without symbols.
    s_modules = zelCrashModuleTable{};
    zelCrashModuleTable table;
    if (zelCrashPlatform::BuildModuleTable(table))
        s_modules = table;

    zelCrashFacts facts;
    zelCrashPlatform::Capture(info, facts);
    facts.m_pInfo = &info;

    static char s_executablePath[ExecutablePathMax + 1];
    const bool bExecutableKnown = zelCrashPlatform::ExecutablePath(s_executablePath, sizeof s_executablePath);
    if (!bExecutableKnown)
        CopyText(s_executablePath, sizeof s_executablePath, "Unknown");
    static char s_applicationName[ExecutablePathMax + 1];
    CopyText(s_applicationName, sizeof s_applicationName, FilePart(s_executablePath));
    // Drops the last extension: "zel.exe" becomes "zel", and a name without a dot stays whole.
    if (char* dot = std::strrchr(s_applicationName, '.'))
        *dot = '\0';

    static char s_archivePath[ExecutablePathMax + 16];
    CopyText(s_archivePath, sizeof s_archivePath, s_executablePath);
    // Overwrites the file part of the copied path in place: "C:\game\zel.exe" becomes
    // "C:\game\crashlog.tar". With "Unknown" as the path, the result is just "crashlog.tar".
    CopyText(s_archivePath + (FilePart(s_archivePath) - s_archivePath),
             sizeof s_archivePath - static_cast<size_t>(FilePart(s_archivePath) - s_archivePath), ArchiveName);
    const intptr_t file = zelCrashPlatform::CreateArchive(s_archivePath);
    if (file == -1)
        return 0;

    zelTarWriter& tar = s_tarWriter;
    tar.m_hFile = file;
    tar.m_pfnWrite = &zelCrashPlatform::WriteFile;
    tar.m_pfnSeek = &zelCrashPlatform::SeekFile;
    tar.m_pfnTell = &zelCrashPlatform::TellFile;
    tar.m_bOpen = true;
    // The header position is recorded and a zero block reserved there, because the text member's
    // size is known only after the report is written.
    tar.m_qwHeaderPos = tar.Tell();
    static const uint8_t s_zeroBlock[TarBlock] = {};
    tar.Write(s_zeroBlock, TarBlock);

    s_uTextUsed = 0;
    WriteReport(facts, s_applicationName, s_executablePath, bExecutableKnown);
    // Flush must come before Tell, so that the buffered tail of the text counts in the member
    // size.
    zelCrashText::Flush();

    const uint64_t end = tar.Tell();
    tar.Seek(tar.m_qwHeaderPos);
    // With the header at 0 and the end at 9000, the text member is 9000 - 0 - 512 = 8488 bytes;
    // PadToBlock then adds 216 zeros to reach 9216.
    WriteTarHeader(TextMemberName, end - tar.m_qwHeaderPos - TarBlock);
    tar.Seek(end);
    tar.PadToBlock();

    // Runs after padding, so whatever the platform appends starts on a block boundary.
    zelCrashPlatform::AppendDump(facts, s_executablePath);

    zelCrashLog::CloseOpenArchive();
    return 1;
}
} // namespace

const char* zelCrashExceptionName(uint32_t code)
{
    for (const zelExceptionName& entry : ExceptionNames)
        if (entry.m_dwCode == code)
            return entry.m_szName;
    return "an Unknown";
}

zelTarWriter& zelCrashTarWriter()
{
    return s_tarWriter;
}

void zelTarWriter::PadToBlock()
{
    static const uint8_t s_zeros[TarBlock] = {};
    const uint64_t position = Tell();
    // Nothing is written when the position is already on a block boundary.
    if (position % TarBlock != 0)
        Write(s_zeros, static_cast<size_t>(TarBlock - position % TarBlock));
}

void WriteTarHeader(const char* name, uint64_t size)
{
    uint8_t header[TarBlock] = {};
    char* text = reinterpret_cast<char*>(header);
    // At most 99 bytes, so the 100-byte name field keeps a terminating zero from the cleared
    // header.
    for (size_t i = 0; i < 99 && name[i]; ++i)
        text[i] = name[i];
    std::memcpy(text + 100, "0000644", 8);
    // Eleven octal digits hold sizes up to 8 GiB - 1; larger ones take the base-256 form:
    // a first byte with its high bit set, then the size big-endian in the other eleven.
    if (size <= 077777777777ull) {
        // Eleven digits plus the NUL the formatter adds fill the 12-byte field at offset 124.
        zelCrashFormat::Format(text + 124, 12, "%011I64o", size);
    } else {
        header[124] = 0x80;
        // 9 GiB is 0x240000000, so bytes 131 and 132 get 0x02 and 0x40, and the rest of bytes 125
        // to 135 stay zero.
        for (int i = 0; i < 11; ++i)
            header[135 - i] = static_cast<uint8_t>(i < 8 ? size >> (8 * i) : 0);
    }
    const uint64_t now = static_cast<uint64_t>(zelPlatformApp::Get().CurrentTime());
    zelCrashFormat::Format(text + 136, 12, "%011I64o", now);
    // The checksum is summed with its own field set to eight spaces, as ustar requires. It is then
    // written as six octal digits, a NUL and a space; the largest possible sum, 512 * 255, still
    // fits in six octal digits.
    std::memset(text + 148, ' ', 8);
    text[156] = '0';
    std::memcpy(text + 257, "ustar", 6);
    std::memcpy(text + 263, "00", 2);
    uint32_t checksum = 0;
    for (uint8_t byte : header)
        checksum += byte;
    zelCrashFormat::Format(text + 148, 8, "%06o", checksum);
    text[155] = ' ';
    s_tarWriter.Write(header, TarBlock);
}

void zelCrashText::Printf(const char* format, ...)
{
    // Flushing before a write rather than after keeps room for it. At most 7168 bytes are in use
    // when formatting starts, so a write of up to 1024 characters plus its NUL ends within the
    // 8193-byte buffer.
    if (s_uTextUsed > FlushThreshold)
        Flush();
    va_list args;
    va_start(args, format);
    s_uTextUsed += zelCrashFormat::FormatV(s_textBuffer + s_uTextUsed, BufferSize + 1 - s_uTextUsed, format, args);
    va_end(args);
}

void zelCrashText::Flush()
{
    if (s_uTextUsed != 0)
        s_tarWriter.Write(s_textBuffer, s_uTextUsed);
    s_uTextUsed = 0;
}

void* zelCrashAllocate(size_t size)
{
    // Sizes round up to 8 and a fresh chunk to whole 4096-byte pages: 5 bytes take 8, and a
    // 5000-byte request with too little left gets an 8192-byte chunk. Whatever remained of the old
    // chunk is abandoned.
    size = (size + 7) & ~size_t{7};
    if (size > s_uChunkLeft) {
        const size_t chunkSize = (size + 4095) & ~size_t{4095};
        uint8_t* chunk = static_cast<uint8_t*>(zelCrashPlatform::AllocatePages(chunkSize));
        if (!chunk)
            return nullptr;
        s_pChunk = chunk;
        s_uChunkLeft = chunkSize;
    }
    void* memory = s_pChunk;
    s_pChunk += size;
    s_uChunkLeft -= size;
    return memory;
}

int32_t WriteCrashLog(const zelCrashInfo& info)
{
    // A fault inside the writer on this same thread comes back here and returns 0 instead of
    // recursing.
    if (t_bWriterRan)
        return 0;
    t_bWriterRan = true;
    uint32_t expected = 0;
    if (!s_dwWriting.compare_exchange_strong(expected, 1)) {
        // Another thread writes the archive: wait for it, then leave its archive alone.
        while (s_dwWriting.load() != 0)
            zelCrashPlatform::Pause();
        return 1;
    }
    const int32_t verdict = WriteArchive(info);
    // Cleared only after the archive is closed, which releases any thread spinning above.
    s_dwWriting.store(0);
    return verdict;
}

void zelCrashLog::CloseOpenArchive()
{
    zelTarWriter& tar = s_tarWriter;
    if (!tar.m_bOpen)
        return;
    static const uint8_t s_zeroBlocks[2 * TarBlock] = {};
    tar.Write(s_zeroBlocks, sizeof s_zeroBlocks);
    tar.m_bOpen = false;
    // Only a file opened through the platform is closed; an in-memory writer put in by tests is
    // left as it is.
    if (tar.m_pfnWrite == &zelCrashPlatform::WriteFile)
        zelCrashPlatform::CloseFile(tar.m_hFile);
    tar.m_hFile = -1;
}

zelCrashLog::zelCrashLog()
{
    zelCrashPlatform::Prepare();
    zelSetCrashFilter(&WriteCrashLog);
}

zelCrashLog::~zelCrashLog()
{
    CloseOpenArchive();
}
