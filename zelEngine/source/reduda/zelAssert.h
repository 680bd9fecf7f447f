#pragma once
// Engine assertions: always compiled in. A failed assertion calls the one handler with
// an optional message, the condition's text, the source file and the line; the handler
// returns when the assertion is to be ignored, and the code after it goes on.

#include <cstdint>

void zelAssertHandler(const char* message, const char* condition, const char* file, uint32_t line);

// Tests install a hook that sees every failed assertion in place of the handler's own
// work; it returns the hook that was installed before (null: none).
using zelAssertHook = void (*)(const char* message, const char* condition, const char* file, uint32_t line);
zelAssertHook zelSetAssertHook(zelAssertHook hook);

// zelAssert(cond): the condition's text is the expression as written.
// zelAssertText(cond, text): for an expression whose written form is not the text the
// engine reports for it.
#define zelAssert(cond) zelAssertText(cond, #cond)
#define zelAssertText(cond, text)                                                          \
    do {                                                                                   \
        if (!(cond))                                                                       \
            zelAssertHandler(nullptr, text, __FILE__, static_cast<uint32_t>(__LINE__));    \
    } while (0)
#define zelAssertMsg(cond, message)                                                        \
    do {                                                                                   \
        if (!(cond))                                                                       \
            zelAssertHandler(message, #cond, __FILE__, static_cast<uint32_t>(__LINE__));   \
    } while (0)
