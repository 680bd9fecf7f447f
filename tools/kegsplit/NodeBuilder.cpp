#include "NodeBuilder.h"

#include <cstdio>
#include <cstring>

#include "Platform.h"

namespace
{
// Cuts the program's path to its directory; false when the path cannot be found.
bool FindExecutableDirectory(qstring& directory)
{
    qstring path;
    unsigned long errorCode = 0;
    if (!NodeBuilderSystem().executablePath(path, errorCode))
    {
        std::printf("Unexpected error in GetModuleFileName: %lu\n", errorCode);
        return false;
    }
    const char* text = path.c_str();
    const char* cut = std::strrchr(text, '/');
    if (cut == nullptr)
        cut = std::strrchr(text, '\\');
    if (cut != nullptr)
        path.truncate(uint32_t(cut - text));
    directory = static_cast<qstring&&>(path);
    return true;
}

bool NeedsQuotes(const char* argument)
{
    return *argument == '\0' || std::strpbrk(argument, " \t\n\v\"") != nullptr;
}

// One argument in the form the C runtime's parser reads back unchanged: inside quotes,
// backslashes are literal unless a quote follows them, so those (and the ones before
// the closing quote) are doubled and the quote escaped.
void AppendQuotedArgument(qstring& line, const char* argument)
{
    line.append('"');
    for (const char* p = argument;; ++p)
    {
        uint32_t backslashes = 0;
        while (*p == '\\')
        {
            ++backslashes;
            ++p;
        }
        if (*p == '\0')
        {
            for (uint32_t i = 0; i < 2 * backslashes; ++i)
                line.append('\\');
            break;
        }
        const uint32_t escaped = *p == '"' ? 2 * backslashes + 1 : backslashes;
        for (uint32_t i = 0; i < escaped; ++i)
            line.append('\\');
        line.append(*p);
    }
    line.append('"');
}
}

NodeBuilderCalls& NodeBuilderSystem()
{
    static NodeBuilderCalls calls = PlatformNodeBuilderCalls();
    return calls;
}

qstring GetExecutableDirectory()
{
    qstring directory;
    FindExecutableDirectory(directory);
    return directory;
}

void StartNodeBuilder(const char* input, const char* output)
{
    qstring directory;
    if (!FindExecutableDirectory(directory))
        return;
    const qstring program = qstring::joinPath(directory, NodeBuilderProgramName);
    if (!fileExists(program.c_str()))
    {
        std::printf("NB: zdbsp is not installed, nodes were not built for wad file '%s'\n", input);
        return;
    }
    const qstring outputOption = qstring::formatted("-o%s", output);
    const char* const argv[] = {program.c_str(), "-c", "-X", outputOption.c_str(), input, nullptr};
    // What this program printed so far comes before anything the node builder prints.
    std::fflush(stdout);
    if (!NodeBuilderSystem().startProcess(program.c_str(), argv))
        std::printf("Warning: failed to CreateProcess for zdbsp on wad file '%s'\n", input);
}

qstring QuoteCommandLine(const char* const* argv)
{
    qstring line;
    if (argv[0] == nullptr)
        return line;
    // The program name is read up to the next quote, without escapes; a path holds none.
    line.append('"').append(argv[0]).append('"');
    for (const char* const* argument = argv + 1; *argument != nullptr; ++argument)
    {
        line.append(' ');
        if (NeedsQuotes(*argument))
            AppendQuotedArgument(line, *argument);
        else
            line.append(*argument);
    }
    return line;
}
