#pragma once
// windows.h without the macros that would rename the engine's own operations
// (CreateDirectory, RemoveDirectory, CopyFile, ...): the engine calls the wide forms by
// their full names.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef CopyFile
#undef CreateDirectory
#undef DeleteFile
#undef MoveFile
#undef RemoveDirectory
