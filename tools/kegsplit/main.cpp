#include <cstdio>
#include <exception>

#include "CommandLine.h"
#include "Memory.h"
#include "RunModes.h"

int main(int argc, char** argv)
{
    CommandLine::Instance() = CommandLine{argc, argv};
    // Freed image and map buffers stay in the heap for the next ones (glibc, unless the
    // user tunes the heap through the environment).
    KeepFreedMemoryForReuse();
    try
    {
        return RunCommandLine();
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "\nException: %s\n", e.what());
    }
    catch (...)
    {
        std::fprintf(stderr, "\nException: Unknown exception caught in main\n");
    }
    return 1;
}
