// Starting the outside node builder on a UDMF map WAD: the program "zdbsp" ("zdbsp.exe"
// on Windows) next to the running kegsplit, started with an argument vector and no
// shell, and not waited for.
#pragma once

#include <cstddef>

#include "qstring.h"

// The operating-system calls behind the start, one set per platform; tests swap in
// their own through NodeBuilderSystem().
struct NodeBuilderCalls
{
    // The full path of the running program; false with the system's error code.
    bool (*executablePath)(qstring& path, unsigned long& errorCode);
    // Starts `program` with `argv` (argv[0] is the program, the list ends with null)
    // in the current directory and environment, without waiting for it.
    bool (*startProcess)(const char* program, const char* const* argv);
};

// This platform's calls (generic/ or windows/NodeBuilderCalls.cpp).
NodeBuilderCalls PlatformNodeBuilderCalls();
// The file name of the node builder next to the program.
extern const char* const NodeBuilderProgramName;

// The calls in use, this platform's unless a test replaced them.
NodeBuilderCalls& NodeBuilderSystem();

// The directory of the running program: its path up to the last '/', else up to the
// last '\\', else the whole path. Empty, after printing the system error, when the
// program's path cannot be found.
qstring GetExecutableDirectory();

// Starts the node builder on `input` (a UDMF WAD) to write `output`, with the
// arguments -c -X -o<output> <input>. Prints a note when the program is missing and a
// warning when it cannot be started; never waits.
void StartNodeBuilder(const char* input, const char* output);

// A Windows command line that the C runtime splits back into exactly `argv`: the
// program always in quotes, other arguments quoted where they hold blanks, tabs or
// quotes (or are empty), with backslashes and quotes escaped as that parser expects.
qstring QuoteCommandLine(const char* const* argv);
