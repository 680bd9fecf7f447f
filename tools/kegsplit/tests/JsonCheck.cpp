#include "JsonCheck.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "TestUtil.h"

namespace kegtest
{
namespace
{
const char* const LoadPrelude = R"(import json, sys
with open(sys.argv[1], 'rb') as f:
    doc = json.loads(f.read().decode('utf-8'))
if not isinstance(doc, list):
    sys.exit('not an array')
def check_order(v):
    if isinstance(v, dict):
        keys = list(v)
        if keys != sorted(keys):
            sys.exit('members out of order: %r' % keys)
        for x in v.values():
            check_order(x)
    elif isinstance(v, list):
        for x in v:
            check_order(x)
check_order(doc)
)";

// The last line every check prints: its absence shows that the checker did not run to its
// end (or did not run at all), which must never read as "nothing to report".
const std::string CheckedMarker = "--json-check-done--\n";

std::string RunPython(const std::filesystem::path& path, const std::string& body)
{
    // Debian's interpreter (installed by scripts/setup) starts far faster than a
    // version-manager shim. The script goes beside the checked file.
    const std::filesystem::path script = std::filesystem::absolute(path).parent_path() / "check_json.py";
    {
        std::ofstream out(script, std::ios::binary);
        out << LoadPrelude << body << "\nprint('" << CheckedMarker.substr(0, CheckedMarker.size() - 1) << "')\n";
    }
    const RunResult run = RunProgram("/usr/bin/python3 '" + script.string() + "' '" + path.string() + "'");
    std::filesystem::remove(script);
    const bool finished = run.exitCode == 0 && run.output.size() >= CheckedMarker.size() &&
                          run.output.compare(run.output.size() - CheckedMarker.size(), std::string::npos,
                                             CheckedMarker) == 0;
    EXPECT_TRUE(finished) << "the JSON check of " << path << " did not finish (exit code " << run.exitCode
                          << "): " << run.errors;
    return finished ? run.output.substr(0, run.output.size() - CheckedMarker.size()) : std::string();
}
}

std::vector<std::string> JsonArrayElements(const std::filesystem::path& path)
{
    const std::string output =
        RunPython(path, "for e in doc:\n    print(json.dumps(e, separators=(',', ':')))\n");
    std::vector<std::string> elements;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        elements.push_back(line);
    return elements;
}

std::string EvalOnJson(const std::filesystem::path& path, const std::string& snippet)
{
    return RunPython(path, snippet);
}
}
