// zel_probe: a program shaped like the engine's tools (SetProgramArgs, Init, work, Shutdown,
// exit code) whose work is picked by its own switches, done in the order given:
//   -paths                 the base path and the user path
//   -console               the console's flags
//   -flagsto FILE          the console's flags written to FILE (for a process without
//                          standard output)
//   -param NAME            CheckParam of NAME
//   -list BASE SUB         the files below BASE\SUB, relative to BASE
//   -print TEXT, -warn TEXT, -dev TEXT
//   -cprint R G B A TEXT   CPrint in the colour of the four bytes
//   -repeat N              N times 'x' through PrintFmt
//   -write TEXT            TEXT through the console's Write
//   -readline              "reading", then the first line typed on the console (asked
//                          for every 5 ms, for at most 5 s)
//   -badformat             a format that names a missing argument
//   -fail TEXT             ErrorFmt with TEXT (fatal)
//   -assert TEXT           a failed assertion with TEXT as its message, then "assert returned"
//   -assertdialog          four failed assertions whose dialogs a helper thread answers,
//                          one button each (Windows; see assertDialogPress.h)
//   -cmd N WORD...         runs the command named by the first of the N words, with them
//                          all ("unknown command NAME" when none has the name)
//   -get NAME              "NAME = value" of a console variable, or "NAME not found"
//   -stash                 the stashed values, one "stash NAME = VALUE" line each, then
//                          their count
//   -exitorder             from here on, one line per construction and destruction of
//                          a registry or a console variable ("constructed cvar developer"),
//                          the constructions before main first
//   -loginit, -logshutdown the log's Init and Shutdown
//   -log CHANNEL TEXT      TEXT through the log's WriteFmt on the channel "zel", "cvar" or
//                          "file", level INFO
//   -logbadformat          a log line whose format names a missing argument
//   -crashjob KIND N       N jobs of KIND (divide, access, throw) in one batch, then its
//                          wait, which ends the process once the crash log is written
//   -crashtwice            the crash writer called twice on the main thread: "verdict N"
//   -nodbghelp             no minidump library for the crash writer
//   -image FILE PREFIX     FILE loaded through the image class: its pixels, and its DXT1
//                          and DXT5 chains after mip maps, written to PREFIX.pixels,
//                          PREFIX.dxt1 and PREFIX.dxt5, one line each with size and hash
// The engine's own switches (-basepath PATH, -userpath PATH, -stdout, and -setvar with
// its name and value pairs) are left to it.
// Exit code 0, or 2 for a switch the probe does not know or that misses its value.
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/platformApp.h"
#include "platform/platformConsole.h"
#include "platform/platformFile.h"
#include "reduda/zelAssert.h"
#include "imageDump.h"
#include "assertDialogPress.h"
#include "crashJob.h"
#include "reduda/cmdSystem.h"
#include "reduda/cvar.h"
#include "reduda/log.h"
#include "reduda/zelStaticTrace.h"

namespace
{
constexpr int ExitUsage = 2;

struct zelProbeArgs
{
    const zelArray<zelStr>& m_args;
    uint32_t m_dwNext = 1;

    bool AtEnd() const { return m_dwNext >= m_args.Length(); }
    const char* Take() { return m_args[m_dwNext++].c_str(); }
    bool Has(uint32_t count) const { return m_dwNext + count <= m_args.Length(); }
};

int Flag(bool value)
{
    return value ? 1 : 0;
}

void ShowConsole()
{
    zelPlatformConsole& console = zelPlatformConsole::Get();
    zelPlatformApp::PrintFmt("console: active {} failed {} real {}\n", Flag(console.IsActive()),
                             Flag(console.HasFailed()), Flag(console.IsConsole()));
}

bool WriteConsoleFlags(const char* path)
{
    FILE* file = std::fopen(path, "w");
    if (!file)
        return false;
    zelPlatformConsole& console = zelPlatformConsole::Get();
    std::fprintf(file, "active %d failed %d real %d\n", Flag(console.IsActive()), Flag(console.HasFailed()),
                 Flag(console.IsConsole()));
    return std::fclose(file) == 0;
}

void ListFiles(const char* base, const char* sub)
{
    zelArray<zelStr> list;
    zelPlatformFile::Get().GetFileList(list, sub, base, false);
    zelPlatformApp::PrintFmt("{} files\n", list.Length());
    for (uint32_t i = 0; i < list.Length(); ++i)
        zelPlatformApp::PrintFmt("{}\n", list[i]);
}

void ReadOneLine()
{
    constexpr int Tries = 1000;
    zelPlatformApp::PrintFmt("reading\n");
    for (int i = 0; i < Tries; ++i) {
        const zelStr line = zelPlatformConsole::Get().ReadLine();
        if (!line.IsEmpty()) {
            zelPlatformApp::PrintFmt("line: {}\n", line);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    zelPlatformApp::PrintFmt("no line\n");
}

uint8_t ColorByte(const char* text)
{
    return static_cast<uint8_t>(std::atoi(text));
}

// Written straight to the standard output stream: the destructions come after main,
// when the application object may be gone.
void ShowStaticEvent(zelStaticEvent event, const char* kind, const char* name)
{
    std::printf("%s %s %s\n", event == zelStaticEvent::Constructed ? "constructed" : "destroyed", kind, name);
    std::fflush(stdout);
}

void RunCommand(const std::vector<const char*>& words)
{
    if (!zelCmdSystem::Get().Execute(words.data(), static_cast<uint32_t>(words.size()), 0))
        zelPlatformApp::PrintFmt("unknown command {}\n", words.empty() ? "" : words[0]);
}

void ShowCvar(const char* name)
{
    if (zelCvar* cvar = zelCvarManager::Get().Find(name))
        zelPlatformApp::PrintFmt("{} = {}\n", cvar->GetName(), cvar->GetString(0));
    else
        zelPlatformApp::PrintFmt("{} not found\n", name);
}

void ShowStash()
{
    const zelArray<zelCvarManager::StashEntry>& stash = zelCvarManager::Get().Stash();
    for (uint32_t i = 0; i < stash.Length(); ++i)
        zelPlatformApp::PrintFmt("stash {} = {}\n", stash[i].name, stash[i].value);
    zelPlatformApp::PrintFmt("{} stashed\n", stash.Length());
}

// A line on one of the engine's channels; false for an unknown channel name.
bool WriteLogLine(const std::string& channelName, const char* text)
{
    zelLogChannel* channel = channelName == "zel"    ? &g_logChannelZel
                             : channelName == "cvar" ? &g_logChannelCvar
                             : channelName == "file" ? &g_logChannelFile
                                                     : nullptr;
    if (!channel)
        return false;
    zelLog::WriteFmt(zelSourceLocation::Current(), channel, LOGLEVEL_INFO, "{}", text);
    return true;
}

int Usage(const char* word)
{
    zelPlatformApp::WarningFmt("zel_probe: unknown switch or missing value at {}\n", word);
    return ExitUsage;
}

// Does the work of every switch in order; the exit code.
int RunProbe(const zelArray<zelStr>& args)
{
    zelProbeArgs in{args};
    zelPlatformApp& app = zelPlatformApp::Get();
    while (!in.AtEnd()) {
        const std::string word = in.Take();
        // The engine's own switches, spelled in any case of the letters.
        std::string engineWord = word;
        for (char& c : engineWord)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (engineWord == "-stdout") {
        } else if (engineWord == "-basepath" || engineWord == "-userpath") {
            if (in.Has(1) && (engineWord == "-basepath" || in.m_args[in.m_dwNext].c_str()[0] != '-'))
                in.Take();
        } else if (engineWord == "-setvar") {
            while (in.Has(2) && in.m_args[in.m_dwNext].c_str()[0] != '-') {
                in.Take();
                in.Take();
            }
            // A lone last name is ignored by the engine too.
            if (in.Has(1) && !in.Has(2) && in.m_args[in.m_dwNext].c_str()[0] != '-')
                in.Take();
        } else if (word == "-paths") {
            zelPlatformApp::PrintFmt("base path: {}\n", zf_basepath.GetString(0));
            zelPlatformApp::PrintFmt("user path: {}\n", app.GetUserPath());
        } else if (word == "-console") {
            ShowConsole();
        } else if (word == "-flagsto" && in.Has(1)) {
            if (!WriteConsoleFlags(in.Take()))
                return ExitUsage;
        } else if (word == "-param" && in.Has(1)) {
            const char* name = in.Take();
            zelPlatformApp::PrintFmt("CheckParam {}: {}\n", name, app.CheckParam(name));
        } else if (word == "-list" && in.Has(2)) {
            const char* base = in.Take();
            ListFiles(base, in.Take());
        } else if (word == "-print" && in.Has(1)) {
            zelPlatformApp::PrintFmt("{}", in.Take());
        } else if (word == "-warn" && in.Has(1)) {
            zelPlatformApp::WarningFmt("{}", in.Take());
        } else if (word == "-dev" && in.Has(1)) {
            app.DevPrint(in.Take());
        } else if (word == "-cprint" && in.Has(5)) {
            zelColor color;
            color.r = ColorByte(in.Take());
            color.g = ColorByte(in.Take());
            color.b = ColorByte(in.Take());
            color.a = ColorByte(in.Take());
            zelPlatformApp::CPrintFmt(color, "{}", in.Take());
        } else if (word == "-repeat" && in.Has(1)) {
            zelPlatformApp::PrintFmt("{}", std::string(static_cast<size_t>(std::atoi(in.Take())), 'x'));
        } else if (word == "-write" && in.Has(1)) {
            const std::string text = in.Take();
            zelPlatformConsole::Get().Write(text.data(), text.size());
        } else if (word == "-readline") {
            ReadOneLine();
        } else if (word == "-image" && in.Has(2)) {
            const char* file = in.Take();
            if (!zelProbeDumpImage(file, in.Take()))
                return ExitUsage;
        } else if (word == "-badformat") {
            zelPlatformApp::PrintFmt(fmt::runtime("{} {}"), "one");
        } else if (word == "-assert" && in.Has(1)) {
            const char* text = in.Take();
            zelAssertMsg(text == nullptr, text);
            zelPlatformApp::PrintFmt("assert returned\n");
        } else if (word == "-assertdialog") {
            if (!zelProbeAssertDialog())
                return ExitUsage;
        } else if (word == "-fail" && in.Has(1)) {
            zelPlatformApp::ErrorFmt("{}", in.Take());
        } else if (word == "-cmd" && in.Has(1)) {
            const int count = std::atoi(in.Take());
            if (count < 0 || !in.Has(static_cast<uint32_t>(count)))
                return Usage(word.c_str());
            std::vector<const char*> words;
            for (int i = 0; i < count; ++i)
                words.push_back(in.Take());
            RunCommand(words);
        } else if (word == "-get" && in.Has(1)) {
            ShowCvar(in.Take());
        } else if (word == "-stash") {
            ShowStash();
        } else if (word == "-exitorder") {
            zelSetStaticObserver(&ShowStaticEvent);
        } else if (word == "-loginit") {
            zelLog::Instance().Init();
        } else if (word == "-logshutdown") {
            zelLog::Instance().Shutdown();
        } else if (word == "-log" && in.Has(2)) {
            const std::string channel = in.Take();
            if (!WriteLogLine(channel, in.Take()))
                return Usage(channel.c_str());
        } else if (word == "-logbadformat") {
            zelLog::WriteFmt(zelSourceLocation::Current(), &g_logChannelZel, LOGLEVEL_INFO, fmt::runtime("{} {}"),
                             "one");
        } else if (word == "-crashjob" && in.Has(2)) {
            const char* kind = in.Take();
            if (!zelProbeCrashJob(kind, std::atoi(in.Take())))
                return Usage(kind);
        } else if (word == "-crashtwice") {
            zelProbeCrashTwice();
        } else if (word == "-nodbghelp") {
            zelProbeNoDumpLibrary();
        } else {
            return Usage(word.c_str());
        }
    }
    return 0;
}
}

int main(int argc, char** argv)
{
    zelPlatformApp::SetProgramArgs(argc, argv);
    zelPlatformApp& app = zelPlatformApp::Get();
    app.Init();
    const int code = RunProbe(zelPlatformApp::GetArgs());
    app.Shutdown();
    return code;
}
