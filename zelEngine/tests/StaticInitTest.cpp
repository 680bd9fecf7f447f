// The engine's singletons are constant data: a static initialiser of this file uses the
// application, console, file system, directory factory and timer before main runs.
#include <gtest/gtest.h>

#include <string>

#include "platform/platformApp.h"
#include "platform/platformConsole.h"
#include "platform/platformDirectory.h"
#include "platform/platformFile.h"
#include "TimerTestKit.h"

namespace
{
struct EarlyUse
{
    std::string m_platformName;
    int m_iParam = -1;
    bool m_bConsoleActive = true;
    bool m_bDirectoryExists = false;
    bool m_bFactoryPublished = false;
    BracketedTimerReading m_timerReading;

    EarlyUse()
    {
        m_platformName = zelPlatformApp::Get().GetPlatformName();
        m_iParam = zelPlatformApp::Get().CheckParam("-stdout");
        m_bConsoleActive = zelPlatformConsole::Get().EnsureInit();
        m_bDirectoryExists = zelPlatformFile::Get().DirectoryExists(".");
        m_bFactoryPublished = zelPlatformDirectoryFactoryBase::pInstance != nullptr;
        m_timerReading = ReadTimerBracketed();
    }
};

EarlyUse s_earlyUse;
}

TEST(ZelStaticInit, SingletonsWorkBeforeMain)
{
    EXPECT_EQ(s_earlyUse.m_platformName, "Standard PC Platform");
    EXPECT_EQ(s_earlyUse.m_iParam, 0);
    EXPECT_FALSE(s_earlyUse.m_bConsoleActive);
    EXPECT_TRUE(s_earlyUse.m_bDirectoryExists);
    EXPECT_TRUE(s_earlyUse.m_bFactoryPublished);
    // The timer counts from its first reading, which may have come from an engine
    // initialiser that ran before this file's (a console variable notes its
    // construction time). Whichever it was, the timer keeps that base: from the reading
    // before main to one taken here it counts the time that passed.
    EXPECT_TRUE(TimerCountedTheTimeBetween(s_earlyUse.m_timerReading, ReadTimerBracketed()));
}
