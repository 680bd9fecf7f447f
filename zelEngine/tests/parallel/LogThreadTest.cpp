// The log written from other threads: lines travel through the lock-free queue and are
// merged into the ring by the main thread at its next write, Update or Flush.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "FileTree.h"
#include "LogTestKit.h"
#include "reduda/log.h"

namespace
{
// Runs fn on a thread of its own and waits for it.
template <typename Fn>
void OnOtherThread(Fn fn)
{
    // The join makes the thread's write complete before the caller checks anything.
    std::thread thread(fn);
    thread.join();
}
}

TEST(ZelLogThreads, OtherThreadsQueueOnlyTheFirstLine)
{
    struct Case
    {
        const char* name;
        std::string message;
        std::string expected;
    };
    // Expected outputs: only text up to the first line feed is kept; a message without one, or an
    // empty one, gets a line feed added; 1200 x become 510 x and a line feed, while 509 y with
    // their line feed pass unchanged.
    const Case cases[] = {
        {"two lines", "first\nsecond\n", "first\n"},
        {"no line feed", "open", "open\n"},
        {"an empty message", "", "\n"},
        {"1200 characters", std::string(1200, 'x'), std::string(510, 'x') + "\n"},
        {"510 characters with their line feed", std::string(509, 'y') + "\n", std::string(509, 'y') + "\n"},
    };
    FileTree tree;
    ScopedCurrentDir inTree(tree.Native());
    zelLogChannel channel{"worker", "worker.log", nullptr, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestLog log;
        log->Init();
        // Clearing drops whatever Init itself put on the console, so the checks see only the
        // worker's line.
        log.Console().clear();
        bool bResult = false;
        // A write from another thread still reports success.
        OnOtherThread([&] { bResult = log->Write(LocationIn("Worker::Run", 42), &channel, LOGLEVEL_WARN, c.message); });
        EXPECT_TRUE(bResult);
        // Nothing is written out on the writing thread.
        EXPECT_TRUE(log.Console().empty());
        // The queued line reaches the console only when the main thread calls Update.
        log->Update();
        ASSERT_EQ(log.Console().size(), 1u);
        const LoggedLine& line = log.Console()[0];
        EXPECT_EQ(line.m_text, c.expected);
        EXPECT_EQ(line.m_channel, "worker");
        EXPECT_EQ(line.m_function, "Worker::Run");
        EXPECT_EQ(line.m_dwLevel, uint32_t{LOGLEVEL_WARN});
        // Function name, level and source line travel with the queued line.
        EXPECT_EQ(line.m_dwSourceLine, 42u);
    }
}

TEST(ZelLogThreads, QueuedLineEndsTheMainThreadsOpenLineFirst)
{
    struct Case
    {
        const char* name;
        void (*merge)(zelLogImpl& log, zelLogChannel* channel);
        std::vector<std::string> expected;
    };
    // In each case the main thread leaves "open" without a line feed, a worker queues "queued\n",
    // and then one merge call runs; each must end the open line before writing the queued one.
    const Case cases[] = {
        {"Update", [](zelLogImpl& log, zelLogChannel*) { log.Update(); }, {"open\n", "queued\n"}},
        {"Flush", [](zelLogImpl& log, zelLogChannel*) { log.Flush(); }, {"open\n", "queued\n"}},
        // A main-thread write merges first, then starts a line of its own.
        {"Write",
         [](zelLogImpl& log, zelLogChannel* channel) { log.Write(LocationIn("Main"), channel, LOGLEVEL_INFO, "more\n"); },
         {"open\n", "queued\n", "more\n"}},
    };
    FileTree tree;
    ScopedCurrentDir inTree(tree.Native());
    zelLogChannel mainChannel{"main", "main.log", nullptr, 0};
    zelLogChannel workerChannel{"worker", "worker.log", nullptr, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestLog log;
        log->Init();
        log.Console().clear();
        // No line feed: the main thread's line stays open.
        log->Write(LocationIn("Main"), &mainChannel, LOGLEVEL_INFO, "open");
        OnOtherThread([&] { log->Write(LocationIn("Worker"), &workerChannel, LOGLEVEL_INFO, "queued\n"); });
        // Log() gives the zelLogImpl that the merge functions take.
        c.merge(log.Log(), &mainChannel);
        EXPECT_EQ(log.ConsoleTexts(), c.expected);
        ASSERT_GE(log.Console().size(), 2u);
        // The first entry keeps the main channel and the queued one keeps the worker's channel.
        EXPECT_EQ(log.Console()[0].m_channel, "main");
        EXPECT_EQ(log.Console()[1].m_channel, "worker");
    }
}

TEST(ZelLogThreads, MoreQueuedLinesThanTheRingHoldsAreAllWritten)
{
    FileTree tree;
    ScopedCurrentDir inTree(tree.Native());
    zelLogChannel channel{"worker", "worker.log", nullptr, 0};
    TestLog log;
    log->Init();
    log.Console().clear();
    // Three times the ring size, all queued before the single Update below, so the queue must hold
    // more lines than the ring.
    constexpr int kLines = 3 * zelLogImpl::kRingSize;
    OnOtherThread([&] {
        for (int i = 0; i < kLines; ++i)
            log->Write(LocationIn("Worker"), &channel, LOGLEVEL_INFO, "line " + std::to_string(i) + "\n");
    });
    log->Update();
    // One Update merges every queued line.
    ASSERT_EQ(log.Console().size(), static_cast<size_t>(kLines));
    // One producer's lines keep their order.
    for (int i = 0; i < kLines; ++i)
        ASSERT_EQ(log.Console()[static_cast<size_t>(i)].m_text, "line " + std::to_string(i) + "\n");
}

TEST(ZelLogThreads, EightWritersReachTheMainFileOnceAndWhole)
{
    constexpr int kWriters = 8;
    constexpr int kLinesEach = 10000;
    FileTree tree;
    ScopedCurrentDir inTree(tree.Native());
    zelLogChannel channel{"w", "w.log", nullptr, 0};
    TestLog log;
    log->Init();

    // Counts the writers still running; the main thread keeps merging until it reaches zero.
    std::atomic<int> running{kWriters};
    std::vector<std::thread> writers;
    for (int t = 0; t < kWriters; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kLinesEach; ++i) {
                // Lengths vary from line to line; the second line must never pass.
                const std::string message = "t" + std::to_string(t) + " n" + std::to_string(i) + " " +
                                            std::string(static_cast<size_t>(i % 97), 'a' + static_cast<char>(t)) +
                                            "\nsecond line\n";
                // For writer t = 2 and i = 100, i % 97 = 3, so the message is "t2 n100 ccc", a
                // line feed and "second line"; only "t2 n100 ccc" may reach the file.
                log->Write(LocationIn("Writer"), &channel, LOGLEVEL_DEBUG, message);
            }
            --running;
        });
    }
    // Merging while the writers are still writing tests the queue under contention.
    while (running.load() > 0)
        log->Update();
    for (std::thread& writer : writers)
        writer.join();
    // Flush and then Shutdown write out the rest before the file is read.
    log->Flush();
    log->Shutdown();

    const std::string file = tree.Read("zelengine.log");
    std::vector<std::vector<int>> seen(kWriters, std::vector<int>(kLinesEach, 0));
    size_t lineCount = 0;
    size_t start = 0;
    while (start < file.size()) {
        const size_t end = file.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "the file ends inside a line";
        const std::string line = file.substr(start, end - start);
        start = end + 1;
        ++lineCount;
        // Lines containing "[zel]" are the log's own lines, counted but not parsed.
        if (line.find("[zel]") != std::string::npos)
            continue;
        const std::string prefix = " DEBUG [w] (Writer) - t";
        // The first 8 characters of a line are not checked; the fixed text must follow them.
        ASSERT_EQ(line.substr(8, prefix.size()), prefix) << line;
        int t = -1;
        int i = -1;
        // Reads the writer and line numbers back from the text after the prefix.
        ASSERT_EQ(std::sscanf(line.c_str() + 8 + prefix.size(), "%d n%d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kWriters && i >= 0 && i < kLinesEach) << line;
        const std::string body = "t" + std::to_string(t) + " n" + std::to_string(i) + " " +
                                 std::string(static_cast<size_t>(i % 97), 'a' + static_cast<char>(t));
        // The comparison starts one character back, so the prefix's final "t" becomes the start of
        // the rebuilt body.
        ASSERT_EQ(line.substr(8 + prefix.size() - 1), body) << "a line came out cut or mixed";
        ++seen[static_cast<size_t>(t)][static_cast<size_t>(i)];
    }
    for (int t = 0; t < kWriters; ++t)
        for (int i = 0; i < kLinesEach; ++i)
            ASSERT_EQ(seen[static_cast<size_t>(t)][static_cast<size_t>(i)], 1) << "writer " << t << " line " << i;
    // Every writer's line, "Logging Initialized" and "Shutting down logging".
    EXPECT_EQ(lineCount, static_cast<size_t>(kWriters * kLinesEach) + 2);
    // The console got exactly as many lines as the file.
    EXPECT_EQ(log.Console().size(), lineCount);
}
