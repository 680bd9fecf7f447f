// Windows forms of the thread layer: priorities and affinity as the system reads them
// back, and the NUMA affinity provider over a table of replaced system calls.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ThreadTestKit.h"
#include "platform/windows/platformWindowsThread.h"
#include "reduda/cvar.h"

namespace
{
// Reads the affinity mask of a thread by setting it: the call answers the mask before.
DWORD_PTR ThreadAffinity(DWORD threadId)
{
    // Setting the process's full mask is accepted for any thread of the process, so the returned
    // value is the old mask, and the next line puts that mask back, leaving the thread as it was.
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
    HANDLE handle = OpenThread(THREAD_SET_INFORMATION | THREAD_QUERY_INFORMATION, FALSE, threadId);
    const DWORD_PTR before = SetThreadAffinityMask(handle, process);
    SetThreadAffinityMask(handle, before);
    CloseHandle(handle);
    return before;
}

// The mask of the first processor this process may run on: a runner may leave processor
// 0 out of the process's set (a pinned CI job).
DWORD_PTR FirstAllowedProcessor()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    // A failed read or an empty process mask gives 0, which the tests take as an unreadable mask.
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
        return 0;
    // x & (~x + 1) keeps only the lowest set bit: for a process mask 0b1100, ~x + 1 ends in 0100,
    // and the AND gives 0b0100, processor 2.
    return process & (~process + 1);
}

// The NUMA calls as a test scenario gives them.
struct NumaScenario
{
    // When false, the lookup hands back no function, as if the system had no such call.
    bool m_bHasLookup = true;
    // Calls that fail with this error before the call succeeds (0: none fails).
    DWORD m_dwError = 0;
    // How many injected failures are left; the fake query counts it down once per failing call.
    int m_iFailures = 0;
    // Number of node records the fake query reports; FakeNodeMask answers only nodes below both
    // this count and 2.
    uint32_t m_dwNodes = 1;
    // Processor masks of nodes 0 and 1; other nodes do not exist.
    uint64_t m_qwNodeMasks[2] = {0x0F, 0xF0};

    // Atomic because FirstQueriesAtOnceInitialiseOnce calls the provider from eight threads at
    // once.
    std::atomic<int> m_iLookups{0};
    std::atomic<int> m_iQueries{0};
    // The *length each query received, in call order, so a test can check the sizing call and the
    // retry.
    std::vector<DWORD> m_lengthsGiven;
};
// Read by the free fake functions; each test points it at a local scenario and sets it back to
// null before that local ends.
NumaScenario* s_pScenario = nullptr;

BOOL WINAPI FakeLogicalProcessorInformation(PSYSTEM_LOGICAL_PROCESSOR_INFORMATION buffer, PDWORD length)
{
    NumaScenario& scenario = *s_pScenario;
    scenario.m_iQueries.fetch_add(1);
    scenario.m_lengthsGiven.push_back(*length);
    // One processor-core record beside the node records, which must not count.
    const DWORD needed = (scenario.m_dwNodes + 1) * sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION);
    // Injected failures come first and still report the needed length, so a retry after
    // ERROR_INSUFFICIENT_BUFFER has a size to use.
    if (scenario.m_iFailures > 0) {
        --scenario.m_iFailures;
        SetLastError(scenario.m_dwError);
        *length = needed;
        return FALSE;
    }
    // A null buffer or a short length gets the too-small answer, which is how a first call with
    // length 0 learns the size.
    if (!buffer || *length < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        *length = needed;
        return FALSE;
    }
    // Record 0 is the core record and records 1 to m_dwNodes are node records, so a correct node
    // count has to skip the first.
    for (DWORD i = 0; i <= scenario.m_dwNodes; ++i) {
        buffer[i] = SYSTEM_LOGICAL_PROCESSOR_INFORMATION{};
        buffer[i].Relationship = i == 0 ? RelationProcessorCore : RelationNumaNode;
    }
    *length = needed;
    return TRUE;
}

// Counted so the tests can see that the provider looks the query up once, and not at all when
// win_numanode is negative.
zelNumaCalls::LogicalProcessorInformationFn FakeLookup()
{
    s_pScenario->m_iLookups.fetch_add(1);
    return s_pScenario->m_bHasLookup ? &FakeLogicalProcessorInformation : nullptr;
}

// Passes on the thread's last error, which the fake query set before returning FALSE.
DWORD FakeLastError()
{
    return GetLastError();
}

// The mask table has two entries, so node 2 and above fail even when m_dwNodes is larger.
BOOL FakeNodeMask(USHORT node, PGROUP_AFFINITY affinity)
{
    if (node >= 2 || node >= s_pScenario->m_dwNodes)
        return FALSE;
    affinity->Mask = static_cast<KAFFINITY>(s_pScenario->m_qwNodeMasks[node]);
    return TRUE;
}

// The three replacements in the member order of zelNumaCalls: lookup, last error, node mask.
constexpr zelNumaCalls FakeCalls{&FakeLookup, &FakeLastError, &FakeNodeMask};
}

TEST(ZelThreadWindows, PrioritiesReadBackAsTheSystemLevels)
{
    zelPlatformThread& threads = zelPlatformThread::Get();
    struct Case
    {
        uint32_t level;
        int expected;
    };
    for (const Case& c : {Case{0, THREAD_PRIORITY_LOWEST}, Case{1, THREAD_PRIORITY_NORMAL},
                          Case{2, THREAD_PRIORITY_HIGHEST}}) {
        SCOPED_TRACE(c.level);
        // Given at creation, applied before the entry runs.
        std::atomic<int> seen{-100};
        zelThreadHandle thread = StartThread(
            threads, [&] {
                seen = GetThreadPriority(GetCurrentThread());
                return int64_t{0};
            },
            "prio", c.level);
        threads.ThreadJoin(thread, nullptr);
        EXPECT_EQ(seen.load(), c.expected);

        // Set on a running thread.
        Gate set;
        seen = -100;
        thread = StartThread(threads, [&] {
            set.Wait();
            seen = GetThreadPriority(GetCurrentThread());
            return int64_t{0};
        });
        EXPECT_EQ(threads.ThreadSetPriority(thread, c.level), 1u);
        set.Open();
        threads.ThreadJoin(thread, nullptr);
        EXPECT_EQ(seen.load(), c.expected);
    }
}

TEST(ZelThreadWindows, OneProcessorMaskIsSeenInsideTheNewThread)
{
    const DWORD_PTR processor = FirstAllowedProcessor();
    ASSERT_NE(processor, DWORD_PTR{0}) << "the process's affinity mask cannot be read";
    std::atomic<DWORD_PTR> seen{0};
    zelThreadHandle thread = StartThread(
        zelPlatformThread::Get(),
        [&] {
            // Read from inside the thread, so the mask given at creation must already be in place
            // when the entry runs.
            seen = ThreadAffinity(GetCurrentThreadId());
            return int64_t{0};
        },
        "pinned", zelPlatformThread::PriorityNormal, processor);
    ASSERT_NE(thread, nullptr);
    zelPlatformThread::Get().ThreadJoin(thread, nullptr);
    EXPECT_EQ(seen.load(), processor);
}

TEST(ZelThreadWindows, ManualAffinityOnlyWhenTheVariableAllowsIt)
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    const DWORD_PTR processor = FirstAllowedProcessor();
    // If the lowest allowed processor were the whole process mask, both cases would expect the
    // same mask and the test could not tell them apart.
    ASSERT_NE(processor, process) << "the process may run on one processor only: both cases would look alike";
    struct Case
    {
        int32_t allow;
        DWORD_PTR expected;
    };
    // With the variable 0 the thread keeps the process mask; with 1 it takes the single processor.
    for (const Case& c : {Case{0, process}, Case{1, processor}}) {
        SCOPED_TRACE(c.allow);
        CvarOverride allow(win_allowmanualaffinitymask, c.allow);
        zelPlatformThread& threads = zelPlatformThread::Get();
        // The gate keeps the thread alive while its mask is read from outside through its id.
        Gate done;
        zelThreadHandle thread = StartThread(threads, [&] {
            done.Wait();
            return int64_t{0};
        });
        threads.ThreadSetAffinity(thread, processor);
        EXPECT_EQ(ThreadAffinity(static_cast<zelThreadRecord*>(thread)->m_dwThreadId.load()), c.expected);
        done.Open();
        threads.ThreadJoin(thread, nullptr);
    }
}

TEST(ZelNumaAffinity, ProviderFollowsTheNodesAndTheVariable)
{
    struct Case
    {
        const char* name;
        int32_t node;
        bool hasLookup;
        uint32_t nodes;
        DWORD error;
        int failures;
        uint64_t expectedMask;
        int32_t expectedNode;
        uint32_t expectedCount;
        int expectedQueries;
    };
    // For "error 122": the sizing call and the retry both fail by injection, the third call
    // succeeds, so 3 queries, and the last length given is three records.
    const Case cases[] = {
        {"node -1 skips everything", -1, true, 2, 0, 0, ~0ull, -1, 0, 0},
        {"one node", 3, true, 1, 0, 0, ~0ull, 0, 1, 2},
        {"two nodes, node 1", 1, true, 2, 0, 0, 0xF0, 1, 2, 2},
        {"two nodes, node 5 falls back to 0", 5, true, 2, 0, 0, 0x0F, 0, 2, 2},
        {"no lookup", 1, false, 2, 0, 0, ~0ull, 0, 1, 0},
        {"error 122 is retried with the length asked for", 1, true, 2, ERROR_INSUFFICIENT_BUFFER, 2, 0xF0, 1, 2, 3},
        {"another error", 1, true, 2, ERROR_ACCESS_DENIED, 1, ~0ull, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NumaScenario scenario;
        scenario.m_bHasLookup = c.hasLookup;
        scenario.m_dwNodes = c.nodes;
        scenario.m_dwError = c.error;
        scenario.m_iFailures = c.failures;
        s_pScenario = &scenario;
        CvarOverride node(win_numanode, c.node);
        zelPlatformThreadAffinityWindows provider(FakeCalls);
        // Thread indices 0 and 7 get the same mask, as does Unnamed1(0), in every case.
        EXPECT_EQ(provider.GetThreadMask(0), c.expectedMask);
        EXPECT_EQ(provider.GetThreadMask(7), c.expectedMask);
        EXPECT_EQ(provider.Unnamed1(0), c.expectedMask);
        // Expected true even for node -1, where nothing is looked up or queried.
        EXPECT_TRUE(provider.IsInitialised());
        // The provider writes the node it settled on back into the variable: node 5 of two becomes
        // 0, node -1 stays -1.
        EXPECT_EQ(win_numanode.GetInt(), c.expectedNode);
        EXPECT_EQ(provider.GetNumaNodeCount(), c.expectedCount);
        EXPECT_EQ(scenario.m_iLookups.load(), c.node < 0 ? 0 : 1);
        EXPECT_EQ(scenario.m_iQueries.load(), c.expectedQueries);
        if (c.expectedQueries >= 2) {
            // The first call has no buffer; the next one the length the call asked for.
            EXPECT_EQ(scenario.m_lengthsGiven[0], 0u);
            EXPECT_EQ(scenario.m_lengthsGiven.back(), (c.nodes + 1) * sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
        }
        // Reset before the scenario on this iteration's stack goes away.
        s_pScenario = nullptr;
    }
}

TEST(ZelNumaAffinity, FirstQueriesAtOnceInitialiseOnce)
{
    NumaScenario scenario;
    scenario.m_dwNodes = 2;
    s_pScenario = &scenario;
    CvarOverride node(win_numanode, 1);
    zelPlatformThreadAffinityWindows provider(FakeCalls);
    Gate go;
    std::atomic<int> wrong{0};
    std::vector<std::thread> askers;
    // Eight threads wait on one gate so that their first GetThreadMask calls race; one lookup
    // among them shows the first use initialises once.
    for (int i = 0; i < 8; ++i)
        askers.emplace_back([&] {
            go.Wait();
            if (provider.GetThreadMask(0) != 0xF0)
                ++wrong;
        });
    go.Open();
    for (std::thread& asker : askers)
        asker.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(scenario.m_iLookups.load(), 1);
    s_pScenario = nullptr;
}

// With the real calls this test expects a single node: node 2 then reads back as 0 and the mask is
// all ones.
TEST(ZelNumaAffinity, RealCallsSeeOneNode)
{
    CvarOverride node(win_numanode, 2);
    zelPlatformThreadAffinityWindows provider(g_numaCallsWindows);
    EXPECT_EQ(provider.GetThreadMask(0), ~0ull);
    EXPECT_EQ(provider.GetNumaNodeCount(), 1u);
    EXPECT_EQ(win_numanode.GetInt(), 0);
}
