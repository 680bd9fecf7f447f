#pragma once
// zel_probe's crash switches: jobs that fault inside the job system, and the crash
// writer called directly.

// Runs count jobs of the kind ("divide": an integer division by zero; "access": a write
// to a reserved page that was never committed; "throw": a C++ exception) in one batch and
// waits for it. The wait ends the process with the job system's fatal message once the
// crash writer accepted the fault. False for an unknown kind.
bool zelProbeCrashJob(const char* kind, int count);

// Calls the crash writer twice on this thread with the thread's own context; prints
// "verdict N" for each.
void zelProbeCrashTwice();

// The minidump's library is looked for under a name that does not exist.
void zelProbeNoDumpLibrary();
