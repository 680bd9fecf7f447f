// The top of kegsplit: the switch parsing and the six run modes.
#pragma once

#include "ConvertRequest.h"
#include "ResourceTable.h"

// Exit codes of a run.
constexpr int ExitOk = 0;
constexpr int ExitUsageOrOpen = 1;

// Installs the platform entries, reads the switches, runs one mode and returns the
// process exit code.
int RunCommandLine();

// Runs `run` (RunCommandLine in kegsplit's main) and returns its exit code. An exception
// that leaves it is reported on standard error ("Exception: " and its text, or that it
// is unknown) and gives exit code 1.
int RunReportingExceptions(int (*run)());

// The archive modes return false when the archive could not be opened.
bool ListIndex(const char* path);
bool DumpRaw(const char* path);
bool DumpConverted(const char* path, const ContentTables& tables = GameContent(),
                   const Converter* converters = ConverterTable);
bool DumpSounds(const char* path, const ContentTables& tables = GameContent());
void DumpDefs();
void DumpLineSpecs();

// The last path component of `path` without its last extension ("data.old" for
// "dir/data.old.bin").
const char* ArchiveStem(const char* path, char* buffer, size_t bufferSize);
