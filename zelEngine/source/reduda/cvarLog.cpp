// The console variables' log entries go to the log channel "cvar".
#include "reduda/cvarLog.h"

void zelCvarLogWrite(zelCvarLogLevel, const char*, int, const char*, fmt::string_view, fmt::format_args)
{
    // Joined to the log's WriteFmt once the log stands.
}
