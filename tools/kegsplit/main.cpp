#include "CommandLine.h"
#include "Memory.h"
#include "RunModes.h"

int main(int argc, char** argv)
{
    CommandLine::Instance() = ProgramCommandLine(argc, argv);
    // Freed image and map buffers stay in the heap for the next ones (glibc, unless the
    // user tunes the heap through the environment).
    KeepFreedMemoryForReuse();
    return RunReportingExceptions(RunCommandLine);
}
