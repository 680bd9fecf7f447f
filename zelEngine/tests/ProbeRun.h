#pragma once
// Starts zel_probe as a program of its own, with its standard output sent where a test
// asks, its standard input fed from a text, and gives back what it wrote and how it ended
// (or which call failed to start it).

#include <string>
#include <vector>

#include "ProgramEnd.h"

enum class zelProbeOutput
{
    Pipe,
    File,
    // A terminal: a pseudo-terminal with no output processing and no echo, standard
    // input too, the input typed on it (POSIX only).
    Terminal,
};

struct zelProbeResult : zelProgramEnd
{
    // What the probe wrote to its standard output (Windows text mode's CR LF read as LF).
    std::string m_output;
};

zelProbeResult RunProbe(const std::vector<std::string>& args, zelProbeOutput output, const std::string& input = "");

// How the run went, for a failed check's message: why the probe did not start, or how it
// ended.
inline std::string DescribeProbeRun(const zelProbeResult& result)
{
    return DescribeEnd(ZEL_PROBE_EXE, result);
}

// What every probe run prints first: the application's start-up lines.
inline const std::string ProbeBanner =
    " Reduda initialized...\n \n------------------------------------------------\n \n";
