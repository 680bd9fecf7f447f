// The thread layer, run over every thread object of the platform: threads, mutexes,
// semaphores, events and conditions.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "RecordedAsserts.h"
#include "ThreadTestKit.h"
#include "platform/generic/platformThreadGeneric.h"

namespace
{
// Waits, without a time-out, until check() holds.
template <typename Check>
void SpinUntil(Check check)
{
    // There is no time-out: a condition that never holds hangs the test.
    while (!check())
        std::this_thread::yield();
}
}

TEST(ZelThread, CreateKeepsNameAndJoinGivesExitCode)
{
    struct Case
    {
        const char* name;
        const char* expectedName;
        int64_t result;
        uint32_t expectedExitCode;
    };
    // A null name reads back as empty; the exit code keeps only the low 32 bits of the result, so
    // -5 becomes 0xFFFFFFFB and 0x100000009 becomes 9.
    const Case cases[] = {
        {nullptr, "", 7, 7},
        {"JobThread_00", "JobThread_00", -5, 0xFFFFFFFBu},
        {"wide", "wide", 0x100000009ll, 9}, // only the low 32 bits of the result count
    };
    // Every case runs on each implementation that ThreadImplementations returns.
    for (const ThreadImpl& impl : ThreadImplementations()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(impl.m_name + " " + c.expectedName);
            zelPlatformThread& threads = *impl.m_pThreads;
            const int64_t result = c.result;
            zelThreadHandle thread = threads.ThreadCreate(
                c.name, new ThreadBody{[result] { return result; }}, &RunBody, 1, 0x200000, ~0ull);
            ASSERT_NE(thread, nullptr);
            EXPECT_STREQ(threads.ThreadGetName(thread), c.expectedName);
            // Preset to a value no case expects, so an exit code that was never written is caught.
            uint32_t exitCode = 12345;
            threads.ThreadJoin(thread, &exitCode);
            EXPECT_EQ(exitCode, c.expectedExitCode);
        }
    }
}

TEST(ZelThread, JoiningItselfIsRefusedAndTheRecordStays)
{
    for (const ThreadImpl& impl : ThreadImplementations()) {
        SCOPED_TRACE(impl.m_name);
        zelPlatformThread& threads = *impl.m_pThreads;
        std::atomic<zelThreadHandle> self{nullptr};
        std::atomic<bool> refused{false};
        std::atomic<uint32_t> selfJoinExitCode{12345};
        std::atomic<bool> isCurrentAfter{false};
        zelThreadHandle thread = StartThread(threads, [&] {
            // The thread waits until the test has stored its own handle, then tries to join
            // itself.
            SpinUntil([&self] { return self.load() != nullptr; });
            uint32_t code = 12345;
            // The self-join is expected to throw std::system_error with
            // resource_deadlock_would_occur; if nothing is thrown, refused stays false.
            try {
                threads.ThreadJoin(self.load(), &code);
            } catch (const std::system_error& error) {
                refused = error.code() == std::errc::resource_deadlock_would_occur;
            }
            // code is still 12345 when the refused join wrote nothing.
            selfJoinExitCode = code;
            // The record is still there and still names this thread.
            isCurrentAfter = threads.IsCurrentThread(self.load());
            return int64_t{3};
        });
        ASSERT_NE(thread, nullptr);
        self.store(thread);
        uint32_t exitCode = 0;
        // The outer join then succeeds and yields the thread's 3.
        threads.ThreadJoin(thread, &exitCode);
        EXPECT_TRUE(refused);
        EXPECT_EQ(selfJoinExitCode, 12345u);
        EXPECT_TRUE(isCurrentAfter);
        EXPECT_EQ(exitCode, 3u);
    }
}

TEST(ZelThread, DetachedRunningThreadFreesItsOwnRecord)
{
    for (const ThreadImpl& impl : ThreadImplementations()) {
        SCOPED_TRACE(impl.m_name);
        zelPlatformThread& threads = *impl.m_pThreads;
        Gate go;
        // A thread-exit destructor runs after the trampoline has destroyed the record.
        static std::atomic<bool> s_exited;
        s_exited = false;
        struct ExitSignal
        {
            ~ExitSignal() { s_exited = true; }
        };
        zelThreadHandle thread = StartThread(threads, [&go] {
            // A block-scope thread_local is constructed when control reaches it, so its destructor
            // runs when this thread exits.
            static thread_local ExitSignal t_signal;
            (void)t_signal;
            go.Wait();
            return int64_t{0};
        });
        ASSERT_NE(thread, nullptr);
        // Detaching a running thread succeeds once; the second call on the same handle fails.
        EXPECT_TRUE(threads.ThreadDetach(thread));
        EXPECT_FALSE(threads.ThreadDetach(thread)); // already detached
        go.Open();
        // The pass ends only when the detached thread has fully exited, with no join.
        SpinUntil([] { return s_exited.load(); });
    }
}

TEST(ZelThread, DetachingAFinishedThreadFailsAndItMustBeJoined)
{
    for (const ThreadImpl& impl : ThreadImplementations()) {
        SCOPED_TRACE(impl.m_name);
        zelPlatformThread& threads = *impl.m_pThreads;
        zelThreadHandle thread = StartThread(threads, [] { return int64_t{4}; });
        ASSERT_NE(thread, nullptr);
        // Reads the record's state directly to know the body has returned before trying to detach.
        auto* pRecord = static_cast<zelThreadRecord*>(thread);
        SpinUntil([pRecord] { return pRecord->m_dwState.load() == zelThreadRecord::StateFinished; });
        // A finished thread cannot be detached; the join below still ends it and reports 4.
        EXPECT_FALSE(threads.ThreadDetach(thread));
        uint32_t exitCode = 0;
        threads.ThreadJoin(thread, &exitCode);
        EXPECT_EQ(exitCode, 4u);
    }
}

TEST(ZelThread, MainThreadIsEveryCallerUntilInitRecordsIt)
{
    zelPlatformThreadGeneric threads;
    std::atomic<bool> beforeInit{false};
    // Both flags start opposite to their expected answers, so a check that never ran fails.
    std::atomic<bool> afterInit{true};
    Gate initDone;
    Gate checkedBefore;
    zelThreadHandle thread = StartThread(threads, [&] {
        // Before Init this check on another thread is expected to be true.
        beforeInit = threads.IsMainThread();
        // The gates fix the order: the other thread checks, Init runs, then it checks again.
        checkedBefore.Open();
        initDone.Wait();
        afterInit = threads.IsMainThread();
        return int64_t{0};
    });
    ASSERT_NE(thread, nullptr);
    checkedBefore.Wait();
    threads.Init();
    initDone.Open();
    threads.ThreadJoin(thread, nullptr);
    EXPECT_TRUE(beforeInit);
    // After Init only the thread that called it counts as main.
    EXPECT_FALSE(afterInit);
    EXPECT_TRUE(threads.IsMainThread());
}

TEST(ZelThread, NullHandlesAnswerMinusOneOrFalse)
{
    for (const ThreadImpl& impl : ThreadImplementations()) {
        SCOPED_TRACE(impl.m_name);
        zelPlatformThread& threads = *impl.m_pThreads;
        zelMutexHandle mutex = threads.MutexCreate();
        zelConditionHandle condition = threads.ConditionCreate();
        struct Case
        {
            const char* operation;
            int32_t result;
        };
        // Each call runs while the array is built, before any check.
        const Case cases[] = {
            {"MutexLock", threads.MutexLock(nullptr, false)},
            {"MutexLock try", threads.MutexLock(nullptr, true)},
            {"MutexUnlock", threads.MutexUnlock(nullptr)},
            {"ConditionNotifyOne", threads.ConditionNotifyOne(nullptr)},
            {"ConditionNotifyAll", threads.ConditionNotifyAll(nullptr)},
            {"ConditionWait null condition", threads.ConditionWait(nullptr, mutex, 0)},
            {"ConditionWait null mutex", threads.ConditionWait(condition, nullptr, 0)},
            {"EventSet", threads.EventSet(nullptr)},
            {"EventReset", threads.EventReset(nullptr)},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.operation);
            // With null handles these calls return -1.
            EXPECT_EQ(c.result, -1);
        }
        // The boolean calls return false for null handles.
        EXPECT_FALSE(threads.SemaphoreRelease(nullptr, 1));
        EXPECT_FALSE(threads.SemaphoreTryWait(nullptr));
        EXPECT_FALSE(threads.SemaphoreWait(nullptr, 0));
        EXPECT_FALSE(threads.EventWait(nullptr, 0));
        EXPECT_FALSE(threads.ThreadDetach(nullptr));
        EXPECT_EQ(threads.ThreadGetName(nullptr), nullptr);
        // ThreadSetPriority on a null handle returns 0.
        EXPECT_EQ(threads.ThreadSetPriority(nullptr, 1), 0u);
        // Calls without a result must simply return for null handles.
        threads.ThreadJoin(nullptr, nullptr);
        threads.ThreadSetAffinity(nullptr, 1);
        threads.MutexDestroy(nullptr);
        threads.SemaphoreDestroy(nullptr);
        threads.EventDestroy(nullptr);
        threads.ConditionDestroy(nullptr);
        // The real condition and mutex are destroyed last.
        threads.ConditionDestroy(condition);
        threads.MutexDestroy(mutex);
    }
}

TEST(ZelThread, NullThreadInIsCurrentThreadAsserts)
{
    for (const ThreadImpl& impl : ThreadImplementations()) {
        SCOPED_TRACE(impl.m_name);
        RecordedAsserts asserts;
        // A null thread asserts with the condition text "thread" and answers false.
        EXPECT_FALSE(impl.m_pThreads->IsCurrentThread(nullptr));
        EXPECT_EQ(asserts.Conditions(), std::vector<std::string>{"thread"});
    }
}

TEST(ZelThread, PriorityOutOfRangeChangesNothing)
{
    for (const ThreadImpl& impl : ThreadImplementations()) {
        SCOPED_TRACE(impl.m_name);
        zelPlatformThread& threads = *impl.m_pThreads;
        Gate go;
        zelThreadHandle thread = StartThread(threads, [&go] {
            go.Wait();
            return int64_t{0};
        });
        ASSERT_NE(thread, nullptr);
        // Priority 3 is expected to return 1 on Windows and 0 elsewhere while the thread is parked
        // at the gate.
        EXPECT_EQ(threads.ThreadSetPriority(thread, 3), impl.m_bWindows ? 1u : 0u);
        go.Open();
        threads.ThreadJoin(thread, nullptr);
    }
}

TEST(ZelMutex, TryLockSeesOtherHoldersButMutexesAreRecursive)
{
    for (const ThreadImpl& impl : ThreadImplementations()) {
        SCOPED_TRACE(impl.m_name);
        zelPlatformThread& threads = *impl.m_pThreads;
        zelMutexHandle mutex = threads.MutexCreate();
        ASSERT_NE(mutex, nullptr);
        // Lock, then try-lock from the same thread: both succeed, so the mutex holds two locks.
        EXPECT_EQ(threads.MutexLock(mutex, false), 0);
        EXPECT_EQ(threads.MutexLock(mutex, true), 0); // held by the caller: taken again

        std::atomic<int32_t> otherTry{-2};
        zelThreadHandle thread = StartThread(threads, [&] {
            // Another thread's try-lock gets 1 while the test holds the mutex.
            otherTry = threads.MutexLock(mutex, true);
            return int64_t{0};
        });
        threads.ThreadJoin(thread, nullptr);
        EXPECT_EQ(otherTry, 1);

        // Two unlocks match the two locks; only after both can another thread take the mutex.
        EXPECT_EQ(threads.MutexUnlock(mutex), 0);
        EXPECT_EQ(threads.MutexUnlock(mutex), 0);
        thread = StartThread(threads, [&] {
            otherTry = threads.MutexLock(mutex, true);
            if (otherTry == 0)
                threads.MutexUnlock(mutex);
            return int64_t{0};
        });
        threads.ThreadJoin(thread, nullptr);
        // The second thread took the mutex with 0 and released it.
        EXPECT_EQ(otherTry, 0);
        threads.MutexDestroy(mutex);
    }
}

TEST(ZelSemaphore, CountStaysWithinItsMaximum)
{
    for (const ThreadImpl& impl : ThreadImplementations()) {
        SCOPED_TRACE(impl.m_name);
        zelPlatformThread& threads = *impl.m_pThreads;
        // Count starts at 0 with a maximum of 1.
        zelSemaphoreHandle semaphore = threads.SemaphoreCreate(0, 1);
        ASSERT_NE(semaphore, nullptr);
        // Releasing 2 would pass the maximum, so it fails and leaves the count at 0; the try and
        // the 1 ms wait find nothing.
        EXPECT_FALSE(threads.SemaphoreRelease(semaphore, 2));
        EXPECT_FALSE(threads.SemaphoreTryWait(semaphore));
        EXPECT_FALSE(threads.SemaphoreWait(semaphore, 1));
        EXPECT_TRUE(threads.SemaphoreRelease(semaphore, 1));
        EXPECT_FALSE(threads.SemaphoreRelease(semaphore, 1)); // at the maximum
        EXPECT_TRUE(threads.SemaphoreTryWait(semaphore));
        EXPECT_FALSE(threads.SemaphoreTryWait(semaphore));
        threads.SemaphoreDestroy(semaphore);
    }
}

TEST(ZelSemaphore, ReleaseWakesWaitersOnePerCount)
{
    for (const ThreadImpl& impl : ThreadImplementations()) {
        SCOPED_TRACE(impl.m_name);
        zelPlatformThread& threads = *impl.m_pThreads;
        zelSemaphoreHandle semaphore = threads.SemaphoreCreate(0, 0x7FFFFFFF);
        // Waiters may not be asleep yet when the release comes; a count given early is still
        // taken.
        std::atomic<int> woken{0};
        zelThreadHandle waiters[3];
        for (zelThreadHandle& waiter : waiters)
            waiter = StartThread(threads, [&] {
                threads.SemaphoreWait(semaphore, zelWaitForever);
                ++woken;
                return int64_t{0};
            });
        // One release of 3 counts wakes all three waiters.
        EXPECT_TRUE(threads.SemaphoreRelease(semaphore, 3));
        for (zelThreadHandle waiter : waiters)
            threads.ThreadJoin(waiter, nullptr);
        EXPECT_EQ(woken, 3);
        // Each waiter took exactly one count, leaving none.
        EXPECT_FALSE(threads.SemaphoreTryWait(semaphore));
        threads.SemaphoreDestroy(semaphore);
    }
}

TEST(ZelSemaphore, ProducersAndWaitersLoseNoCountAndNoWakeUp)
{
    constexpr int Producers = 4;
    constexpr int Consumers = 6;
    constexpr int Total = 60000;
    // Long enough never to end a wait while counts are handed over; a waiter whose
    // wake-up was lost leaves its wait only then.
    constexpr uint32_t LongWait = 20000;
    struct Case
    {
        const char* name;
        std::vector<uint32_t> timeouts;
    };
    // Consumers take the time-outs in turn: in the second case consumers 0 and 3 only try, 1 and 4
    // wait 1 ms, and 2 and 5 wait long.
    const Case cases[] = {
        // Waiters that sleep only: a count given while they sleep must wake one of them.
        {"long waits", {LongWait}},
        {"try-only, 1 ms and long waits", {0, 1, LongWait}},
    };
    for (const ThreadImpl& impl : ThreadImplementations()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(impl.m_name + ", " + c.name);
            zelPlatformThread& threads = *impl.m_pThreads;
            zelSemaphoreHandle semaphore = threads.SemaphoreCreate(0, 0x7FFFFFFF);
            std::atomic<int> released{0};
            std::atomic<int> taken{0};
            std::atomic<bool> done{false};
            std::atomic<int> ended{0};
            std::vector<zelThreadHandle> consumers;
            for (int i = 0; i < Consumers; ++i) {
                // Consumer i takes time-out i modulo the number of time-outs in the case.
                const uint32_t timeout = c.timeouts[static_cast<size_t>(i) % c.timeouts.size()];
                consumers.push_back(StartThread(threads, [&, timeout] {
                    for (;;) {
                        if (threads.SemaphoreWait(semaphore, timeout)) {
                            // fetch_add returns the count before this take, so the first Total
                            // takes go on and any later one is an ending count.
                            if (taken.fetch_add(1) >= Total)
                                break; // one of the counts that end the test
                        } else if (done.load()) {
                            break;
                        } else {
                            std::this_thread::yield();
                        }
                    }
                    ++ended;
                    return int64_t{0};
                }));
            }
            // Releases of 1, 2 and 3 counts at once.
            std::vector<zelThreadHandle> producers;
            for (int p = 0; p < Producers; ++p)
                producers.push_back(StartThread(threads, [&, p] {
                    // n cycles 1, 2, 3 starting at 1 + p % 3, so producers release different
                    // amounts at the same time.
                    for (int n = 1 + p % 3;; n = n % 3 + 1) {
                        // Reserves n counts before releasing them; once the reserved total reaches
                        // Total the producer stops.
                        const int before = released.fetch_add(n);
                        if (before >= Total)
                            return int64_t{0};
                        // The last release is trimmed so exactly Total counts are given: with
                        // before = 59999 and n = 3 only 1 is released.
                        threads.SemaphoreRelease(semaphore, static_cast<uint32_t>(std::min(Total - before, n)));
                    }
                }));
            for (zelThreadHandle producer : producers)
                threads.ThreadJoin(producer, nullptr);

            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Waits up to 10 s for every produced count to be taken.
            while (taken.load() < Total && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            EXPECT_EQ(taken.load(), Total) << "counts were left while every waiter slept";
            // The counts that end the waits: half of them in one release, which wakes as
            // many sleepers, the rest one by one.
            done = true;
            // Three counts in one release plus three single releases: one ending count per
            // consumer.
            EXPECT_TRUE(threads.SemaphoreRelease(semaphore, Consumers / 2));
            for (int i = Consumers / 2; i < Consumers; ++i)
                EXPECT_TRUE(threads.SemaphoreRelease(semaphore, 1));
            const auto endDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (ended.load() < Consumers && std::chrono::steady_clock::now() < endDeadline)
                std::this_thread::yield();
            EXPECT_EQ(ended.load(), Consumers) << "waiters slept through the counts that end them";
            for (zelThreadHandle consumer : consumers)
                threads.ThreadJoin(consumer, nullptr);
            // Every count was taken once: what is left are ending counts that waiters which
            // left by their time-out did not need.
            int left = 0;
            // Drains what is left; the bound stops the loop if the semaphore kept giving counts.
            while (left <= Consumers && threads.SemaphoreTryWait(semaphore))
                ++left;
            // If two consumers left by time-out, the other four took ending counts: 60004 taken
            // and 2 left, 60006 in all.
            EXPECT_EQ(taken.load() + left, Total + Consumers);
            threads.SemaphoreDestroy(semaphore);
        }
    }
}

TEST(ZelSemaphore, WaiterMayDestroyItAsSoonAsItHasTheCount)
{
    // The release must not touch the semaphore once the count is given (shown under the
    // sanitizers).
    for (const ThreadImpl& impl : ThreadImplementations()) {
        SCOPED_TRACE(impl.m_name);
        zelPlatformThread& threads = *impl.m_pThreads;
        // 500 rounds make it likelier that the destroy lands while a release is still running.
        for (int i = 0; i < 500; ++i) {
            zelSemaphoreHandle semaphore = threads.SemaphoreCreate(0, 1);
            // The handle is captured by value because the waiter destroys it and each round makes
            // a new one.
            zelThreadHandle waiter = StartThread(threads, [&threads, semaphore] {
                const bool bTaken = threads.SemaphoreWait(semaphore, zelWaitForever);
                threads.SemaphoreDestroy(semaphore);
                return int64_t{bTaken ? 1 : 0};
            });
            ASSERT_NE(waiter, nullptr);
            // The release must report success even though the waiter may destroy the semaphore
            // right after taking the count.
            EXPECT_TRUE(threads.SemaphoreRelease(semaphore, 1));
            uint32_t exitCode = 0;
            threads.ThreadJoin(waiter, &exitCode);
            // Exit code 1 means the waiter's wait returned true.
            ASSERT_EQ(exitCode, 1u);
        }
    }
}

TEST(ZelEvent, SetWithNobodyWaitingStaysUntilAWaitTakesIt)
{
    for (const ThreadImpl& impl : ThreadImplementations()) {
        SCOPED_TRACE(impl.m_name);
        zelPlatformThread& threads = *impl.m_pThreads;
        // false gives an auto-reset event, true a manual-reset one.
        zelEventHandle autoReset = threads.EventCreate(false);
        zelEventHandle manualReset = threads.EventCreate(true);
        // Not yet set: a zero wait returns false.
        EXPECT_FALSE(threads.EventWait(autoReset, 0));
        EXPECT_EQ(threads.EventSet(autoReset), 0);
        EXPECT_TRUE(threads.EventWait(autoReset, 0));
        EXPECT_FALSE(threads.EventWait(autoReset, 0)); // exactly one wait took it

        EXPECT_EQ(threads.EventSet(manualReset), 0);
        EXPECT_TRUE(threads.EventWait(manualReset, 0));
        // A set manual-reset event lets even a wait without time-out return at once.
        EXPECT_TRUE(threads.EventWait(manualReset, zelWaitForever));
        EXPECT_EQ(threads.EventReset(manualReset), 0);
        // After the reset a 1 ms wait times out.
        EXPECT_FALSE(threads.EventWait(manualReset, 1));
        threads.EventDestroy(autoReset);
        threads.EventDestroy(manualReset);
    }
}

TEST(ZelEvent, AutoResetSetWakesBothGenericWaitersButOneWindowsWaiter)
{
    for (const ThreadImpl& impl : ThreadImplementations()) {
        SCOPED_TRACE(impl.m_name);
        zelPlatformThread& threads = *impl.m_pThreads;
        zelEventHandle event = threads.EventCreate(false);
        std::atomic<int> woken{0};
        std::atomic<int> started{0};
        // Windows waiters give up after a while, so that the one left over ends.
        const uint32_t timeout = impl.m_bWindows ? 500 : zelWaitForever;
        zelThreadHandle waiters[2];
        for (zelThreadHandle& waiter : waiters)
            waiter = StartThread(threads, [&] {
                ++started;
                if (threads.EventWait(event, timeout))
                    ++woken;
                return int64_t{0};
            });
        if (impl.m_bWindows) {
            // On Windows the test only knows both threads started; a waiter may not be waiting
            // yet, and one set wakes one waiter either way.
            SpinUntil([&] { return started.load() == 2; });
        } else {
            auto* pEvent = static_cast<zelEventRecordGeneric*>(event);
            // Generic: reads the waiter count under the event's own mutex until both threads are
            // inside EventWait, so the set finds two sleepers.
            SpinUntil([&] {
                threads.MutexLock(pEvent->m_pMutex, false);
                const uint32_t waiting = pEvent->m_dwWaiters;
                threads.MutexUnlock(pEvent->m_pMutex);
                return waiting == 2;
            });
        }
        threads.EventSet(event);
        for (zelThreadHandle waiter : waiters)
            threads.ThreadJoin(waiter, nullptr);
        // Generic wakes both waiters, Windows only one; the other times out after 500 ms.
        EXPECT_EQ(woken, impl.m_bWindows ? 1 : 2);
        EXPECT_FALSE(threads.EventWait(event, 0)); // the set woke waiters and is gone
        threads.EventDestroy(event);
    }
}

TEST(ZelEvent, ShortTimedWaitsLoseNoSet)
{
    constexpr int Handshakes = 10000;
    for (const ThreadImpl& impl : ThreadImplementations()) {
        SCOPED_TRACE(impl.m_name);
        zelPlatformThread& threads = *impl.m_pThreads;
        zelEventHandle event = threads.EventCreate(false);
        zelSemaphoreHandle ack = threads.SemaphoreCreate(0, 1);
        std::atomic<int> lost{0};
        zelThreadHandle consumer = StartThread(threads, [&] {
            for (int i = 0; i < Handshakes; ++i) {
                // A lost set would leave this waiting forever: give up after seconds.
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                // Waits alternate between 0 ms and 1 ms, so sets arrive both between waits and
                // during short waits.
                while (!threads.EventWait(event, static_cast<uint32_t>(i % 2))) {
                    if (std::chrono::steady_clock::now() > giveUp) {
                        ++lost;
                        break;
                    }
                }
                // The acknowledgement allows one set per handshake, so two sets never merge into
                // one.
                threads.SemaphoreRelease(ack, 1);
            }
            return int64_t{0};
        });
        // Each handshake sets the event once and waits until the consumer confirms.
        for (int i = 0; i < Handshakes; ++i) {
            threads.EventSet(event);
            threads.SemaphoreWait(ack, zelWaitForever);
        }
        threads.ThreadJoin(consumer, nullptr);
        EXPECT_EQ(lost, 0);
        threads.SemaphoreDestroy(ack);
        threads.EventDestroy(event);
    }
}

TEST(ZelEvent, GenericEventWithoutMutexAssertsAndDoesNothing)
{
    zelPlatformThreadGeneric threads;
    // The record is declared directly, with no mutex set up for it; each call must assert and
    // change nothing.
    zelEventRecordGeneric broken;
    RecordedAsserts asserts;
    EXPECT_EQ(threads.EventSet(&broken), -1);
    EXPECT_EQ(threads.EventReset(&broken), -1);
    EXPECT_FALSE(threads.EventWait(&broken, 0));
    // Each of the three calls asserts on m_pMutex once.
    EXPECT_EQ(asserts.Conditions(), (std::vector<std::string>{"m_pMutex", "m_pMutex", "m_pMutex"}));
    // The failed set left the event unsignalled.
    EXPECT_EQ(broken.m_bSignalled, 0);
}

TEST(ZelCondition, WaitResultsAndTheMutexHeldOnReturn)
{
    for (const ThreadImpl& impl : ThreadImplementations()) {
        SCOPED_TRACE(impl.m_name);
        zelPlatformThread& threads = *impl.m_pThreads;
        zelMutexHandle mutex = threads.MutexCreate();
        zelConditionHandle condition = threads.ConditionCreate();
        ASSERT_NE(condition, nullptr);
        // Another thread tries the mutex; a result of 1 means the caller still holds it.
        const auto heldByOther = [&] {
            std::atomic<int32_t> attempt{-2};
            zelThreadHandle thread = StartThread(threads, [&] {
                attempt = threads.MutexLock(mutex, true);
                if (attempt == 0)
                    threads.MutexUnlock(mutex);
                return int64_t{0};
            });
            threads.ThreadJoin(thread, nullptr);
            return attempt.load() == 1;
        };

        threads.MutexLock(mutex, false);
        // Waits of 0 and 2 ms end with 1, and the mutex is held again when they return.
        EXPECT_EQ(threads.ConditionWait(condition, mutex, 0), 1);
        EXPECT_TRUE(heldByOther());
        EXPECT_EQ(threads.ConditionWait(condition, mutex, 2), 1);
        EXPECT_TRUE(heldByOther());

        // Woken: the notifier can take the mutex only while the waiter sleeps.
        bool bReady = false;
        // The notifier can lock only while the waiter has released the mutex inside its wait.
        zelThreadHandle notifier = StartThread(threads, [&] {
            threads.MutexLock(mutex, false);
            bReady = true;
            threads.ConditionNotifyAll(condition);
            threads.MutexUnlock(mutex);
            return int64_t{0};
        });
        int32_t result = 0;
        // Looping on bReady covers a notify sent before the wait began and early wake-ups; a
        // nonzero result also ends the loop.
        while (!bReady && result == 0)
            result = threads.ConditionWait(condition, mutex, zelWaitForever);
        // The last wait was woken (0), not timed out.
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(bReady);
        threads.MutexUnlock(mutex);
        threads.ThreadJoin(notifier, nullptr);
        // Notifying with nobody waiting returns 0.
        EXPECT_EQ(threads.ConditionNotifyOne(condition), 0);
        threads.ConditionDestroy(condition);
        threads.MutexDestroy(mutex);
    }
}

TEST(ZelAffinity, GenericProviderAllowsEveryProcessor)
{
    zelPlatformThreadAffinityGeneric provider;
    // Index 1000 lies past any 64-bit mask, yet every query still returns all bits set.
    for (uint32_t index : {0u, 1u, 63u, 1000u}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(provider.GetThreadMask(index), ~0ull);
        EXPECT_EQ(provider.Unnamed1(index), ~0ull);
        EXPECT_EQ(provider.Unnamed2(index), ~0ull);
        EXPECT_EQ(provider.Unnamed3(index), ~0ull);
    }
}
