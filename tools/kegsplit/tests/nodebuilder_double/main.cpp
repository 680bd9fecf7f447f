// Stands in for the node builder in tests: reports on both standard streams, as the
// real one does, then writes its arguments, argv[0] included, one per line, to the file
// named by its -o option. The file appears whole, and only after the reports: it is
// written under another name first and then renamed.
#include <cstdio>
#include <cstring>
#include <string>

// What it prints; tests look for these texts where they must not land.
const char* const NodeBuilderReport = "nodebuilder double: report on standard output";
const char* const NodeBuilderWarning = "nodebuilder double: warning on standard error";

int main(int argc, char** argv)
{
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "-o", 2) == 0)
            output = argv[i] + 2;
    if (output == nullptr)
        return 2;
    std::printf("%s\n", NodeBuilderReport);
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", NodeBuilderWarning);
    std::fflush(stderr);
    const std::string partial = std::string(output) + ".part";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr)
        return 3;
    for (int i = 0; i < argc; ++i)
        std::fprintf(file, "%s\n", argv[i]);
    if (std::fclose(file) != 0)
        return 4;
    std::remove(output);
    return std::rename(partial.c_str(), output) == 0 ? 0 : 5;
}
