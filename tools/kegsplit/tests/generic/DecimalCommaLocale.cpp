// POSIX: de_DE compiled into the current directory and found through LOCPATH.
#include "DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

namespace kegtest
{
namespace fs = std::filesystem;

DecimalCommaLocale::DecimalCommaLocale()
{
    // Compiles the de_DE source into a directory named de_DE.UTF-8 in the current directory; a
    // nonzero exit or a missing directory means the locale cannot be built.
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (fs::current_path() / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !fs::exists("de_DE.UTF-8"))
    {
        ADD_FAILURE() << "localedef or the de_DE locale source is not installed (the locales package, scripts/setup)";
        return;
    }
    // The previous LOCPATH, including whether it was set at all, is kept so the destructor can
    // restore it exactly.
    if (const char* previous = std::getenv("LOCPATH"))
    {
        m_hadLocPath = true;
        m_locPath = previous;
    }
    setenv("LOCPATH", fs::current_path().string().c_str(), 1);
    m_ready = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    if (!m_ready)
        ADD_FAILURE() << "the compiled de_DE.UTF-8 locale could not be set";
}

DecimalCommaLocale::~DecimalCommaLocale()
{
    // Always resets to "C", whatever locale was in effect before.
    std::setlocale(LC_ALL, "C");
    if (m_hadLocPath)
        setenv("LOCPATH", m_locPath.c_str(), 1);
    else
        unsetenv("LOCPATH");
}
}
