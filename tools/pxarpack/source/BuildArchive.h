#pragma once
// The archive build of pxarpack: every image below the scan directory's folders
// "graphics", "sprites", "textures" and "hires" into one PXAR archive.

#include "reduda/containers/array.h"
#include "reduda/text/kstring.h"

// The first and second command-line arguments. Constant-initialised engine strings defined
// at their place in the engine's start-up unit (reduda/zelStatics.cpp), which fixes when
// their exit-time destructors are registered.
extern zelStr scanDirectory;
extern zelStr outputFile;

// Writes outputFile from scanDirectory. Warnings go to the console and the build goes on;
// an output that cannot be opened or written ends the process through the fatal path,
// after removing what was written.
void BuildArchive();

// The command line as the application holds it (program path first): with exactly two
// arguments the build runs and the result is 0; otherwise the usage line, and 1.
int RunPxarpack(const zelArray<zelStr>& args);
