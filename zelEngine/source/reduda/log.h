#pragma once
// The engine log: short text lines from every component, each with a level, a channel and
// the writing function's name, kept in a ring of 2048 lines. Once initialised, every
// completed line goes to the console, to the main log file "zelengine.log" and, where
// asked, to a file of its channel. Before Init nothing is written anywhere: the lines wait
// in the ring (the last 2047 complete ones survive) and come out, oldest first, at Init.
//
// Writes from the main thread go straight into the ring; writes from other threads are
// queued on a lock-free list and merged into the ring by the main thread at its next
// write, Update or Flush. The ring, the files and the channel list belong to the main
// thread and have no lock.
//
// How a component writes a line:
//   zelLog::WriteFmt(zelSourceLocation::Current(), &g_logChannelCvar, LOGLEVEL_WARN,
//                    "Cannot change cvar {}\n", name);
// A line ends at its line feed; text without one stays open until the next main-thread
// write completes it.

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "platform/platformApp.h"
#include "reduda/containers/array.h"
#include "reduda/containers/typeMap.h"
#include "reduda/containers/uniquePtr.h"
#include "reduda/text/kstring.h"

class zelStream;
class zelFileHandle;
class zelLogImpl;
namespace zelLockFreeListInternals
{
class zelLockFreeList;
}

// Levels of a line, with the texts printed for them; any other value prints as "".
enum zelLogLevel : uint32_t
{
    LOGLEVEL_ERROR = 0,
    LOGLEVEL_WARN = 1,
    LOGLEVEL_INFO = 2,
    LOGLEVEL_DEBUG = 3,
    LOGLEVEL_TRACE = 4,
};

// Flags of a channel.
enum : uint32_t
{
    // The channel's lines are not written to the main log file.
    LOGCHANNEL_NO_MAIN_FILE = 2,
    // The channel gets its own file even when log_separateLogfile is off.
    LOGCHANNEL_OWN_FILE = 4,
    // The channel's lines leave out the function name.
    LOGCHANNEL_NO_FUNCTION = 8,
};

// A channel: a static record owned by the component that declares it. An unregistered
// channel may be written to; it simply has no file of its own.
struct zelLogChannel
{
    const char* szChannelName = "";
    const char* szLogFileName = "";
    // The channel's file once Init has opened it, else null.
    zelStream* pLogFile = nullptr;
    uint32_t dwFlags = 0;
};

// A channel of the engine that registers itself with the log when it is built; the
// engine's channels are static objects of this kind (reduda/zelStatics.cpp).
struct zelRegisteredLogChannel : zelLogChannel
{
    zelRegisteredLogChannel(const char* name, const char* logFileName, uint32_t flags);
};

// The engine's channels: "zel" (zeldefault.log, the engine's default), "cvar"
// (zelcvar.log, console variables and the application's shutdown message) and "file"
// (zelfile.log).
extern zelRegisteredLogChannel g_logChannelZel;
extern zelRegisteredLogChannel g_logChannelCvar;
extern zelRegisteredLogChannel g_logChannelFile;

// Where a line was written: the source file's path, the line, and the function's
// qualified name without return type and parameters ("zelLogImpl::Init").
struct zelSourceLocation
{
    std::string_view m_svFile;
    uint32_t m_dwLine = 0;
    std::string_view m_svFunction;

    // The caller's location, its function name cut at compile time from the compiler's
    // full name of the function.
    static consteval zelSourceLocation Current(std::source_location where = std::source_location::current())
    {
        return zelSourceLocation{where.file_name(), where.line(), CutFunctionName(where.function_name())};
    }

    // The qualified name inside a compiler's full function name: the return type, the
    // parameter list and what follows it are cut off. "virtual bool zelLogImpl::Init()"
    // gives "zelLogImpl::Init", "int {anonymous}::A::operator<(const A&) const" gives
    // "{anonymous}::A::operator<".
    static constexpr std::string_view CutFunctionName(std::string_view pretty)
    {
        constexpr std::string_view kOperator = "operator";
        int depth = 0;
        size_t nameStart = 0;
        size_t i = 0;
        while (i < pretty.size()) {
            const char c = pretty[i];
            // An operator's own symbols ("()", "<", "->", " bool") belong to its name.
            if (depth == 0 && IsOperatorAt(pretty, i)) {
                i += kOperator.size();
                if (pretty.substr(i, 2) == "()")
                    i += 2;
                while (i < pretty.size() && pretty[i] != '(')
                    ++i;
                continue;
            }
            if (c == '<' || c == '[' || c == '{') {
                ++depth;
            } else if (c == '>' || c == ']' || c == '}') {
                if (depth > 0)
                    --depth;
            } else if (c == '(' && depth == 0) {
                return pretty.substr(nameStart, i - nameStart);
            } else if (c == ' ' && depth == 0) {
                nameStart = i + 1;
            }
            ++i;
        }
        return pretty.substr(nameStart);
    }

private:
    static constexpr bool IsIdentifierChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }
    // The word "operator" standing alone at i (not the start or end of a longer name).
    static constexpr bool IsOperatorAt(std::string_view text, size_t i)
    {
        constexpr std::string_view kOperator = "operator";
        if (text.substr(i, kOperator.size()) != kOperator)
            return false;
        if (i > 0 && IsIdentifierChar(text[i - 1]))
            return false;
        return i + kOperator.size() >= text.size() || !IsIdentifierChar(text[i + kOperator.size()]);
    }
};

// One line of the ring.
struct zelLogEntry
{
    static constexpr uint64_t kTextSize = 512;

    // The line, at most 510 characters, ending in a line feed once complete, then a 0.
    char szText[kTextSize] = {};
    // The writing source file's name without its directories.
    zelStr strFile;
    zelStr strFunction;
    // Characters in szText, the line feed counted, the 0 not.
    uint64_t qwLength = 0;
    zelLogChannel* pChannel = nullptr;
    // Seconds since 1970, as the application's CurrentTime gives them.
    uint64_t qwTime = 0;
    uint32_t dwLine = 0;
    uint32_t dwLevel = LOGLEVEL_INFO;
};

// The read-only view of one entry handed to FormatEntry and to the application's LogLine.
struct zelLogRecord
{
    const char* pszText = "";
    uint64_t qwLength = 0;
    const zelStr* pFile = nullptr;
    const zelStr* pFunction = nullptr;
    zelLogChannel* pChannel = nullptr;
    uint64_t qwTime = 0;
    uint32_t dwLine = 0;
    uint32_t dwLevel = LOGLEVEL_INFO;
};

// The log's interface. The one object is reached through Instance().
class zelLog
{
public:
    // The one log, built on the first call (thread-safe) and destroyed at process exit.
    static zelLogImpl& Instance();

    // Virtual operations, in the order of their slots.
    virtual ~zelLog();
    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    virtual void Update() = 0;
    virtual void FormatEntry(zelStr& out, const zelLogRecord& record, bool withTime) = 0;
    // At most bufferSize - 1 characters and a 0; the result is the full length of the line.
    virtual uint64_t FormatEntryToBuffer(char* buffer, uint64_t bufferSize, const zelLogRecord& record,
                                         bool withTime) = 0;
    virtual bool Write(const zelSourceLocation& where, zelLogChannel* channel, uint32_t level,
                       std::string_view message) = 0;
    virtual void Flush() = 0;
    virtual void RegisterChannel(zelLogChannel* channel) = 0;

    static constexpr size_t kWriteFmtBufferSize = 4096;

    // Formats into a buffer of this thread and of this instantiation, cut at 4095 bytes,
    // and writes the text to the log. A formatting error ends the program through ErrorFmt.
    template <typename... Args>
    static void WriteFmt(const zelSourceLocation& where, zelLogChannel* channel, uint32_t level,
                         fmt::format_string<Args...> format, Args&&... args)
    {
        thread_local char t_szBuffer[kWriteFmtBufferSize];
        try {
            const auto result = fmt::format_to_n(t_szBuffer, kWriteFmtBufferSize, format, std::forward<Args>(args)...);
            const size_t length = result.size < kWriteFmtBufferSize - 1 ? result.size : kWriteFmtBufferSize - 1;
            t_szBuffer[length] = '\0';
            WriteToInstance(where, channel, level, std::string_view(t_szBuffer, length));
        } catch (const std::runtime_error& error) {
            zelPlatformApp::ErrorFmt("Exception caught during {}: {}\n", "zelLog::WriteFmt", error.what());
        }
    }

protected:
    constexpr zelLog() = default;
    zelLog(const zelLog&) = delete;
    zelLog& operator=(const zelLog&) = delete;

private:
    static void WriteToInstance(const zelSourceLocation& where, zelLogChannel* channel, uint32_t level,
                                std::string_view message);
};

// The one implementation of the log.
class zelLogImpl final : public zelLog
{
public:
    static constexpr uint32_t kRingSize = 2048;
    static constexpr uint32_t kRingMask = kRingSize - 1;
    // Characters of a line before its line feed.
    static constexpr uint64_t kMaxLineLength = 510;
    static constexpr const char* kMainLogFileName = "zelengine.log";

    // Where written-out lines go on the console: the application's LogLine unless a test
    // installs its own sink.
    using ConsoleSink = void (*)(const zelLogRecord& record, const zelStr& line, void* pContext);

    // An empty log: no channels, no files, 2048 reset ring lines, not initialised. Tests
    // build their own; the engine's is Instance().
    zelLogImpl();
    ~zelLogImpl() override;

    void Init() override;
    void Shutdown() override;
    void Update() override;
    void FormatEntry(zelStr& out, const zelLogRecord& record, bool withTime) override;
    uint64_t FormatEntryToBuffer(char* buffer, uint64_t bufferSize, const zelLogRecord& record,
                                 bool withTime) override;
    bool Write(const zelSourceLocation& where, zelLogChannel* channel, uint32_t level,
               std::string_view message) override;
    void Flush() override;
    void RegisterChannel(zelLogChannel* channel) override;

    bool IsInitialized() const { return m_bInitialized; }
    void SetConsoleSink(ConsoleSink sink, void* pContext);

private:
    friend class zelLog;
    // The engine's log, whose queue outlives it.
    struct EngineLog
    {
    };
    explicit zelLogImpl(EngineLog);

    bool WriteFromOtherThread(const zelSourceLocation& where, zelLogChannel* channel, uint32_t level,
                              std::string_view message, uint64_t qwTime);
    // Moves the lines other threads queued into the ring; the count moved.
    uint32_t MergeQueued();
    // Completes the head line and opens the next one.
    void Advance();
    void MakeRoomForMerge();
    // Writes every waiting line to the console and the files (nothing before Init).
    void WriteOut();
    void FlushFiles();
    zelStream* OpenLogFile(const char* fileName);

    zelArray<zelLogChannel*> m_arrChannels;
    zelTMap<zelUniquePtr<zelFileHandle>> m_mapFiles;
    zelStream* m_pMainFile = nullptr;
    uint32_t m_dwRingMask = kRingMask;
    zelArray<zelLogEntry> m_arrRing;
    // The oldest completed line not yet written out.
    uint32_t m_dwFlushCursor = 0;
    // The line being filled.
    uint32_t m_dwHead = 0;
    bool m_bInitialized = false;

    // Lines written on other threads, waiting for the main thread. The engine's log never
    // destroys it, since a thread may still write while the process ends.
    zelLockFreeListInternals::zelLockFreeList* m_pQueue = nullptr;
    bool m_bKeepQueue = false;
    // The line being written out (only the main thread writes out).
    zelStr m_strLine;
    ConsoleSink m_pfnConsoleSink = nullptr;
    void* m_pConsoleContext = nullptr;
};
