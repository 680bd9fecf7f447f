/*
 * Makes the probe's crash jobs: zelProbeCrashJob picks one of three faulting functions by name,
 * queues count copies in one job batch, dispatches it and waits, so the fault happens on a
 * job-system worker and the crash writer reports it from there. Every job gets the address of a
 * zero held in a volatile, so the division happens at run time. zelProbeNoDumpLibrary points the
 * crash writer at a library name that does not exist.
 */
#include "crashJob.h"

#include <cstring>
#include <stdexcept>

#include "platform/platformApp.h"
#include "platform/platformPageAllocator.h"
#include "reduda/memory/crashLog.h"
#include "reduda/parallel/jobSystem.h"

namespace
{
// The faulting jobs, kept out of line so that the backtrace names them.
[[gnu::noinline, gnu::no_sanitize_undefined]] void zelProbeDivideByZeroJob(void* pArgument)
{
    volatile int* divisor = static_cast<volatile int*>(pArgument);
    volatile int quotient = 100 / *divisor;
    (void)quotient;
}

[[gnu::noinline]] void zelProbeAccessViolationJob(void*)
{
    zelPlatformPageAllocator& allocator = zelPlatformPageAllocator::GetPlatform();
    // Reserved only, so the write below touches a page that was never committed.
    zelPageReservation reservation = allocator.Reserve(4096, zelPlatformPageAllocator::AccessWrite);
    *static_cast<volatile int*>(reservation.GetBase()) = 1;
}

[[gnu::noinline]] void zelProbeThrowJob(void*)
{
    throw std::runtime_error("zel_probe job");
}

volatile int s_zero = 0;
}

bool zelProbeCrashJob(const char* kind, int count)
{
    zelJobFunction function = nullptr;
    if (std::strcmp(kind, "divide") == 0)
        function = &zelProbeDivideByZeroJob;
    else if (std::strcmp(kind, "access") == 0)
        function = &zelProbeAccessViolationJob;
    else if (std::strcmp(kind, "throw") == 0)
        function = &zelProbeThrowJob;
    // An unknown kind or a count below 1 returns false before the job system is started.
    if (!function || count < 1)
        return false;
    zelJobSystem& jobs = zelJobSystem::Get();
    jobs.Init();
    zelJobBatch* batch = jobs.CreateBatch("crash", static_cast<uint32_t>(count), 1);
    for (int i = 0; i < count; ++i)
        batch->AddJob(function, const_cast<int*>(&s_zero), 0);
    batch->Dispatch();
    batch->Wait();
    zelPlatformApp::PrintFmt("crash job returned\n");
    jobs.DestroyBatch(batch);
    return true;
}

void zelProbeNoDumpLibrary()
{
    zelCrashLogSetDumpLibrary("ZEL_NO_SUCH_LIBRARY.DLL");
}
