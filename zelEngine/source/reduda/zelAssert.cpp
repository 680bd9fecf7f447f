#include "reduda/zelAssert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/platformApp.h"

namespace {
std::atomic<zelAssertHook> s_hook{nullptr};
}

zelAssertHook zelSetAssertHook(zelAssertHook hook)
{
    return s_hook.exchange(hook);
}

// Until the full handler (report file, backtrace, question) stands, a failed assertion
// is reported on standard error and ends the process, as the handler does when it has
// no way to ask.
void zelAssertHandler(const char* message, const char* condition, const char* file, uint32_t line)
{
    if (zelAssertHook hook = s_hook.load()) {
        hook(message, condition, file, line);
        return;
    }
    std::fprintf(stderr, "Assertion failed: %s\nFile: %s\nLine: %u\n", condition ? condition : "",
                 file ? file : "", static_cast<unsigned>(line));
    std::fflush(stderr);
    zelPlatformApp::Get().Abort();
    std::abort();
}
