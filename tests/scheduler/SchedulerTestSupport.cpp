#include "SchedulerTestSupport.h"

namespace scheduler_test {

TDateTime At(int year, int month, int day, int hour, int minute, int second) {
    TDateParts parts;
    parts.Year = year;
    parts.Month = month;
    parts.Day = day;
    parts.Hour = hour;
    parts.Minute = minute;
    parts.Second = second;
    return EncodeDateTime(parts);
}

TVelCompanyDef DemoCompany() {
    TVelCompanyDef company;
    company.ClNbr = 12;
    company.CoNbr = 345;
    company.CustomCompanyNumber = "ACME01";
    company.Name = "Acme Widgets";
    company.CustomClientNumber = "CL7";
    company.ClientName = "Acme Holding";
    return company;
}

void TRecordingSink::BlockEntered(const TLogState& state) {
    Blocks.push_back(state.Last().Name);
}

void TRecordingSink::MessageLogged(const TLogState& state) {
    const TLogMessage& message = state.Last().Messages.back();
    Messages.emplace_back(message.Kind, message.Text);
}

bool TRecordingSink::HasMessage(TLogMessageKind kind, const std::string& text) const {
    for (const auto& [k, t] : Messages)
        if (k == kind && t == text) return true;
    return false;
}

TTestLogger::TTestLogger()
    : Stateful(CreateStatefulLogger()),
      Logger(CreateCommonLogger(CreateExceptionLogger(Stateful))),
      Sink(std::make_shared<TRecordingSink>()) {
    Stateful->Advise(Sink);
}

TTestLogger::~TTestLogger() {
    Stateful->UnAdvise(Sink);
}

}  // namespace scheduler_test
