#pragma once
// Helpers of the console-variable and command tests: a command run with its console output
// captured, a command line in place of the test program's own, and developer mode put
// back as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platformApp.h"
#include "reduda/cmdSystem.h"
#include "reduda/cvar.h"

// What the engine printed while fn ran (Windows' CR LF read as LF).
template <typename Fn>
std::string CapturedOutput(Fn&& fn)
{
    testing::internal::CaptureStdout();
    fn();
    std::string text = testing::internal::GetCapturedStdout();
    std::string out;
    for (char c : text)
        if (c != '\r')
            out += c;
    return out;
}

// Runs a command through the command system; its console output.
inline std::string RunCmd(const std::vector<const char*>& words, int userIndex = 0)
{
    return CapturedOutput([&] {
        EXPECT_TRUE(zelCmdSystem::Get().Execute(words.data(), static_cast<uint32_t>(words.size()), userIndex))
            << words[0];
    });
}

// A command line in place of the test program's own for as long as it lives.
class CvarScopedArgs
{
public:
    explicit CvarScopedArgs(const std::vector<const char*>& argv) : m_saved(zelPlatformApp::GetArgs())
    {
        zelPlatformApp::GetArgs().Clear();
        zelPlatformApp::SetArgs(static_cast<int>(argv.size()), argv.data());
    }
    ~CvarScopedArgs() { zelPlatformApp::GetArgs() = m_saved; }
    CvarScopedArgs(const CvarScopedArgs&) = delete;
    CvarScopedArgs& operator=(const CvarScopedArgs&) = delete;

private:
    zelArray<zelStr> m_saved;
};

// The variable "developer" and developer mode put back as they were.
class DeveloperScope
{
public:
    DeveloperScope() : m_value(developer.GetString(0)), m_bMode(zelCvarManager::IsDeveloperMode()) {}
    ~DeveloperScope()
    {
        developer.StoreValue(m_value.c_str());
        zelCvarManager::SetDeveloperMode(m_bMode);
    }
    DeveloperScope(const DeveloperScope&) = delete;
    DeveloperScope& operator=(const DeveloperScope&) = delete;

private:
    std::string m_value;
    bool m_bMode;
};
