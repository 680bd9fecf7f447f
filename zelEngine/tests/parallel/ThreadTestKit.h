#pragma once
// Small helpers of the thread and job tests: threads whose body is a lambda, the thread
// objects under test, and a one-shot gate that threads wait at.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platformThread.h"

// A thread body the thread owns; RunBody frees it when the body returns.
struct ThreadBody
{
    std::function<int64_t()> m_fn;
};

inline int64_t RunBody(void* pBody)
{
    std::unique_ptr<ThreadBody> body(static_cast<ThreadBody*>(pBody));
    return body->m_fn();
}

inline zelThreadHandle StartThread(zelPlatformThread& threads, std::function<int64_t()> fn, const char* name = "test",
                                   uint32_t priority = zelPlatformThread::PriorityNormal, uint64_t mask = ~0ull)
{
    return threads.ThreadCreate(name, new ThreadBody{std::move(fn)}, &RunBody, priority, 0, mask);
}

// A flag that threads wait for without a time-out. (A mutex and a condition: the waits
// on atomics of some standard libraries can miss a wake-up.)
class Gate
{
public:
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bOpen = true;
        m_condition.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_condition.wait(lock, [this] { return m_bOpen; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_bOpen = false;
};

// The thread objects under test: the platform's own, and the generic one as well, which
// the platform's object derives from.
struct ThreadImpl
{
    std::string m_name;
    zelPlatformThread* m_pThreads;
    bool m_bWindows;
};
std::vector<ThreadImpl> ThreadImplementations();

class zelCvar;

// Sets an integer console variable for the scope and puts the old value back after.
class CvarOverride
{
public:
    CvarOverride(zelCvar& cvar, int32_t value);
    ~CvarOverride();
    CvarOverride(const CvarOverride&) = delete;
    CvarOverride& operator=(const CvarOverride&) = delete;

private:
    zelCvar& m_cvar;
    int32_t m_iOld;
};

// Platform helpers of the crash tests (generic/ and windows/ ThreadTestKit files).
// A page that faults on any access; never freed.
void* InaccessiblePage();
// Before a fatal error in a death test: standard output goes to standard error, where
// the test reads it, and standard input is empty, so the error's key wait ends at once.
void PrepareFatalExit();
// Whether a death test's status is a process killed by an integer division by zero, or
// ended by abort.
bool DiedOfDivideByZero(int status);
bool DiedOfAbort(int status);
