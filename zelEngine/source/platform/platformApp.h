#pragma once
// The engine's application object: start-up and shutdown, the command line, the
// executable's directory, console output, time, the processor count, user files and the
// ways of ending the process. One constant-initialised singleton of the platform's class
// (zelPlatformAppExternalWindows or zelPlatformAppExternalPosix) is reached through
// zelPlatformApp::Get(), usable from any static initialiser.
//
// The print family (PrintFmt, WarningFmt, CPrintFmt, ErrorFmt) formats a message with
// fmt's "{}" placeholders into one shared 4096-byte buffer, cuts it at 4095 bytes and hands
// it to Print, Warning, CPrint or Error. A formatting error is fatal.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include <fmt/core.h>

#include "reduda/containers/array.h"
#include "reduda/containers/uniquePtr.h"
#include "reduda/text/kstring.h"

class zelFileHandle;
struct zelLogRecord;

// A colour as four bytes: red, green, blue, alpha.
struct zelColor
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
};

inline constexpr zelColor zelColorRed{255, 0, 0, 255};
inline constexpr zelColor zelColorGreen{0, 255, 0, 255};
inline constexpr zelColor zelColorBlue{0, 0, 255, 255};

// The local broken-down time of LocalTime: six values as the C library gives them, then
// the asctime text.
struct zelLocalTime
{
    int32_t m_iSecond = 0;
    int32_t m_iMinute = 0;
    int32_t m_iHour = 0;
    int32_t m_iDay = 0;
    int32_t m_iMonth = 0;
    int32_t m_iYear = 0;
    zelStr m_text;
};

class zelPlatformApp
{
public:
    static constexpr size_t PrintBufferSize = 4096;

    constexpr zelPlatformApp() = default;
    zelPlatformApp(const zelPlatformApp&) = delete;
    zelPlatformApp& operator=(const zelPlatformApp&) = delete;

    // The platform's application object.
    static zelPlatformApp& Get();

    // The command line: every argv element, index 0 included (null becomes "").
    static void SetArgs(int argc, const char* const* argv);
    // SetArgs with the arguments main was given, in UTF-8 like every engine path. On
    // Windows argv holds the ANSI code page's copy of the command line, which has lost
    // every letter outside that code page: the arguments are read from the UTF-16
    // command line instead. Implemented with the platform's application object.
    static void SetProgramArgs(int argc, const char* const* argv);
    static zelArray<zelStr>& GetArgs();

    // The base path: the value of the console variable "zf_basepath" (never null).
    static const char* GetBasePath();
    static void SetBasePath(const char* path);

    // Virtual operations, in the order of their slots.
    virtual ~zelPlatformApp();
    virtual void PreInit();
    virtual void Unnamed1() {}
    virtual void Unnamed2() {}
    virtual void Quit() {}
    virtual void Unnamed3() {}
    virtual void Shutdown() {}
    virtual void Init() {}
    virtual int CheckParam(const char* name);
    virtual const char* GetPlatformName() { return "Standard PC Platform"; }
    virtual const char* GetDefaultConfig() { return "default.cfg"; }
    virtual int Unnamed4() { return 1; }
    virtual const char* GetBaseDirectory() { return nullptr; }
    virtual void DebugOut(const char* text);
    virtual void LogLine(const zelLogRecord& record);
    virtual void TimestampPrint(const char* text);
    virtual void Print(const char* text) { TimestampPrint(text); }
    virtual void CPrint(zelColor color, const char* text);
    virtual void Warning(const char* text) { TimestampPrint(text); }
    virtual void DevPrint(const char* text);
    [[noreturn]] virtual void Error(const char* text) = 0;
    virtual int Unnamed5() { return -1; }
    virtual int ShowMessageBox(uint32_t flags, const char* caption, const char* text, const char* buttons);
    virtual int Unnamed6() { return 0; }
    virtual void Unnamed7() {}
    virtual int Unnamed8() { return 0; }
    virtual int Unnamed9() { return 0; }
    virtual int Unnamed10() { return 0; }
    virtual void Unnamed11() {}
    virtual time_t CurrentTime();
    virtual void LocalTime(zelLocalTime& out, time_t time);
    virtual void LocalTimeNow(zelLocalTime& out);
    virtual void DebugBreak() {}
    virtual int GetProcessorCount() = 0;
    virtual const char* GetLocale() { return "en-US"; }
    virtual void GetUserDirectory(zelStr& out, const char* makerFolder, const char* toolFolder, bool create);
    virtual void OpenUserFile(zelUniquePtr<zelFileHandle>& out, const char* fileName);
    virtual void Abort() {}
    virtual void Crash(uint32_t code);
    virtual bool IsDebuggerPresent() { return false; }
    virtual void Unnamed12() {}
    virtual void Unnamed13() {}
    virtual void Unnamed14() {}

    // The user path, set by PreInit from "-userpath".
    const zelStr& GetUserPath() const { return m_userPath; }
    bool IsQuitting() const { return m_bQuitting; }

    // The print family.
    template <typename... Args>
    static void PrintFmt(fmt::format_string<Args...> format, Args&&... args)
    {
        VPrintFmt(fmt::string_view(format), fmt::make_format_args(args...));
    }
    template <typename... Args>
    static void WarningFmt(fmt::format_string<Args...> format, Args&&... args)
    {
        VWarningFmt(fmt::string_view(format), fmt::make_format_args(args...));
    }
    template <typename... Args>
    static void CPrintFmt(zelColor color, fmt::format_string<Args...> format, Args&&... args)
    {
        VCPrintFmt(color, fmt::string_view(format), fmt::make_format_args(args...));
    }
    template <typename... Args>
    [[noreturn]] static void ErrorFmt(fmt::format_string<Args...> format, Args&&... args)
    {
        VErrorFmt(fmt::string_view(format), fmt::make_format_args(args...));
    }

    // The shared step: formats into the print buffer (at most PrintBufferSize bytes
    // written) and gives the end of the output and the full formatted length. Throws
    // fmt's error on a bad format.
    struct FormatResult
    {
        char* m_pEnd;
        size_t m_uSize;
    };
    static FormatResult FormatToPrintBuffer(fmt::string_view format, fmt::format_args args);
    // Formats "{}\n" with the text into the print buffer without printing it.
    static const char* FormatLineToPrintBuffer(const char* text);

    static void VPrintFmt(fmt::string_view format, fmt::format_args args);
    static void VWarningFmt(fmt::string_view format, fmt::format_args args);
    static void VCPrintFmt(zelColor color, fmt::string_view format, fmt::format_args args);
    [[noreturn]] static void VErrorFmt(fmt::string_view format, fmt::format_args args);

protected:
    zelStr m_userPath;
    bool m_bQuitting = false;
    FILE* m_pFile0 = nullptr;
    FILE* m_pFile1 = nullptr;
};
