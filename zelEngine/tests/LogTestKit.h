#pragma once
// Helpers of the log tests: a log of the test's own whose console lines are recorded,
// the working directory moved into a test folder (the log opens its files there), and
// local time fixed to UTC so that time texts are known.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "reduda/log.h"

// What reached the console: the formatted line and the record's parts.
struct LoggedLine
{
    std::string m_line;
    std::string m_text;
    std::string m_channel;
    std::string m_function;
    std::string m_file;
    uint32_t m_dwLevel = 0;
    uint32_t m_dwSourceLine = 0;
};

class TestLog
{
public:
    TestLog() : m_pLog(std::make_unique<zelLogImpl>()) { m_pLog->SetConsoleSink(&Record, this); }

    zelLogImpl& Log() { return *m_pLog; }
    zelLogImpl* operator->() { return m_pLog.get(); }
    std::vector<LoggedLine>& Console() { return m_console; }
    std::vector<std::string> ConsoleTexts() const
    {
        std::vector<std::string> texts;
        for (const LoggedLine& line : m_console)
            texts.push_back(line.m_text);
        return texts;
    }

private:
    static void Record(const zelLogRecord& record, const zelStr& line, void* pContext)
    {
        LoggedLine logged;
        logged.m_line = line.c_str();
        logged.m_text.assign(record.pszText, static_cast<size_t>(record.qwLength));
        logged.m_channel = record.pChannel ? record.pChannel->szChannelName : "";
        logged.m_function = record.pFunction ? record.pFunction->c_str() : "";
        logged.m_file = record.pFile ? record.pFile->c_str() : "";
        logged.m_dwLevel = record.dwLevel;
        logged.m_dwSourceLine = record.dwLine;
        static_cast<TestLog*>(pContext)->m_console.push_back(logged);
    }

    std::unique_ptr<zelLogImpl> m_pLog;
    std::vector<LoggedLine> m_console;
};

// The working directory moved into dir while in scope.
class ScopedCurrentDir
{
public:
    explicit ScopedCurrentDir(const std::filesystem::path& dir) : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~ScopedCurrentDir()
    {
        std::error_code error;
        std::filesystem::current_path(m_previous, error);
    }
    ScopedCurrentDir(const ScopedCurrentDir&) = delete;
    ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

private:
    std::filesystem::path m_previous;
};

// Local time is UTC while in scope.
class ScopedUtc
{
public:
    ScopedUtc()
    {
        if (const char* tz = std::getenv("TZ")) {
            m_bHadTz = true;
            m_previous = tz;
        }
        Set("UTC0");
    }
    ~ScopedUtc() { Set(m_bHadTz ? m_previous.c_str() : nullptr); }
    ScopedUtc(const ScopedUtc&) = delete;
    ScopedUtc& operator=(const ScopedUtc&) = delete;

private:
    static void Set(const char* value)
    {
#ifdef _WIN32
        _putenv_s("TZ", value ? value : "");
        _tzset();
#else
        if (value)
            setenv("TZ", value, 1);
        else
            unsetenv("TZ");
        tzset();
#endif
    }

    bool m_bHadTz = false;
    std::string m_previous;
};

// A source location with a given function name, as a writer elsewhere would give it.
inline zelSourceLocation LocationIn(std::string_view function, uint32_t line = 7,
                                    std::string_view file = "C:\\src\\reduda/caller.cpp")
{
    return zelSourceLocation{file, line, function};
}
