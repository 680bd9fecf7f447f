#pragma once
// The engine's text console. With "-stdout" on the command line the engine writes its
// raw console text to standard output when that is a terminal (Windows: attaches to the
// parent's console or opens one when the process has no standard output); without it
// the console stays inactive. ReadLine collects typed keys without ever waiting.
// One constant-initialised singleton of the platform's class, reached through
// zelPlatformConsole::Get().

#include <cstddef>
#include <cstdint>

#include "reduda/text/kstring.h"

// Where ReadLine takes its keys from: the keyboard of the platform's console, or a
// test's own list.
class zelKeySource
{
public:
    virtual bool KeyWaiting() = 0;
    virtual int ReadKey() = 0;

protected:
    ~zelKeySource() = default;
};

// The line being typed and the last completed line, filled from a key source with every
// key echoed back through the echo function.
class zelConsoleLineEditor
{
public:
    static constexpr size_t LineSize = 1024;
    using EchoFunction = void (*)(const char* bytes, size_t length);

    // Takes every waiting key; gives the completed line (without its '\n' or '\r') once
    // Enter has been typed, else null and the typed keys stay for the next call.
    const char* Poll(zelKeySource& keys, EchoFunction echo);

private:
    char m_typed[LineSize] = {};
    size_t m_uTyped = 0;
    char m_completed[LineSize] = {};
};

class zelPlatformConsole
{
public:
    static zelPlatformConsole& Get();

    // Virtual operations, in the order of their slots.
    virtual void Init() = 0;
    // Runs Init when neither active nor failed; gives IsActive.
    virtual bool EnsureInit() = 0;
    virtual bool IsActive() = 0;
    // Standard output was already a real console when Init ran.
    virtual bool IsConsole() = 0;
    virtual void Write(const char* bytes, size_t length) = 0;
    virtual zelStr ReadLine() = 0;

    // Tests give ReadLine keys of their own; null brings back the platform's keyboard.
    virtual void SetKeySource(zelKeySource* source) = 0;
    // Init has run with "-stdout" and gave no usable console.
    virtual bool HasFailed() = 0;

protected:
    constexpr zelPlatformConsole() = default;
    ~zelPlatformConsole() = default;
};

// The part of the console that is the same on every platform: the "-stdout" switch, the
// state that start-up leaves, the announcement line, and typed lines. The platform class
// opens the output, writes to it and names its keyboard.
class zelPlatformConsoleCommon : public zelPlatformConsole
{
public:
    void Init() override;
    bool EnsureInit() override;
    bool IsActive() override;
    bool IsConsole() override;
    zelStr ReadLine() override;
    void SetKeySource(zelKeySource* source) override;
    bool HasFailed() override;

protected:
    // What standard output turned out to be when start-up opened it.
    enum class Output
    {
        None,           // no usable console: a file, a pipe, or nothing at all
        RealConsole,    // it already was a console
        OpenedConsole,  // a console that start-up attached to or opened for the process
    };

    constexpr zelPlatformConsoleCommon() = default;
    ~zelPlatformConsoleCommon() = default;

    // Start-up with "-stdout" given: readies the platform's output and says what it is.
    virtual Output OpenOutput() = 0;
    // The platform's keyboard for ReadLine, or null when there is none to read now.
    virtual zelKeySource* PlatformKeys() = 0;

private:
    zelKeySource* m_pKeys = nullptr;
    bool m_bFailed = false;
    bool m_bActive = false;
    bool m_bRealConsole = false;
};
