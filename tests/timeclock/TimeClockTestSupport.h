/*
 * Test doubles for the time clock code: a logger that records every call as a kind, text and
 * details entry in call order, and an employee source that answers from plain maps. The logger's
 * Depth rises on each block entry and falls on each exit, so balanced blocks leave it at zero.
 * Count, Find and AllText search the recorded entries afterwards. The exception calls record the
 * exception in flight, and the pass-through ones rethrow it, so they may only run inside a catch
 * handler; a bare throw with no active exception calls std::terminate.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/Exceptions.h"
#include "log/Logger.h"
#include "timeclock/SwipeClockEEData.h"

namespace timeclock_test {

// Keeps every block, context item and message, to check what a connection logged.
class TRecordingLogger : public ICommonLogger {
  public:
    // One recorded call. For "context" the Text is the item name and Details its value; "exit"
    // entries carry neither.
    struct TEntry {
        std::string Kind;  // "enter", "exit", "context", "event", "warning", "error", "debug",
                           // "exception"
        std::string Text;
        std::string Details;
    };
    std::vector<TEntry> Entries;
    int Depth = 0;

    void LogEntry(const std::string& name) override {
        ++Depth;
        Entries.push_back({"enter", name, {}});
    }
    void LogExit() override {
        --Depth;
        Entries.push_back({"exit", {}, {}});
    }
    void LogContextItem(const std::string& name, const std::string& value) override {
        Entries.push_back({"context", name, value});
    }
    void LogEvent(const std::string& t, const std::string& d) override { Add("event", t, d); }
    void LogWarning(const std::string& t, const std::string& d) override { Add("warning", t, d); }
    void LogError(const std::string& t, const std::string& d) override { Add("error", t, d); }
    void LogDebug(const std::string& t, const std::string& d) override { Add("debug", t, d); }
    // Records the active exception and rethrows the same object, so the caller's handler passes it
    // on unchanged.
    [[noreturn]] void PassthroughException() override {
        LogCurrent();
        throw;
    }
    // Records only; the exception ends in the caller's catch handler.
    void StopException() override { LogCurrent(); }
    // The exception entry comes before the warning entry, then the exception is rethrown.
    [[noreturn]] void PassthroughExceptionAndWarn(const std::string& text) override {
        LogCurrent();
        Add("warning", text, {});
        throw;
    }
    void StopExceptionAndWarn(const std::string& text) override {
        LogCurrent();
        Add("warning", text, {});
    }

    // Both kind and text must match exactly; there is no substring search.
    int Count(const std::string& kind, const std::string& text) const {
        int n = 0;
        for (const TEntry& e : Entries)
            if (e.Kind == kind && e.Text == text) ++n;
        return n;
    }
    // Returns the first match, or nullptr. The pointer goes stale once a later entry makes the
    // vector reallocate.
    const TEntry* Find(const std::string& kind, const std::string& text) const {
        for (const TEntry& e : Entries)
            if (e.Kind == kind && e.Text == text) return &e;
        return nullptr;
    }
    // Every text and detail, for searching secrets.
    std::string AllText() const {
        std::string all;
        // A newline follows each Text and each Details, so adjacent values cannot join into a
        // false match.
        for (const TEntry& e : Entries) all += e.Text + "\n" + e.Details + "\n";
        return all;
    }

  private:
    void Add(const char* kind, const std::string& text, const std::string& details) {
        Entries.push_back({kind, text, details});
    }
    // Rethrows inside its own try to reach the active exception. Only std::exception types are
    // caught; anything else leaves LogCurrent unrecorded.
    void LogCurrent() {
        try {
            throw;
        } catch (const std::exception& e) {
            // Each exception once, however many blocks pass it on.
            if (logged_ != e.what()) Add("exception", e.what(), {});
            // The comparison is by message text, so two different exceptions with the same message
            // also log only once.
            logged_ = e.what();
        }
    }
    // Message of the last recorded exception; empty at the start.
    std::string logged_;
};

// One payroll employee made of plain maps.
class TFakeEEData : public ISwipeClockEEData {
  public:
    std::map<std::string, std::string> Fields;
    std::map<std::string, TDateTime> Dates;
    std::map<std::string, TVariant> Additional;
    std::array<double, 4> Rates4{};
    std::array<TSCRateItem, 10> Rates10{};
    // Returned unchanged, with its surrounding spaces.
    std::string CompanyNumber = " 077 ";

    // A missing column gives an empty string, which is indistinguishable from a present but empty
    // value.
    std::string FieldText(const std::string& column) override {
        auto it = Fields.find(column);
        return it == Fields.end() ? std::string() : it->second;
    }
    TDateTime FieldDate(const std::string& column) override {
        auto it = Dates.find(column);
        return it == Dates.end() ? TDateTime() : it->second;
    }
    // An absent name gives a default-constructed field, while a present one gives {true, value},
    // so callers can tell absent from present-but-empty.
    TSCAdditionalField AdditionalField(const std::string& name) override {
        auto it = Additional.find(name);
        if (it == Additional.end()) return {};
        return {true, it->second};
    }
    // Rates4 and Rates10 are value-initialized, so they hold zeros until a test fills them.
    std::array<double, 4> Rates() override { return Rates4; }
    std::array<TSCRateItem, 10> RatesTWP() override { return Rates10; }
    std::string CustomCompanyNumber() override { return CompanyNumber; }
};

}  // namespace timeclock_test
