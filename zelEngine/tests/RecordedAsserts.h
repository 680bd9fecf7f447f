#pragma once
// Records every failed engine assertion while in scope, in place of the handler's work,
// and puts the hook that was there before back when it goes.

#include "reduda/zelAssert.h"

#include <string>
#include <vector>

struct RecordedAssert {
    std::string condition;
    std::string file;
};

class RecordedAsserts {
public:
    RecordedAsserts() { m_previous = zelSetAssertHook(&Record); Entries().clear(); }
    ~RecordedAsserts() { zelSetAssertHook(m_previous); }
    RecordedAsserts(const RecordedAsserts&) = delete;
    RecordedAsserts& operator=(const RecordedAsserts&) = delete;

    const std::vector<RecordedAssert>& All() const { return Entries(); }
    // The conditions seen, in order.
    std::vector<std::string> Conditions() const
    {
        std::vector<std::string> conditions;
        for (const RecordedAssert& entry : Entries())
            conditions.push_back(entry.condition);
        return conditions;
    }

private:
    static std::vector<RecordedAssert>& Entries()
    {
        static std::vector<RecordedAssert> s_entries;
        return s_entries;
    }
    static void Record(const char*, const char* condition, const char* file, uint32_t)
    {
        Entries().push_back({condition ? condition : "", file ? file : ""});
    }

    zelAssertHook m_previous = nullptr;
};
