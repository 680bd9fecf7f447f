/*
 * Holds the movie log in one process-wide stream. Open creates the file once and registers Close
 * to run at exit, WriteLine flushes each line and drops the log on failure, and Close finishes the
 * file.
 */
#include "MovieLog.h"

#include <cstdio>
#include <cstdlib>

#include "Platform.h"

namespace
{
FILE* s_stream = nullptr;
// Set by a failed line, so Open refuses until Close clears it.
bool s_failed = false;
bool s_closeAtExitRegistered = false;
}

bool MovieLog::Open()
{
    if (s_stream != nullptr)
        return true;
    if (s_failed)
        return false;
    s_stream = std::fopen(Path, "wb");
    if (s_stream != nullptr && !s_closeAtExitRegistered)
    {
        // Registered once per process, so a log reopened after Close adds no second handler.
        std::atexit(Close);
        s_closeAtExitRegistered = true;
    }
    return s_stream != nullptr;
}

void MovieLog::WriteLine(int movie, int x, int y)
{
    if (s_stream == nullptr)
        return;
    // The error flag too: one C runtime's fflush returns 0 after a failed write.
    if (std::fprintf(s_stream, "Movie #%02d used by 2800 @ (%d, %d)\n", movie, x, y) >= 0 &&
        std::fflush(s_stream) == 0 && std::ferror(s_stream) == 0)
        return;
    FinishWrite(s_stream, Path, false);
    s_stream = nullptr;
    s_failed = true;
    std::printf("MovieLog::WriteLine: could not write '%s'; no movie log is kept\n", Path);
}

void MovieLog::Close()
{
    s_failed = false;
    if (s_stream == nullptr)
        return;
    if (!FinishWrite(s_stream, Path, true))
        std::printf("MovieLog::Close: could not write '%s'; no movie log is kept\n", Path);
    s_stream = nullptr;
}
