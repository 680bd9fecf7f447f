#pragma once
// What the assertion tests share: the base path pointed at a test folder, the handler's
// question and message box replaced for a scope, and the report files read back.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FileTree.h"
#include "platform/platformApp.h"
#include "reduda/zelAssert.h"

// Report files go into the tree's folder while this lives.
class AssertBaseScope
{
public:
    explicit AssertBaseScope(const std::string& base) : m_old(zelPlatformApp::GetBasePath())
    {
        zelPlatformApp::SetBasePath(base.c_str());
    }
    ~AssertBaseScope() { zelPlatformApp::SetBasePath(m_old.c_str()); }
    AssertBaseScope(const AssertBaseScope&) = delete;
    AssertBaseScope& operator=(const AssertBaseScope&) = delete;

private:
    std::string m_old;
};

// The handler's question and message box as the test sets them, and what they were
// shown; the platform's own come back when it goes.
class AssertQuestionScope
{
public:
    struct Asked
    {
        std::string message;
        std::string condition;
        std::string file;
        const char* filePointer;
        uint32_t line;
    };
    struct MessageBoxCall
    {
        uint32_t flags;
        std::string caption;
        std::string text;
        std::string buttons;
    };

    // answer: what the question answers (ZEL_ASSERT_...), or AlwaysIgnore;
    // messageBoxAnswer: what the message box answers when the question cannot be asked.
    static constexpr int AlwaysIgnore = 100;

    AssertQuestionScope(int answer, int messageBoxAnswer = -1)
    {
        State() = {answer, messageBoxAnswer, {}, {}};
        m_oldHook = zelSetAssertHook(nullptr);
        m_oldQuestion = zelSetAssertQuestion(&Ask);
        m_oldMessageBox = zelSetAssertMessageBox(&MessageBox);
    }
    ~AssertQuestionScope()
    {
        zelSetAssertHook(m_oldHook);
        zelSetAssertQuestion(m_oldQuestion);
        zelSetAssertMessageBox(m_oldMessageBox);
    }
    AssertQuestionScope(const AssertQuestionScope&) = delete;
    AssertQuestionScope& operator=(const AssertQuestionScope&) = delete;

    const std::vector<Asked>& Questions() const { return State().questions; }
    const std::vector<MessageBoxCall>& MessageBoxes() const { return State().messageBoxes; }

private:
    struct Shared
    {
        int answer;
        int messageBoxAnswer;
        std::vector<Asked> questions;
        std::vector<MessageBoxCall> messageBoxes;
    };
    static Shared& State()
    {
        static Shared s_state;
        return s_state;
    }
    static int Ask(const zelAssertRecord& record)
    {
        State().questions.push_back({record.m_pszMessage, record.m_pszCondition, record.m_pszFile,
                                     record.m_pszFile, record.m_dwLine});
        if (State().answer == AlwaysIgnore) {
            zelAssertAlwaysIgnore(record);
            return ZEL_ASSERT_IGNORE;
        }
        return State().answer;
    }
    static int MessageBox(uint32_t flags, const char* caption, const char* text, const char* buttons)
    {
        State().messageBoxes.push_back({flags, caption, text, buttons});
        return State().messageBoxAnswer;
    }

    zelAssertHook m_oldHook = nullptr;
    zelAssertQuestion m_oldQuestion = nullptr;
    zelAssertMessageBox m_oldMessageBox = nullptr;
};

// A report file split into the text before "\nBacktrace:\n" and the addresses after it.
struct AssertReport
{
    bool found = false;
    std::string text;
    std::vector<uint64_t> addresses;
    std::string problem;  // a backtrace line that is not 16 lower-case hexadecimal digits
};

inline AssertReport ReadAssertReport(const FileTree& tree, const std::string& name)
{
    AssertReport report;
    if (!tree.Exists(name))
        return report;
    report.found = true;
    std::string content = tree.Read(name);
    // Text mode writes CR LF on Windows.
    std::string plain;
    for (size_t i = 0; i < content.size(); ++i)
        if (!(content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n'))
            plain += content[i];
    const std::string marker = "\nBacktrace:\n";
    const size_t at = plain.find(marker);
    if (at == std::string::npos) {
        report.problem = "no backtrace marker";
        report.text = plain;
        return report;
    }
    report.text = plain.substr(0, at);
    size_t pos = at + marker.size();
    while (pos < plain.size()) {
        const size_t end = plain.find('\n', pos);
        const std::string line = plain.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        bool hex = line.size() == 16;
        for (char c : line)
            hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
        if (!hex || end == std::string::npos) {
            report.problem = "bad backtrace line '" + line + "'";
            return report;
        }
        report.addresses.push_back(std::stoull(line, nullptr, 16));
        pos = end + 1;
    }
    return report;
}

inline std::string ExpectedReportText(const std::string& message, const std::string& condition,
                                      const std::string& shortFile, uint32_t line)
{
    return "Assertion failed.\n\nMessage: " + message + "\nCondition: " + condition + "\nFile: ..." + shortFile +
           "\nLine: " + std::to_string(line) + "\n";
}
