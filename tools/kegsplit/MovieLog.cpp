#include "MovieLog.h"

#include <cstdlib>

namespace
{
FILE* s_stream = nullptr;
bool s_closeAtExitRegistered = false;
}

FILE* MovieLog::Stream()
{
    if (s_stream != nullptr)
        return s_stream;
    s_stream = std::fopen(Path, "wb");
    if (s_stream != nullptr && !s_closeAtExitRegistered)
    {
        std::atexit(Close);
        s_closeAtExitRegistered = true;
    }
    return s_stream;
}

void MovieLog::Close()
{
    if (s_stream == nullptr)
        return;
    std::fclose(s_stream);
    s_stream = nullptr;
}
