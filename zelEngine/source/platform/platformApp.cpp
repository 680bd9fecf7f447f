// The portable part of the application object: the command line, the base behaviour of
// its operations and the print family.
#include "platform/platformApp.h"

#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/platformConsole.h"
#include "platform/platformFile.h"
#include "reduda/cvar.h"
#include "reduda/fileIO/stream.h"
#include "reduda/log.h"
#include "reduda/text/kstring.h"

namespace
{
// The one buffer of the print family, shared without a lock (main thread only).
char s_printBuffer[zelPlatformApp::PrintBufferSize];

// Set while the next text printed by TimestampPrint begins a line.
bool s_bLineStart = true;

// Formats into the print buffer, ends the text at the smaller of its length and 4095,
// and gives the buffer; a formatting error ends the process through ErrorFmt with the
// name of the template that failed.
const char* FormatOrDie(const char* familyName, fmt::string_view format, fmt::format_args args)
{
    try {
        const zelPlatformApp::FormatResult result = zelPlatformApp::FormatToPrintBuffer(format, args);
        const size_t end = result.m_uSize < zelPlatformApp::PrintBufferSize - 1 ? result.m_uSize
                                                                                : zelPlatformApp::PrintBufferSize - 1;
        s_printBuffer[end] = '\0';
        return s_printBuffer;
    } catch (const std::exception& error) {
        zelPlatformApp::ErrorFmt("Exception caught during {}: {}\n", familyName, error.what());
    }
}
}

zelPlatformApp::~zelPlatformApp() = default;

const char* zelPlatformApp::GetBasePath()
{
    return zf_basepath.GetString(0);
}

void zelPlatformApp::SetBasePath(const char* path)
{
    zf_basepath.Set(path ? path : "");
}

zelArray<zelStr>& zelPlatformApp::GetArgs()
{
    static zelArray<zelStr> s_args;
    return s_args;
}

void zelPlatformApp::SetArgs(int argc, const char* const* argv)
{
    zelArray<zelStr>& args = GetArgs();
    for (int i = 0; i < argc; ++i)
        args.Append() = argv[i] ? argv[i] : "";
}

int zelPlatformApp::CheckParam(const char* name)
{
    const zelArray<zelStr>& args = GetArgs();
    if (args.Length() < 2)
        return 0;
    for (uint32_t i = 1; i < args.Length(); ++i)
        if (zelEqualsNoCase(args[i].c_str(), name))
            return static_cast<int>(i);
    return 0;
}

void zelPlatformApp::PreInit()
{
    m_pFile0 = nullptr;

    zelPlatformConsole& console = zelPlatformConsole::Get();
    console.Init();
    // Two steps of start-up have no behaviour on this platform: one for a process whose
    // output is no real console, one in any case.
    if (!console.IsConsole())
        Unnamed1();
    Unnamed2();

    const zelArray<zelStr>& args = GetArgs();
    const int k = CheckParam("-userpath");
    if (k > 0 && static_cast<uint32_t>(k) + 1 < args.Length() && args[k + 1].c_str()[0] != '-')
        m_userPath = zelPath(args[k + 1].c_str()).GetFullPath();
}

void zelPlatformApp::DebugOut(const char* text)
{
    std::fputs(text, stdout);
}

void zelPlatformApp::LogLine(const zelLogRecord& record)
{
    // Constant data; its destructor is registered the first time a line comes here.
    static zelStr s_line;
    zelLog::Instance().FormatEntry(s_line, record, true);
    std::fputs(s_line.c_str(), stdout);
}

void zelPlatformApp::TimestampPrint(const char* text)
{
    if (zelPlatformConsole::Get().IsConsole()) {
        DebugOut(text);
        return;
    }
    if (s_bLineStart) {
        zelLocalTime now;
        LocalTimeNow(now);
        char line[PrintBufferSize];
        const auto result = fmt::format_to_n(line, sizeof line, "{:02}:{:02}:{:02}: {}", now.m_iHour, now.m_iMinute,
                                             now.m_iSecond, text);
        line[result.size < sizeof line - 1 ? result.size : sizeof line - 1] = '\0';
        DebugOut(line);
    } else {
        DebugOut(text);
    }
    s_bLineStart = std::strchr(text, '\n') != nullptr;
}

void zelPlatformApp::CPrint(zelColor, const char* text)
{
    TimestampPrint(text);
}

void zelPlatformApp::DevPrint(const char* text)
{
    if (developer.GetBool(0))
        TimestampPrint(text);
}

int zelPlatformApp::ShowMessageBox(uint32_t, const char*, const char*, const char*)
{
    return -1;
}

time_t zelPlatformApp::CurrentTime()
{
    return std::time(nullptr);
}

void zelPlatformApp::LocalTime(zelLocalTime& out, time_t time)
{
    const std::tm* local = std::localtime(&time);
    if (!local) {
        out = zelLocalTime{};
        return;
    }
    out.m_iSecond = local->tm_sec;
    out.m_iMinute = local->tm_min;
    out.m_iHour = local->tm_hour;
    out.m_iDay = local->tm_mday;
    out.m_iMonth = local->tm_mon;
    out.m_iYear = local->tm_year;
    out.m_text = std::asctime(local);
}

void zelPlatformApp::LocalTimeNow(zelLocalTime& out)
{
    LocalTime(out, CurrentTime());
}

void zelPlatformApp::GetUserDirectory(zelStr& out, const char*, const char*, bool)
{
    out = "./";
}

void zelPlatformApp::OpenUserFile(zelUniquePtr<zelFileHandle>& out, const char* fileName)
{
    zelStr directory;
    GetUserDirectory(directory, "Palewick Studios", "External Tools", true);
    const zelPath path(directory.c_str(), fileName);
    const zelStr fullPath = path.GetFullPath();
    // The stream held before goes first: file streams share nothing, so a stream still
    // open on the same file would make the new open fail.
    out.Reset();
    out.Reset(static_cast<zelFileHandle*>(zelPlatformFile::Get().OpenWrite(fullPath.c_str(), false)));
}

void zelPlatformApp::Crash(uint32_t code)
{
    // A write through a null pointer that the compiler cannot prove away.
    volatile uint8_t* volatile target = nullptr;
    *target = static_cast<uint8_t>(code);
}

zelPlatformApp::FormatResult zelPlatformApp::FormatToPrintBuffer(fmt::string_view format, fmt::format_args args)
{
    const auto result = fmt::vformat_to_n(s_printBuffer, PrintBufferSize, format, args);
    return FormatResult{result.out, result.size};
}

const char* zelPlatformApp::FormatLineToPrintBuffer(const char* text)
{
    return FormatOrDie("zelPlatformApp::FormatLineToPrintBuffer", "{}\n", fmt::make_format_args(text));
}

void zelPlatformApp::VPrintFmt(fmt::string_view format, fmt::format_args args)
{
    Get().Print(FormatOrDie("zelPlatformApp::PrintFmt", format, args));
}

void zelPlatformApp::VWarningFmt(fmt::string_view format, fmt::format_args args)
{
    Get().Warning(FormatOrDie("zelPlatformApp::WarningFmt", format, args));
}

void zelPlatformApp::VCPrintFmt(zelColor color, fmt::string_view format, fmt::format_args args)
{
    Get().CPrint(color, FormatOrDie("zelPlatformApp::CPrintFmt", format, args));
}

void zelPlatformApp::VErrorFmt(fmt::string_view format, fmt::format_args args)
{
    Get().Error(FormatOrDie("zelPlatformApp::ErrorFmt", format, args));
    // Every platform's Error ends the process; a call through the table is not known
    // to the compiler as one that never returns.
    std::abort();
}
