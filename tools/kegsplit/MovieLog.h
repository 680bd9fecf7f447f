// ./dumpfmt/movies.txt: one line per movie thing of every map of the run. The stream
// is opened by the first thing lump that needs it and stays open until process exit.
#pragma once

#include <cstdio>

class MovieLog
{
public:
    static constexpr const char* Path = "./dumpfmt/movies.txt";

    // The open log, opening it first when needed; null when it cannot be opened (the
    // next call tries again).
    static FILE* Stream();
    // Closes the log; the next Stream() recreates the file.
    static void Close();
};
