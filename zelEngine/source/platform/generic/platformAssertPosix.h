#pragma once
// The POSIX question of the assertion handler: the caption, the report and the four
// answers numbered 1 to 4, written to out; the answer is read from the descriptor in as a
// line ('\n' or '\r' ends it). A line that is no answer asks again; the end of the input
// is taken as the dialog's close button (ignore).

#include <cstdio>

#include "reduda/zelAssert.h"

int zelAssertAskOnTerminal(const zelAssertRecord& record, int in, std::FILE* out);
