// The system's errors on POSIX: errno and its text.
#include "ProgramEnd.h"

#include <cerrno>
#include <system_error>

unsigned long LastSystemError()
{
    return static_cast<unsigned long>(errno);
}

std::string SystemErrorText(unsigned long ulError)
{
    return std::generic_category().message(static_cast<int>(ulError));
}
