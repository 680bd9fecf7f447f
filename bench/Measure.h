// What one timed piece of work cost: wall time, CPU time (user and system) and, for a
// child process, its peak resident set.
#pragma once

#include <string>
#include <vector>

struct Cost
{
    double wallSeconds = 0.0;
    double cpuSeconds = 0.0;
    long peakRssKiB = 0;  // 0 for work measured inside this process
};

// Runs `argv` (argv[0] the program's path) in `directory`, its standard output and
// standard error written to `logPath`, and waits for it; the small measurechild
// program starts it, so that its peak resident set is its own. False when the program
// could not be started or did not exit with code 0.
bool RunMeasured(const std::vector<std::string>& argv, const std::string& directory, const std::string& logPath,
                 Cost& cost);

// Measures work done inside this process, from construction to `stop`.
class Stopwatch
{
public:
    Stopwatch();
    Cost stop() const;

private:
    double m_wallStart;
    double m_cpuStart;
};

// The middle value (the mean of the two middle ones for an even count); 0 when empty.
double Median(std::vector<double> values);

// a / b; 0 when b is not positive.
double Ratio(double a, double b);

// Medians of several runs' costs, field by field.
struct CostMedians
{
    double wall = 0.0;
    double cpu = 0.0;
    double peakRssKiB = 0.0;
};

CostMedians MedianOf(const std::vector<Cost>& costs);

// The ratio program / floor of runs taken in turn (program i beside floor i): the medians
// of the pairs' ratios of wall and CPU time, which a slower or busier moment of the
// machine affects least; no peak resident set.
CostMedians PairedRatio(const std::vector<Cost>& programs, const std::vector<Cost>& floors);
