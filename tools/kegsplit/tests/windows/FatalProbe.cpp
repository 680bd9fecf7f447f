// Ends its process through one of the platform's exits, for the tests of what the user
// and the console see then.
//
//   fatal_probe <fatal|info|declined|long> <record file>
//
// The question whether to show the message box is answered by a hook that first writes
// what it was asked (caption, error flag, text, one per line) to the record file; it
// answers "show" except for "declined".
#include <cstdio>
#include <cstring>
#include <string>

#include "Platform.h"

namespace
{
const char* s_recordPath = nullptr;
bool s_show = true;

int RecordAndAnswer(const char* caption, const char* text, int isError)
{
    if (FILE* record = std::fopen(s_recordPath, "wb"))
    {
        std::fprintf(record, "%s\n%d\n%s", caption, isError, text);
        std::fclose(record);
    }
    return s_show ? -1 : 0;
}
}

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const char* mode = argv[1];
    s_recordPath = argv[2];
    s_show = std::strcmp(mode, "declined") != 0;

    InstallPlatformEntries();
    Platform.askMessageBox = RecordAndAnswer;
    if (std::strcmp(mode, "info") == 0)
        infoExit("probe: %s %d", mode, 7);
    if (std::strcmp(mode, "long") == 0)
        fatalError("%s", std::string(2000, 'x').c_str());
    fatalError("probe: %s %d", mode, 7);
}
