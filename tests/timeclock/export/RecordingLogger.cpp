/*
 * Records every logger call as an entry holding its kind, text, details and the innermost block
 * open at the time, so tests can read back what was logged and where. LogEntry and LogExit keep a
 * stack of open blocks that gives each entry its block. The exception methods rethrow the
 * exception being handled to read its message, so they must be called from inside a catch handler.
 * Texts, Has and AllText only read the entries.
 */
#include "RecordingLogger.h"

#include <algorithm>
#include <exception>

#include "common/Exceptions.h"

void TRecordingLogger::Add(const std::string& kind, const std::string& text,
                           const std::string& details) {
    // Entries logged outside any block get an empty block name.
    Entries.push_back({kind, text, details, Blocks.empty() ? std::string() : Blocks.back()});
}

void TRecordingLogger::LogEntry(const std::string& blockName) {
    // The block is pushed before the entry is added, so the enter entry belongs to the block it
    // opens.
    Blocks.push_back(blockName);
    Add("enter", blockName);
}

void TRecordingLogger::LogExit() {
    // The exit entry is added before popping, so it belongs to the block it closes. An exit with
    // no open block logs an empty text and leaves the stack as it is.
    Add("exit", Blocks.empty() ? std::string() : Blocks.back());
    if (!Blocks.empty()) Blocks.pop_back();
}

void TRecordingLogger::LogContextItem(const std::string& name, const std::string& value) {
    Add("context", name + "=" + value);
}

void TRecordingLogger::LogEvent(const std::string& text, const std::string& details) {
    Add("event", text, details);
}
void TRecordingLogger::LogWarning(const std::string& text, const std::string& details) {
    Add("warning", text, details);
}
void TRecordingLogger::LogError(const std::string& text, const std::string& details) {
    Add("error", text, details);
}
void TRecordingLogger::LogDebug(const std::string& text, const std::string& details) {
    Add("debug", text, details);
}

void TRecordingLogger::LogCurrentException() {
    try {
        // Rethrows the exception in flight so its type can be tested; with none in flight this
        // calls std::terminate.
        throw;
    } catch (const std::exception& e) {
        Add("exception", e.what());
    } catch (...) {
        Add("exception", "unknown exception");
    }
}

void TRecordingLogger::PassthroughException() {
    LogCurrentException();
    throw;
}

void TRecordingLogger::StopException() {
    LogCurrentException();
}

void TRecordingLogger::PassthroughExceptionAndWarn(const std::string& text) {
    // The warning is logged before the exception, and the exception then goes on to the caller.
    Add("warning", text);
    LogCurrentException();
    throw;
}

void TRecordingLogger::StopExceptionAndWarn(const std::string& text) {
    Add("warning", text);
    LogCurrentException();
}

std::vector<std::string> TRecordingLogger::Texts(const std::string& kind) const {
    std::vector<std::string> result;
    for (const TEntry& entry : Entries)
        if (entry.Kind == kind) result.push_back(entry.Text);
    return result;
}

bool TRecordingLogger::Has(const std::string& kind, const std::string& text) const {
    return std::any_of(Entries.begin(), Entries.end(), [&](const TEntry& entry) {
        return entry.Kind == kind && entry.Text == text;
    });
}

std::string TRecordingLogger::AllText() const {
    std::string all;
    // Each text and its details sit on lines of their own, so one search covers both.
    for (const TEntry& entry : Entries) all += entry.Text + "\n" + entry.Details + "\n";
    return all;
}
