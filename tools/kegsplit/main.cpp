#include <cstdio>
#include <exception>

#include "CommandLine.h"
#include "RunModes.h"

int main(int argc, char** argv)
{
    CommandLine::Instance() = CommandLine{argc, argv};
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
