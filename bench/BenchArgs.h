#pragma once
// The command line of the small benchmarks (jobbench, pagebench): "--runs <n>" and
// "--help", which prints the usage and runs nothing.

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Reads the arguments; runs keeps its value when none is given. Returns -1 when the
// benchmark is to run, else its exit code: 0 after --help, 2 after an argument it does
// not know (the usage then goes to standard error).
inline int ParseBenchArgs(int argc, char** argv, const char* usage, int& runs)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long value = std::strtol(argv[i + 1], &end, 10);
            if (value > 0 && value <= 1000 && *end == '\0') {
                runs = static_cast<int>(value);
                ++i;
                continue;
            }
        }
        std::fprintf(stderr, "bad argument '%s'\n%s", argv[i], usage);
        return 2;
    }
    return -1;
}
