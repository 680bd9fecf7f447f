// The command system: the list of command records, the current command's words, Execute,
// and the commands listcmds, find and terminate.
#include "reduda/cmdSystem.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/platformApp.h"
#include "platform/platformThread.h"
#include "reduda/cvar.h"
#include "reduda/text/kstring.h"
#include "reduda/zelStaticTrace.h"

namespace
{
// The lock over the word count and the words, a mutex of the thread object made on first
// use; it outlives the command system.
zelThreadMutex& CmdLock()
{
    static zelThreadMutex s_lock;
    return s_lock;
}

constexpr zelColor ListColor{0, 255, 255, 255};
}

zelCmd::zelCmd(const char* cmdName, HandlerFn cmdHandler) : name(cmdName), handler(cmdHandler)
{
    // Each record links itself as it is constructed; Get builds the system on its first call, so
    // records in any translation unit can register during static initialisation whatever the
    // order.
    zelCmdSystem::Get().Link(*this);
}

zelCmdSystem::zelCmdSystem()
{
    // Building the lock here, before this constructor finishes, means statics are destroyed in the
    // reverse order and the lock goes after the system.
    CmdLock();
    zelStaticTrace(zelStaticEvent::Constructed, "registry", "command system");
}

zelCmdSystem::~zelCmdSystem()
{
    zelStaticTrace(zelStaticEvent::Destroyed, "registry", "command system");
    // Only records flagged as allocated are deleted; static records are left alone.
    zelCmd* cmd = m_pFirst;
    while (cmd) {
        zelCmd* next = cmd->next;
        if (cmd->allocated)
            delete cmd;
        cmd = next;
    }
    m_commandText = zelStr();
}

zelCmdSystem& zelCmdSystem::Get()
{
    static zelCmdSystem s_system;
    return s_system;
}

void zelCmdSystem::Lock()
{
    CmdLock().lock();
}

void zelCmdSystem::Unlock()
{
    CmdLock().unlock();
}

void zelCmdSystem::Link(zelCmd& cmd)
{
    // Appends at the tail, keeping registration order, so for two records of the same name Execute
    // finds the one linked first.
    std::lock_guard<zelThreadMutex> lock(CmdLock());
    cmd.next = nullptr;
    if (m_pLast)
        m_pLast->next = &cmd;
    else
        m_pFirst = &cmd;
    m_pLast = &cmd;
}

uint32_t zelCmdSystem::ArgCount()
{
    std::lock_guard<zelThreadMutex> lock(CmdLock());
    return Get().m_dwWordCount;
}

const char* zelCmdSystem::Arg(uint32_t i)
{
    std::lock_guard<zelThreadMutex> lock(CmdLock());
    // i is not checked. The pointer leads into a slot that a later Execute overwrites, so a caller
    // that needs the word for longer copies it.
    return Get().m_words[i];
}

int zelCmdSystem::UserIndex()
{
    std::lock_guard<zelThreadMutex> lock(CmdLock());
    return Get().m_iUserIndex;
}

// The lookup and the word copy happen under the lock, but the handler runs after it is released,
// so another thread's Execute can refill the slots while the handler runs.
bool zelCmdSystem::Execute(const char* const* words, uint32_t count, int userIndex)
{
    zelCmd::HandlerFn handler = nullptr;
    {
        std::lock_guard<zelThreadMutex> lock(CmdLock());
        if (count == 0 || !words || !words[0])
            return false;
        for (zelCmd* cmd = m_pFirst; cmd; cmd = cmd->next) {
            if (zelEqualsNoCase(cmd->name, words[0])) {
                handler = cmd->handler;
                break;
            }
        }
        if (!handler)
            return false;
        // Every slot is rewritten: slots past taken, and null words, become empty. Example: count
        // 70 gives taken 64, and a 2000-byte word keeps 1023 bytes plus the terminator.
        const uint32_t taken = std::min(count, MaxWords);
        for (uint32_t i = 0; i < MaxWords; ++i) {
            char* slot = m_words[i];
            const char* word = i < taken && words[i] ? words[i] : "";
            const size_t length = std::min(std::strlen(word), size_t{MaxWordLength - 1});
            std::memcpy(slot, word, length);
            slot[length] = '\0';
        }
        m_dwWordCount = taken;
        m_iUserIndex = userIndex;
    }
    handler();
    return true;
}

void zelCmd_ListCmds()
{
    zelPlatformApp& app = zelPlatformApp::Get();
    app.CPrint(zelColorGreen, "Available commands:\n");
    uint32_t count = 0;
    for (zelCmd* cmd = zelCmdSystem::Get().First(); cmd; cmd = cmd->next) {
        zelPlatformApp::CPrintFmt(ListColor, "{}\n", cmd->name);
        ++count;
    }
    zelPlatformApp::CPrintFmt(zelColorGreen, "{} commands\n", count);
}

void zelCmd_Find()
{
    zelPlatformApp& app = zelPlatformApp::Get();
    // Exactly one word after the command's name is wanted; any other count prints the usage line.
    if (zelCmdSystem::ArgCount() != 2) {
        app.Print("find <substring>\n");
        return;
    }
    // The text is copied: the word slots may be refilled while the lists print.
    const zelStr text(zelCmdSystem::Arg(1));
    uint32_t found = 0;
    if (!text.IsEmpty()) {
        bool header = false;
        // Cvars are searched first, then commands, and only cvars the manager lists; each
        // section's header is printed on its first match only.
        for (zelCvar* cvar = zelCvarManager::Get().First(); cvar; cvar = cvar->GetNext()) {
            if (!zelCvarManager::IsListed(*cvar) || !zelStr(cvar->GetName()).ContainsNoCase(text.c_str()))
                continue;
            if (!header) {
                app.CPrint(ListColor, "\nCvars:\n");
                header = true;
            }
            zelPlatformApp::CPrintFmt(zelColorGreen, "{} ({}) - {}\n", cvar->GetName(), cvar->GetString(0),
                                      cvar->GetDescription());
            ++found;
        }

        // Link takes this same lock, so no record can be appended while the list is walked.
        zelCmdSystem::Lock();
        header = false;
        for (zelCmd* cmd = zelCmdSystem::Get().First(); cmd; cmd = cmd->next) {
            if (!zelStr(cmd->name).ContainsNoCase(text.c_str()))
                continue;
            if (!header) {
                app.CPrint(ListColor, "\nCommands:\n");
                header = true;
            }
            zelPlatformApp::CPrintFmt(zelColorGreen, "{}\n", cmd->name);
            ++found;
        }
        zelCmdSystem::Unlock();
    }
    // An empty search text skips both searches and ends here with the warning.
    if (found == 0)
        zelPlatformApp::WarningFmt("No command found: {}\n", text);
}

void zelCmd_Terminate()
{
    // The handler only prints this message.
    zelPlatformApp::Get().Print("This command is disabled in release builds.\n");
}
