// POSIX: a scratch directory, with a file-size limit of 0 standing in for a full disk.
#include "FullVolume.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <random>
#include <string>

namespace kegtest
{
namespace fs = std::filesystem;

namespace
{
// While an instance lives, the process's soft file-size limit is 0, so any write that grows a file
// fails. SIGXFSZ is ignored so the write returns an error instead of killing the process. The
// destructor restores the limit, then the handler.
class FileSizeLimitZero : public FullVolume::Filled
{
public:
    FileSizeLimitZero()
    {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit lowered = m_previous;
        lowered.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimitZero() override
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int);
};
}

FullVolume::FullVolume() : m_previous(fs::current_path())
{
    // The process id and a random number keep concurrent runs from sharing a directory.
    m_path = fs::temp_directory_path() /
             ("kegsplit-full-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
    fs::create_directories(m_path);
    // Relative paths now land in the scratch directory; the destructor switches back before
    // removing it.
    fs::current_path(m_path);
    m_ready = true;
}

FullVolume::~FullVolume()
{
    std::error_code ignored;
    // Errors are collected and ignored so the destructor never throws.
    fs::current_path(m_previous, ignored);
    fs::remove_all(m_path, ignored);
}

std::unique_ptr<FullVolume::Filled> FullVolume::fill() const
{
    return std::make_unique<FileSizeLimitZero>();
}
}
