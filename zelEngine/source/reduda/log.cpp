// The engine log: the ring of lines, the cross-thread queue, the write-out to the console
// and the log files, and the line format.
#include "reduda/log.h"

#include <cstring>
#include <ctime>
#include <iterator>

#include "platform/platformApp.h"
#include "reduda/cvar.h"
#include "reduda/fileIO/stream.h"
#include "reduda/logMainThread.h"
#include "reduda/parallel/lockFreeList.h"

extern zelCvar log_separateLogfile;

namespace
{
constexpr const char* kLevelTexts[] = {"ERROR", "WARN", "INFO", "DEBUG", "TRACE"};

const char* LevelText(uint32_t dwLevel)
{
    return dwLevel < std::size(kLevelTexts) ? kLevelTexts[dwLevel] : "";
}

// The file name without its directories: after the last '\\', else after the last '/',
// else the whole path.
std::string_view FileNameOf(std::string_view path)
{
    size_t separator = path.rfind('\\');
    if (separator == std::string_view::npos)
        separator = path.rfind('/');
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// An entry back to its state at construction. The file name keeps its storage.
void ResetEntry(zelLogEntry& entry)
{
    entry.szText[0] = '\0';
    entry.strFile.Assign(std::string_view());
    entry.qwLength = 0;
    entry.pChannel = nullptr;
    entry.qwTime = 0;
    entry.dwLine = 0;
    entry.dwLevel = LOGLEVEL_INFO;
}

void FillSource(zelLogEntry& entry, const zelSourceLocation& where, zelLogChannel* channel, uint32_t level,
                uint64_t qwTime)
{
    entry.strFile.Assign(FileNameOf(where.m_svFile));
    entry.dwLine = where.m_dwLine;
    entry.strFunction.Assign(where.m_svFunction);
    entry.pChannel = channel;
    entry.qwTime = qwTime;
    entry.dwLevel = level;
}

zelLogRecord RecordOf(const zelLogEntry& entry)
{
    return zelLogRecord{entry.szText,  entry.qwLength, &entry.strFile, &entry.strFunction,
                        entry.pChannel, entry.qwTime,   entry.dwLine,   entry.dwLevel};
}

// The time text: "HH:MM:SS " in local time, or nothing.
struct TimeText
{
    char m_szText[16] = {};
};

TimeText MakeTimeText(const zelLogRecord& record, bool withTime)
{
    TimeText text;
    if (!withTime)
        return text;
    zelLocalTime local;
    zelPlatformApp::Get().LocalTime(local, static_cast<time_t>(record.qwTime));
    const auto result = fmt::format_to_n(text.m_szText, sizeof text.m_szText - 1, "{:02}:{:02}:{:02} ",
                                         local.m_iHour, local.m_iMinute, local.m_iSecond);
    *result.out = '\0';
    return text;
}

constexpr const char kLineFormat[] = "{}{} [{}] ({}) - {}";
constexpr const char kLineFormatNoFunction[] = "{}{} [{}] - {}";

// Hands the record's line format and its arguments to fn.
template <typename Fn>
auto FormatRecord(const zelLogRecord& record, bool withTime, Fn&& fn)
{
    const TimeText time = MakeTimeText(record, withTime);
    const char* pszTime = time.m_szText;
    const char* pszLevel = LevelText(record.dwLevel);
    const zelLogChannel* channel = record.pChannel;
    const char* pszChannel = channel && channel->szChannelName ? channel->szChannelName : "";
    // The text is printed up to its 0 and carries its own line feed.
    const char* pszText = record.pszText ? record.pszText : "";
    if (channel && (channel->dwFlags & LOGCHANNEL_NO_FUNCTION))
        return fn(kLineFormatNoFunction, fmt::make_format_args(pszTime, pszLevel, pszChannel, pszText));
    const std::string_view function = record.pFunction ? record.pFunction->View() : std::string_view();
    return fn(kLineFormat, fmt::make_format_args(pszTime, pszLevel, pszChannel, function, pszText));
}

void WriteToStream(zelStream* stream, const zelStr& line)
{
    // Failed writes are not looked at: a log that cannot write goes on without its file.
    if (stream)
        stream->Write(line.c_str(), line.Length(), nullptr);
}
}

zelRegisteredLogChannel::zelRegisteredLogChannel(const char* name, const char* logFileName, uint32_t flags)
    : zelLogChannel{name, logFileName, nullptr, flags}
{
    zelLog::Instance().RegisterChannel(this);
}

zelLog::~zelLog() = default;

zelLogImpl& zelLog::Instance()
{
    static zelLogImpl s_log{zelLogImpl::EngineLog{}};
    return s_log;
}

void zelLog::WriteToInstance(const zelSourceLocation& where, zelLogChannel* channel, uint32_t level,
                             std::string_view message)
{
    Instance().Write(where, channel, level, message);
}

zelLogImpl::zelLogImpl(EngineLog) : zelLogImpl()
{
    m_bKeepQueue = true;
}

zelLogImpl::zelLogImpl() : m_pQueue(new zelLockFreeListInternals::zelMoodyCamelQueue)
{
    // The whole ring at once, so that no line ever moves.
    m_arrRing.Reserve(kRingSize + 1);
    for (uint32_t i = 0; i < kRingSize; ++i)
        m_arrRing.Append();
}

zelLogImpl::~zelLogImpl()
{
    // Unfinished lines and lines still queued are not written; the streams left in the map
    // are flushed and closed as they go. The engine's queue stays: another thread may
    // still write while the process ends.
    m_pMainFile = nullptr;
    m_mapFiles.Clear();
    if (m_bKeepQueue)
        return;
    void* pItem = nullptr;
    while (m_pQueue->TryPop(pItem))
        delete static_cast<zelLogEntry*>(pItem);
    delete m_pQueue;
}

void zelLogImpl::SetConsoleSink(ConsoleSink sink, void* pContext)
{
    m_pfnConsoleSink = sink;
    m_pConsoleContext = pContext;
}

void zelLogImpl::RegisterChannel(zelLogChannel* channel)
{
    if (m_bInitialized || channel == nullptr)
        return;
    for (zelLogChannel* registered : m_arrChannels)
        if (registered == channel)
            return;
    m_arrChannels.Append() = channel;
}

zelStream* zelLogImpl::OpenLogFile(const char* fileName)
{
    if (zelUniquePtr<zelFileHandle>* pShared = m_mapFiles.Find(fileName))
        return pShared->Get();
    zelUniquePtr<zelFileHandle> file;
    zelPlatformApp::Get().OpenUserFile(file, fileName);
    zelStream* pStream = file.Get();
    // A file that cannot be opened is not written; a later channel naming it tries again.
    if (pStream != nullptr)
        m_mapFiles.Insert(fileName, std::move(file));
    return pStream;
}

void zelLogImpl::Init()
{
    if (m_bInitialized)
        return;
    const bool bSeparate = log_separateLogfile.GetBool();
    m_pMainFile = OpenLogFile(kMainLogFileName);
    for (zelLogChannel* channel : m_arrChannels) {
        const bool bOwnFile = bSeparate || (channel->dwFlags & LOGCHANNEL_OWN_FILE) != 0;
        channel->pLogFile = bOwnFile && channel->szLogFileName ? OpenLogFile(channel->szLogFileName) : nullptr;
    }
    m_bInitialized = true;
    Write(zelSourceLocation::Current(), &g_logChannelZel, LOGLEVEL_INFO, "Logging Initialized\n");
    WriteOut();
}

void zelLogImpl::Shutdown()
{
    if (!m_bInitialized)
        return;
    Write(zelSourceLocation::Current(), &g_logChannelZel, LOGLEVEL_INFO, "Shutting down logging\n");
    MergeQueued();
    WriteOut();
    FlushFiles();
    for (zelLogChannel* channel : m_arrChannels)
        channel->pLogFile = nullptr;
    m_pMainFile = nullptr;
    m_mapFiles.Clear();
}

void zelLogImpl::Update()
{
    if (MergeQueued() > 0)
        WriteOut();
}

void zelLogImpl::Flush()
{
    Update();
    FlushFiles();
}

void zelLogImpl::FlushFiles()
{
    if (m_pMainFile)
        m_pMainFile->Flush();
    for (zelLogChannel* channel : m_arrChannels)
        if (channel->pLogFile)
            channel->pLogFile->Flush();
}

void zelLogImpl::FormatEntry(zelStr& out, const zelLogRecord& record, bool withTime)
{
    // Most lines fit a buffer on the stack; the string keeps its storage from line to line.
    char szLine[1024];
    const uint64_t qwLength = FormatEntryToBuffer(szLine, sizeof szLine, record, withTime);
    if (qwLength < sizeof szLine) {
        out.Assign(std::string_view(szLine, static_cast<size_t>(qwLength)));
        return;
    }
    out.Assign(std::string_view());
    FormatRecord(record, withTime, [&](fmt::string_view format, fmt::format_args args) {
        fmt::vformat_to(zelStr::BackInserter(out), format, args);
        return 0;
    });
}

uint64_t zelLogImpl::FormatEntryToBuffer(char* buffer, uint64_t bufferSize, const zelLogRecord& record,
                                         bool withTime)
{
    zelAssertText(bufferSize >= 1, "bufferSize >= 1");
    const size_t room = bufferSize > 0 ? static_cast<size_t>(bufferSize - 1) : 0;
    const size_t length = FormatRecord(record, withTime, [&](fmt::string_view format, fmt::format_args args) {
        return fmt::vformat_to_n(buffer, room, format, args).size;
    });
    // Without room for the 0 only the length is given.
    if (bufferSize > 0)
        buffer[length < room ? length : room] = '\0';
    return length;
}

bool zelLogImpl::Write(const zelSourceLocation& where, zelLogChannel* channel, uint32_t level,
                       std::string_view message)
{
    zelAssertText(channel != nullptr, "channel");
    if (channel == nullptr)
        return false;
    const uint64_t qwTime = static_cast<uint64_t>(zelPlatformApp::Get().CurrentTime());
    if (!zelIsMainThread())
        return WriteFromOtherThread(where, channel, level, message, qwTime);

    if (MergeQueued() > 0)
        WriteOut();

    for (;;) {
        zelLogEntry& head = m_arrRing[m_dwHead];
        FillSource(head, where, channel, level, qwTime);
        if (message.empty())
            break;
        const uint64_t qwRoom = kMaxLineLength - head.qwLength;
        size_t count = message.size() < qwRoom ? message.size() : static_cast<size_t>(qwRoom);
        const char* pLineFeed = static_cast<const char*>(std::memchr(message.data(), '\n', count));
        if (pLineFeed)
            count = static_cast<size_t>(pLineFeed - message.data()) + 1;
        std::memcpy(head.szText + head.qwLength, message.data(), count);
        head.qwLength += count;
        message.remove_prefix(count);
        if (pLineFeed) {
            head.szText[head.qwLength] = '\0';
            Advance();
        } else if (count == qwRoom) {
            // A long line is broken after 510 characters.
            head.szText[head.qwLength++] = '\n';
            head.szText[head.qwLength] = '\0';
            Advance();
        } else {
            // The line stays open for the next write from the main thread.
            head.szText[head.qwLength] = '\0';
            break;
        }
    }
    WriteOut();
    return true;
}

bool zelLogImpl::WriteFromOtherThread(const zelSourceLocation& where, zelLogChannel* channel, uint32_t level,
                                      std::string_view message, uint64_t qwTime)
{
    // Only the message's first line travels; the rest is dropped.
    zelUniquePtr<zelLogEntry> entry(new zelLogEntry);
    size_t count = message.size() < kMaxLineLength ? message.size() : static_cast<size_t>(kMaxLineLength);
    if (const void* pLineFeed = std::memchr(message.data(), '\n', count))
        count = static_cast<size_t>(static_cast<const char*>(pLineFeed) - message.data()) + 1;
    std::memcpy(entry->szText, message.data(), count);
    if (count == 0 || entry->szText[count - 1] != '\n')
        entry->szText[count++] = '\n';
    entry->szText[count] = '\0';
    entry->qwLength = count;
    FillSource(*entry, where, channel, level, qwTime);
    m_pQueue->Push(entry.Get());
    entry.Release();
    return true;
}

uint32_t zelLogImpl::MergeQueued()
{
    uint32_t dwMerged = 0;
    void* pItem = nullptr;
    while (m_pQueue->TryPop(pItem)) {
        zelUniquePtr<zelLogEntry> queued(static_cast<zelLogEntry*>(pItem));
        zelLogEntry& open = m_arrRing[m_dwHead];
        if (open.qwLength > 0) {
            MakeRoomForMerge();
            // The main thread's unfinished line is ended first and comes out before.
            open.szText[open.qwLength++] = '\n';
            open.szText[open.qwLength] = '\0';
            Advance();
        }
        MakeRoomForMerge();
        zelLogEntry& head = m_arrRing[m_dwHead];
        std::memcpy(head.szText, queued->szText, sizeof head.szText);
        head.strFile = queued->strFile;
        head.strFunction = queued->strFunction;
        head.qwLength = queued->qwLength;
        head.pChannel = queued->pChannel;
        head.qwTime = queued->qwTime;
        head.dwLine = queued->dwLine;
        head.dwLevel = queued->dwLevel;
        Advance();
        ++dwMerged;
    }
    return dwMerged;
}

void zelLogImpl::Advance()
{
    m_dwHead = (m_dwHead + 1) & m_dwRingMask;
    // A full ring drops its oldest waiting line: at most 2047 complete lines wait.
    if (m_dwHead == m_dwFlushCursor)
        m_dwFlushCursor = (m_dwFlushCursor + 1) & m_dwRingMask;
    ResetEntry(m_arrRing[m_dwHead]);
}

void zelLogImpl::MakeRoomForMerge()
{
    // Other threads may queue more lines than the ring holds before the main thread comes
    // by. Once initialised, the waiting lines are written out before the ring would drop
    // one, so that no queued line is lost.
    if (m_bInitialized && ((m_dwHead + 1) & m_dwRingMask) == m_dwFlushCursor)
        WriteOut();
}

void zelLogImpl::WriteOut()
{
    if (!m_bInitialized)
        return;
    while (m_dwFlushCursor != m_dwHead) {
        const zelLogRecord record = RecordOf(m_arrRing[m_dwFlushCursor]);
        FormatEntry(m_strLine, record, true);
        if (m_pfnConsoleSink)
            m_pfnConsoleSink(record, m_strLine, m_pConsoleContext);
        else
            zelPlatformApp::Get().LogLine(record);
        zelLogChannel* channel = record.pChannel;
        if (!(channel && (channel->dwFlags & LOGCHANNEL_NO_MAIN_FILE)))
            WriteToStream(m_pMainFile, m_strLine);
        if (channel)
            WriteToStream(channel->pLogFile, m_strLine);
        m_dwFlushCursor = (m_dwFlushCursor + 1) & m_dwRingMask;
    }
}
