#pragma once
// Starts zel_probe as a program of its own, with its standard output sent where a test
// asks, its standard input fed from a text, and gives back what it wrote and how it ended.

#include <string>
#include <vector>

enum class zelProbeOutput
{
    Pipe,
    File,
    // A terminal: a pseudo-terminal with no output processing and no echo, standard
    // input too, the input typed on it (POSIX only).
    Terminal,
};

struct zelProbeResult
{
    bool m_bStarted = false;
    // What the probe wrote to its standard output (Windows text mode's CR LF read as LF).
    std::string m_output;
    // Ended by returning from main or exit: its code.
    bool m_bExited = false;
    int m_iExitCode = -1;
    // Ended by abort: SIGABRT on POSIX, the C runtime's abort status on Windows.
    bool m_bAborted = false;
};

zelProbeResult RunProbe(const std::vector<std::string>& args, zelProbeOutput output, const std::string& input = "");

// What every probe run prints first: the application's start-up lines.
inline const std::string ProbeBanner =
    " Reduda initialized...\n \n------------------------------------------------\n \n";
