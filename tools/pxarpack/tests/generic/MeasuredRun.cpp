/*
 * Runs a program through the measuring launcher and removes the launcher's last line, "measured:
 * <KiB> <microseconds>", from the output. What remains is only the program's own text, and the two
 * numbers fill the peak resident size and processor time.
 */
#include "MeasuredRun.h"

#include <cstdio>

namespace pxartest
{

MeasuredResult RunMeasured(const std::vector<std::string>& argv)
{
    std::vector<std::string> launched{MEASURED_RUN_EXE};
    launched.insert(launched.end(), argv.begin(), argv.end());
    MeasuredResult result;
    result.m_run = RunProgram(launched);

    // The launcher's line comes last, after everything the program wrote.
    std::string& output = result.m_run.m_output;
    const std::string marker = "measured: ";
    size_t at = output.rfind(marker);
    // If the marker is missing or not at a line start, or its numbers do not parse, m_bMeasured
    // stays false and the output is left whole.
    if (at == std::string::npos || (at != 0 && output[at - 1] != '\n'))
        return result;
    unsigned long long ullKib = 0;
    unsigned long long ullMicroseconds = 0;
    if (std::sscanf(output.c_str() + at + marker.size(), "%llu %llu", &ullKib, &ullMicroseconds) != 2)
        return result;
    output.erase(at);
    result.m_bMeasured = true;
    // Values of 2048 and 350000 give 2097152 bytes and 0.35 s.
    result.m_qwPeakResidentBytes = uint64_t{ullKib} * 1024;
    result.m_dCpuSeconds = static_cast<double>(ullMicroseconds) / 1e6;
    return result;
}

}  // namespace pxartest
