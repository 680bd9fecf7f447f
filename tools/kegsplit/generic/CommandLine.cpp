// On POSIX the arguments are the bytes the program was started with.
#include "CommandLine.h"

CommandLine ProgramCommandLine(int argc, char** argv)
{
    return CommandLine{argc, argv};
}
