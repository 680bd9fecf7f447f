#pragma once
// The console variables' log entries on the channel "cvar", kept in one place.

#include <fmt/core.h>

enum class zelCvarLogLevel
{
    Warn,
    Info,
};

void zelCvarLogWrite(zelCvarLogLevel level, const char* file, int line, const char* function, fmt::string_view format,
                     fmt::format_args args);

#define ZEL_CVAR_LOG(level, format, ...)                                                                 \
    zelCvarLogWrite(level, __FILE__, __LINE__, __func__, format, fmt::make_format_args(__VA_ARGS__))
