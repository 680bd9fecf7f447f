#pragma once
// Console commands: static records, each a name and a handler, linked into the command
// system's list while static objects are built, and the words of the command being run,
// which handlers read through ArgCount and Arg.

#include <cstdint>
#include <initializer_list>

#include "reduda/text/kstring.h"

class zelCmd
{
public:
    using HandlerFn = void (*)();

    // Links the record to the end of the command list.
    zelCmd(const char* name, HandlerFn handler);
    zelCmd(const zelCmd&) = delete;
    zelCmd& operator=(const zelCmd&) = delete;

    const char* name;
    zelCmd* next = nullptr;
    HandlerFn handler;
    // Non-zero for a record created with new, which the command system frees at exit.
    uint64_t allocated = 0;
};

class zelCmdSystem
{
public:
    static constexpr uint32_t MaxWords = 64;
    static constexpr uint32_t MaxWordLength = 1024;

    // The one command system, built on the first call.
    static zelCmdSystem& Get();

    // The current command's words: the count includes the command's name (word 0).
    static uint32_t ArgCount();
    // The start of word slot i (i below MaxWords); unused slots are empty texts.
    static const char* Arg(uint32_t i);
    static int UserIndex();

    // Runs the command named by words[0] (ASCII case-insensitive, first in list order)
    // with the words and the user index. At most MaxWords words are taken and each is cut
    // at MaxWordLength - 1 bytes. An unknown name (or no words) gives false and prints
    // nothing. The word lock is not held while the handler runs.
    bool Execute(const char* const* words, uint32_t count, int userIndex = 0);
    bool Execute(std::initializer_list<const char*> words, int userIndex = 0)
    {
        return Execute(words.begin(), static_cast<uint32_t>(words.size()), userIndex);
    }

    zelCmd* First() const { return m_pFirst; }
    void Link(zelCmd& cmd);

    // The lock over the word count and the words (recursive).
    static void Lock();
    static void Unlock();

    ~zelCmdSystem();
    zelCmdSystem(const zelCmdSystem&) = delete;
    zelCmdSystem& operator=(const zelCmdSystem&) = delete;

private:
    zelCmdSystem();

    zelStr m_commandText;
    uint32_t m_dwWordCount = 0;
    char m_words[MaxWords][MaxWordLength] = {};
    int32_t m_iUserIndex = 0;
    zelCmd* m_pFirst = nullptr;
    zelCmd* m_pLast = nullptr;
};

// The command system's address, published by a static initialiser.
extern zelCmdSystem* g_pCmdSystem;

// The handlers of the command system's own commands.
void zelCmd_ListCmds();
void zelCmd_Find();
void zelCmd_Terminate();
