#pragma once
// The part of the console tools' application object that is the same on every platform:
// start-up, shutdown and the print family's output on standard output. The platform
// class supplies what differs: the system calls and the one way of writing a prefix in
// a console colour.

#include "platform/platformApp.h"

// The console colours of the print family.
enum class zelConsoleColor
{
    Red,
    Yellow,
    Green,
    Blue,
};

class zelPlatformAppExternal : public zelPlatformApp
{
public:
    constexpr zelPlatformAppExternal() = default;

    void Quit() override;
    void Shutdown() override;
    void Init() override;
    void Print(const char* text) override;
    void CPrint(zelColor color, const char* text) override;
    void Warning(const char* text) override;
    void DevPrint(const char* text) override;
    [[noreturn]] void Error(const char* text) override;
    void Abort() override;

protected:
    // Writes the prefix in the colour where the output shows colours, plainly elsewhere;
    // the colours from before are back afterwards.
    virtual void WriteColoredPrefix(const char* prefix, zelConsoleColor color) = 0;

    static void WriteStdout(const char* text);
    // The prefix in the colour, then " " and the text in the colours from before.
    void WriteColored(const char* prefix, zelConsoleColor color, const char* text);
};
