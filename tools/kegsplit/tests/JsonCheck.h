// Reads a JSON file with Python's json module, an independent reader, for tests that
// compare the writers' output as data.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kegtest
{
// Parses `path`, which must hold a JSON array whose objects (at every depth) list
// their members sorted by key, and returns each element re-encoded compactly
// (`{"a":1,"b":"x"}`, `null`), members in file order. A parse failure or a member
// out of order fails the calling test and returns nothing.
std::vector<std::string> JsonArrayElements(const std::filesystem::path& path);

// Runs a Python snippet with `doc` bound to the parsed array in `path`; returns what
// it prints. A failure of the snippet fails the calling test.
std::string EvalOnJson(const std::filesystem::path& path, const std::string& snippet);
}
