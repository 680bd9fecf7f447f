// Windows: the C runtime's German locale.
#include "DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>

namespace kegtest
{
DecimalCommaLocale::DecimalCommaLocale()
{
    // setlocale returns null for an unknown locale, and m_ready records whether the switch took
    // effect.
    m_ready = std::setlocale(LC_ALL, "German_Germany.1252") != nullptr;
    if (!m_ready)
        ADD_FAILURE() << "the C runtime has no locale German_Germany.1252";
}

DecimalCommaLocale::~DecimalCommaLocale()
{
    // Restores "C" even when the constructor failed.
    std::setlocale(LC_ALL, "C");
}
}
