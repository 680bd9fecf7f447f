#pragma once
// Starts a program as a process of its own (fork and exec), its standard output and error
// read together, its standard input empty, optionally in another working directory and
// with a file-size limit standing in for a full disk (SIGXFSZ ignored, so a write past it
// fails with EFBIG).

#include <string>
#include <vector>

namespace pxartest
{

struct ProgramResult
{
    bool m_bStarted = false;
    std::string m_output;
    bool m_bExited = false;
    int m_iExitCode = -1;
    bool m_bAborted = false;  // ended by SIGABRT
};

struct ProgramOptions
{
    std::string m_workingDirectory;  // empty: this process's
    long long m_llFileSizeLimit = -1;  // bytes; -1: none
};

ProgramResult RunProgram(const std::vector<std::string>& argv, const ProgramOptions& options = {});

// The independent reader, run with /usr/bin/python3.
ProgramResult RunReader(const std::vector<std::string>& args);

}  // namespace pxartest
