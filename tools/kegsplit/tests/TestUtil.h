// Helpers shared by the kegsplit tests: a scratch directory that becomes the working
// directory for the test, and whole-file reads.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "KegBuilder.h"

namespace kegtest
{
// Creates a fresh directory under the system's temporary folder, makes it the
// working directory, and on destruction goes back and removes it.
class ScratchDir
{
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
};

// A path as the program takes it (UTF-8), and back.
std::string Utf8(const std::filesystem::path& path);
std::filesystem::path PathFromUtf8(const std::string& text);

Bytes ReadFile(const std::filesystem::path& path);
std::string ReadText(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const Bytes& bytes);

// Runs a program through the shell with stdout and stderr captured; returns its exit status.
struct RunResult
{
    int exitCode = -1;
    std::string output;  // standard output
    std::string errors;  // standard error
};
RunResult RunProgram(const std::string& commandLine, const std::string& input = "");

// "CALL failed: error CODE (TEXT)" for a GetLastError code with the system's text for it.
// Windows only: the Windows runner (windows/RunProgram.cpp) has it, for the Windows tests.
std::string SystemCallFailure(const char* call, unsigned long error);
// An exit code for a failed check's message: a code beyond 0-255, such as a Windows
// status (0xC0000135: a DLL was not found), is given in hex as well.
std::string ExitCodeText(int code);

// Sets the command line that FindArg and FindArgValue search, for the life of the object.
class ArgsScope
{
public:
    ArgsScope(std::initializer_list<const char*> args) : ArgsScope(std::vector<std::string>(args.begin(), args.end())) {}
    explicit ArgsScope(std::vector<std::string> args);
    ~ArgsScope();

private:
    std::vector<std::string> m_storage;
    std::vector<char*> m_argv;
    int m_savedArgc;
    char** m_savedArgv;
};
}
