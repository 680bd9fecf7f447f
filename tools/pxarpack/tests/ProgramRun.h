#pragma once
// Starts a program as a process of its own, its standard output and error read together
// (Windows text mode's CR LF read as LF), its standard input empty, optionally in another
// working directory. POSIX can also give it a file-size limit standing in for a full disk
// (SIGXFSZ ignored, so a write past it fails with EFBIG).

#include <string>
#include <vector>

#include "ProgramEnd.h"

namespace pxartest
{

// How it went (zelProgramEnd: whether it started, else the call that failed and the
// system's error; its exit code or abort) and what it wrote.
struct ProgramResult : zelProgramEnd
{
    std::string m_output;
};

struct ProgramOptions
{
    std::string m_workingDirectory;  // empty: this process's
    long long m_llFileSizeLimit = -1;  // bytes; -1: none (POSIX only)
};

ProgramResult RunProgram(const std::vector<std::string>& argv, const ProgramOptions& options = {});

}  // namespace pxartest
