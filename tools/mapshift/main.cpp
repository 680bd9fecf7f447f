// mapshift: converts classic binary map WADs and their scripts into UDMF map WADs.
#include <string>
#include <vector>

#include "FileSystem.h"
#include "MapDriver.h"

int main(int argc, char** argv)
{
    // Paths in the form the file-system calls take (UTF-8 on Windows).
    std::vector<std::string> arguments = ProgramArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return MapShiftMain(static_cast<int>(arguments.size()), pointers.data());
}
