// A C runtime locale whose decimal separator is a comma, in force while the object lives;
// the "C" locale comes back when it goes. For the tests that text output ignores the
// locale.
//
// POSIX: a de_DE locale compiled with localedef into the current directory and found
// through LOCPATH (scripts/setup installs localedef and the locale sources). Windows: the
// C runtime's own "German_Germany.1252". Without it the test fails with the reason.
#pragma once

#include <string>

namespace kegtest
{
class DecimalCommaLocale
{
public:
    DecimalCommaLocale();
    ~DecimalCommaLocale();
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    // False, with a test failure added, when no such locale could be set.
    bool ready() const { return m_ready; }

private:
    bool m_ready = false;
    // POSIX: the LOCPATH that the object replaced, put back when it goes.
    bool m_hadLocPath = false;
    std::string m_locPath;
};
}
