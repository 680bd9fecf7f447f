// ./dumpfmt/movies.txt: one line per movie thing of every map of the run. The stream
// is opened by the first thing lump that needs it and stays open until process exit.
#pragma once

class MovieLog
{
public:
    static constexpr const char* Path = "./dumpfmt/movies.txt";

    // Opens the log when it is not open yet (recreating the file); false when it
    // cannot be opened (the next call tries again) or when a line already failed.
    static bool Open();
    // Writes the line of one movie thing and flushes it. A line that cannot be written
    // ends the log for the run: the file is removed, since it would lack lines, and the
    // failure is reported once.
    static void WriteLine(int movie, int x, int y);
    // Ends the log, checking that it reached the disk (removed and reported otherwise);
    // the next Open starts a new log.
    static void Close();
};
