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

std::string RunPython(const std::filesystem::path& path, const std::string& body)
{
    // Debian's interpreter (installed by scripts/setup) starts far faster than a
    // version-manager shim. The script goes beside the checked file.
    const std::filesystem::path script = std::filesystem::absolute(path).parent_path() / "check_json.py";
    {
        std::ofstream out(script, std::ios::binary);
        out << LoadPrelude << body;
    }
    const RunResult run = RunProgram("/usr/bin/python3 '" + script.string() + "' '" + path.string() + "'");
    std::filesystem::remove(script);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    return run.exitCode == 0 ? run.output : std::string();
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
