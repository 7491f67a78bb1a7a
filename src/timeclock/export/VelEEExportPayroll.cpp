/*
 * Adapts the payroll employee data to IExportPayroll. Most calls go to the employees table of the
 * held TVelEEData, and its current row is whichever one MoveToEmployee or LocateEE last chose, so
 * field reads depend on calling one of them first. The filter and its logging come in as functions
 * that CreateExportPayroll binds to a TEEFilter. VelExportPayrollFactory holds off loading any
 * data until the function it returns is called.
 */
#include "timeclock/export/VelEEExportPayroll.h"

#include "common/TextUtils.h"

TVelEEExportPayroll::TVelEEExportPayroll(std::unique_ptr<TVelEEData> data, TAcceptFunction accept,
                                         TLogFilterFunction logFilter)
    : data_(std::move(data)), accept_(std::move(accept)), logFilter_(std::move(logFilter)) {}

int TVelEEExportPayroll::EmployeeCount() {
    return data_->Employees().RowCount();
}

void TVelEEExportPayroll::MoveToEmployee(int index) {
    data_->Employees().MoveTo(index);
}

bool TVelEEExportPayroll::LocateEE(const std::string& code) {
    return data_->LocateEE(code);
}

bool TVelEEExportPayroll::AcceptedByFilter(ICommonLogger& logger) {
    // With no accept function set, every employee passes.
    return !accept_ || accept_(logger, data_->Employees());
}

void TVelEEExportPayroll::LogFilter(ICommonLogger& logger) {
    if (logFilter_) logFilter_(logger);
}

std::vector<std::pair<std::string, std::string>> TVelEEExportPayroll::UnreadableFields() {
    TMemTable& employees = data_->Employees();
    std::vector<std::pair<std::string, std::string>> fields;
    // At Eof there is no current row, so the list is left empty. Otherwise each entry pairs a
    // column's field name with the text that could not be read.
    if (employees.Eof()) return fields;
    for (const TUnreadableValue& value : employees.UnreadableValues(employees.RecNo()))
        fields.emplace_back(employees.Fields()[static_cast<size_t>(value.Column)].Name, value.Text);
    return fields;
}

// A request for EMAIL falls back to E_MAIL_ADDRESS only when the table has no column by the name
// asked for. Any other missing column gives nullptr.
const TVariant* TVelEEExportPayroll::Column(const std::string& column) {
    TMemTable& employees = data_->Employees();
    if (employees.HasField(column)) return &employees.FieldByName(column);
    if (SameText(column, "EMAIL") && employees.HasField("E_MAIL_ADDRESS"))
        return &employees.FieldByName("E_MAIL_ADDRESS");
    return nullptr;
}

std::string TVelEEExportPayroll::FieldText(const std::string& column) {
    const TVariant* value = Column(column);
    // A missing column and a null value both give empty text; FieldDate likewise gives a default
    // TDateTime for both.
    return value && !value->IsNull() ? value->AsText() : std::string();
}

TDateTime TVelEEExportPayroll::FieldDate(const std::string& column) {
    const TVariant* value = Column(column);
    return value && !value->IsNull() ? value->AsDateTime() : TDateTime();
}

TSCAdditionalField TVelEEExportPayroll::AdditionalField(const std::string& name) {
    TEeAdditionalField field = data_->GetEEAdditionalFieldVal(name);
    return {field.Found, field.Value};
}

std::array<double, 4> TVelEEExportPayroll::Rates() {
    return data_->GetEERatesArray();
}

// Each of the ten items is copied over as its rate, department and effective date, in that order.
std::array<TSCRateItem, 10> TVelEEExportPayroll::RatesTWP() {
    std::array<TSCRateItem, 10> result{};
    const std::array<TRateItemTWP, 10> items = data_->GetEERatesArrayTWP();
    for (size_t i = 0; i < items.size(); ++i)
        result[i] = {items[i].Rate, items[i].Department, items[i].EffectiveDate};
    return result;
}

std::string TVelEEExportPayroll::CustomCompanyNumber() {
    return data_->Company().CustomCompanyNumber;
}

std::unique_ptr<IExportPayroll> CreateExportPayroll(std::unique_ptr<TVelEEData> data,
                                                    const TEEFilter& filter) {
    return std::make_unique<TVelEEExportPayroll>(
        std::move(data),
        [filter](ICommonLogger& logger, const TMemTable& employee) {
            return AcceptedByFilter(logger, employee, filter);
        },
        [filter](ICommonLogger& logger) { LogEEFilter(logger, filter); });
}

std::function<std::unique_ptr<IExportPayroll>()> VelExportPayrollFactory(
    IVelAPIConnectionPtr connection, const TVelCompanyDef& company, const TEEFilter& filter,
    ICommonLoggerPtr logger, IWaitIndicator& wait) {
    // Everything is captured by value except wait, which is held by reference and so must outlive
    // the returned function. Each call builds fresh employee data and a new payroll.
    return [=, &wait] {
        return CreateExportPayroll(std::make_unique<TVelEEData>(connection, company, logger, wait),
                                   filter);
    };
}
