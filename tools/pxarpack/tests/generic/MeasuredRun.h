#pragma once
// A program run through the measuring launcher (measured_run.cpp), for its own peak
// resident size and processor time: the usage of a program started straight from the test
// process would count the pages of the test process's forked copy. POSIX only.

#include <cstdint>
#include <string>
#include <vector>

#include "ProgramRun.h"

namespace pxartest
{

struct MeasuredResult
{
    ProgramResult m_run;  // the program's own output and how it ended
    bool m_bMeasured = false;
    uint64_t m_qwPeakResidentBytes = 0;
    double m_dCpuSeconds = 0;  // user and system
};

MeasuredResult RunMeasured(const std::vector<std::string>& argv);

}  // namespace pxartest
