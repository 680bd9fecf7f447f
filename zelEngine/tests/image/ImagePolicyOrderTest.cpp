// The policy map is made by the first policy registration, at its place in the start-up
// order (after the log's console variables, before the crash log's), and destroyed in the
// reverse order: seen through zel_probe's trace of the static objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "ProbeRun.h"

TEST(ZelImagePolicyMapOrder, IsMadeAtItsStartUpPlaceAndDestroyedInReverse)
{
    const zelProbeResult result = RunProbe({"-exitorder"}, zelProbeOutput::Pipe);
    ASSERT_TRUE(result.m_bStarted) << DescribeProbeRun(result);
    std::vector<std::string> constructed;
    std::vector<std::string> destroyed;
    std::istringstream lines(result.m_output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("constructed ", 0) == 0)
            constructed.push_back(line.substr(12));
        else if (line.rfind("destroyed ", 0) == 0)
            destroyed.push_back(line.substr(10));
    }
    const auto at = [](const std::vector<std::string>& list, const std::string& entry) {
        return std::find(list.begin(), list.end(), entry) - list.begin();
    };
    const std::string map = "registry image policy map";
    ASSERT_LT(at(constructed, map), static_cast<long>(constructed.size())) << result.m_output;
    EXPECT_GT(at(constructed, map), at(constructed, "cvar log_logStringFunc"));
    EXPECT_LT(at(constructed, map), at(constructed, "cvar win_mdmpwithheap"));
    ASSERT_LT(at(destroyed, map), static_cast<long>(destroyed.size())) << result.m_output;
    EXPECT_LT(at(destroyed, map), at(destroyed, "cvar log_logStringFunc"));
    EXPECT_GT(at(destroyed, map), at(destroyed, "cvar win_mdmpwithheap"));
}
