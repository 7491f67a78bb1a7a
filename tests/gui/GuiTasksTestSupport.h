#pragma once

#include <QApplication>
#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/export/ModalRunner.h"
#include "payroll/MemTable.h"

namespace gui_tasks_test {

// The one application object of a GUI test program (offscreen).
inline QApplication& App() {
    static int argc = 1;
    static char name[] = "gui_tasks_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* created = new QApplication(argc, argv);
        QApplication::setApplicationName("Velmora TimeWorks Import");
        return created;
    }();
    return *app;
}

// Answers the modal windows of the code under test in place, in order: each answer gets the
// window and returns its result. A window nobody expected is rejected and counted, so a test
// never hangs on it.
class TModalAnswers {
  public:
    using TAnswer = std::function<int(QDialog&)>;
    TModalAnswers() {
        previous_ = SetModalRunner([this](QDialog& dialog) {
            titles.push_back(dialog.windowTitle().toStdString());
            if (answers_.empty()) {
                ++unexpected;
                return int(QDialog::Rejected);
            }
            TAnswer answer = std::move(answers_.front());
            answers_.erase(answers_.begin());
            return answer(dialog);
        });
    }
    ~TModalAnswers() { SetModalRunner(std::move(previous_)); }
    void Queue(TAnswer answer) { answers_.push_back(std::move(answer)); }
    size_t Pending() const { return answers_.size(); }

    std::vector<std::string> titles;
    int unexpected = 0;

  private:
    std::vector<TAnswer> answers_;
    TModalRunner previous_;
};

// A company's CUSTOM_DBDT rows: each row (division, branch, department, team) codes; names are
// the codes with " name" appended; level is the company's D/B/D/T level.
inline std::unique_ptr<TMemTable> MakeDBDT(char level,
                                           const std::vector<std::vector<std::string>>& rows) {
    std::vector<TFieldDef> fields = {{"CL_NBR", TFieldType::Integer},
                                     {"CO_NBR", TFieldType::Integer},
                                     {"DBDT_LEVEL", TFieldType::String, 1}};
    for (const char* name : {"DIVISION", "BRANCH", "DEPARTMENT", "TEAM"}) {
        fields.push_back({std::string("CO_") + name + "_NBR", TFieldType::Integer});
        fields.push_back({std::string("CUSTOM_") + name + "_NUMBER", TFieldType::String, 20});
        fields.push_back({std::string(name) + "_NAME", TFieldType::String, 40});
        fields.push_back({std::string("PRINT_") + name, TFieldType::String, 1});
    }
    auto table = std::make_unique<TMemTable>(fields);
    int number = 1;
    for (const auto& codes : rows) {
        std::vector<TVariant> values;
        values.reserve(3 + 4 * 4);
        values.emplace_back(1);
        values.emplace_back(1);
        values.emplace_back(std::string(1, level));
        for (size_t i = 0; i < 4; ++i) {
            const std::string code = i < codes.size() ? codes[i] : "";
            values.emplace_back(number++);
            values.emplace_back(code);
            values.emplace_back(code.empty() ? std::string() : code + " name");
            values.emplace_back("Y");
        }
        table->AppendRow(values);
    }
    return table;
}

}  // namespace gui_tasks_test

namespace gui_tasks_test {
// Counts the operator's changes a settings frame reports.
template <class Frame>
struct TChangeCounter {
    explicit TChangeCounter(Frame* frame) {
        QObject::connect(frame, &Frame::ChangedByUser, [this] { ++changes; });
    }
    int count() const { return changes; }
    int changes = 0;
};
}  // namespace gui_tasks_test
