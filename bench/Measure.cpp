/*
 * Times programs and in-process work and condenses repeated runs. RunMeasured hands a program to
 * the measurechild helper, which writes the wall time, CPU time, peak resident set and exit code
 * to a result file; that file is read back and deleted. Stopwatch takes the same wall and CPU
 * readings around work inside this process, and Median, MedianOf and PairedRatio turn lists of
 * costs into reported figures.
 */
#include "Measure.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace
{
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double ProcessCpuSeconds()
{
    rusage usage{};
    // RUSAGE_SELF counts the user and system time of every thread of this process, so work on
    // other threads during a Stopwatch's span is counted too.
    getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}
}

bool RunMeasured(const std::vector<std::string>& argv, const std::string& directory, const std::string& logPath,
                 Cost& cost)
{
    const std::string resultPath = logPath + ".cost";
    // The helper's own arguments come first, in the order it expects (result file, log, folder),
    // followed by the measured program and its arguments.
    std::vector<std::string> wrapped = {MEASURECHILD_EXE, resultPath, logPath, directory};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (const std::string& arg : wrapped)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        execv(args[0], args.data());
        // Reached only when execv failed; 127 makes the parent's exit-code check fail.
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;

    FILE* result = std::fopen(resultPath.c_str(), "r");
    if (result == nullptr)
        return false;
    int exitCode = -1;
    // fscanf stores each field it matches into cost even when the measured program exited with
    // another code. A caller that ignores the false result still gets the cost, as the usage-line
    // run in PxarBench does.
    const bool read = std::fscanf(result, "%lf %lf %ld %d", &cost.wallSeconds, &cost.cpuSeconds, &cost.peakRssKiB,
                                  &exitCode) == 4;
    std::fclose(result);
    std::remove(resultPath.c_str());
    return read && exitCode == 0;
}

Stopwatch::Stopwatch() : m_wallStart(Now()), m_cpuStart(ProcessCpuSeconds()) {}

Cost Stopwatch::stop() const
{
    Cost cost;
    cost.wallSeconds = Now() - m_wallStart;
    cost.cpuSeconds = ProcessCpuSeconds() - m_cpuStart;
    return cost;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // Example: {4, 1, 3, 2} sorts to 1 2 3 4, middle is 2, so the result is (2 + 3) / 2 = 2.5.
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

double Ratio(double a, double b)
{
    return b > 0.0 ? a / b : 0.0;
}

CostMedians MedianOf(const std::vector<Cost>& costs)
{
    std::vector<double> wall, cpu, rss;
    for (const Cost& cost : costs)
    {
        wall.push_back(cost.wallSeconds);
        cpu.push_back(cost.cpuSeconds);
        rss.push_back(double(cost.peakRssKiB));
    }
    return {Median(wall), Median(cpu), Median(rss)};
}

CostMedians PairedRatio(const std::vector<Cost>& programs, const std::vector<Cost>& floors)
{
    std::vector<double> wall, cpu;
    // Pairs stop at the shorter list. Example: programs at 2 s and 3 s beside floors at 1 s and 2
    // s give ratios 2 and 1.5, median 1.75.
    for (size_t i = 0; i < programs.size() && i < floors.size(); ++i)
    {
        wall.push_back(Ratio(programs[i].wallSeconds, floors[i].wallSeconds));
        cpu.push_back(Ratio(programs[i].cpuSeconds, floors[i].cpuSeconds));
    }
    return {Median(wall), Median(cpu), 0.0};
}
