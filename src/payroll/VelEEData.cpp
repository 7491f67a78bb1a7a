/*
 * Reads one company's employee data from the payroll server for the export. The constructor runs
 * the employee query at once, while the additional-field and rate queries run on first use and are
 * then linked to the employee table on EE_NBR. LocateEE moves the employee table's current row,
 * building a number-to-row index on its first call and reusing it afterwards. The additional-field
 * and rate getters read the detail tables. The wait indicator is held by reference and must
 * outlive the object.
 */
#include "payroll/VelEEData.h"

#include "common/TextUtils.h"
#include "payroll/VelQueries.h"

namespace {

const char kUnit[] = "VelEEData";

// Blank means null, an empty blob, or text that is empty after trimming; it decides which column
// supplies an additional field's value.
bool IsBlank(const TVariant& value) {
    if (value.IsNull()) return true;
    if (value.Kind() == TVariantKind::Blob) return value.AsBytes().empty();
    return Trim(value.AsText()).empty();
}

// A blob becomes the fixed text "(blob)" rather than its bytes, so it can be compared and logged
// as text; null becomes the empty string.
std::string TextOf(const TVariant& value) {
    if (value.IsNull()) return {};
    if (value.Kind() == TVariantKind::Blob) return "(blob)";
    return value.AsText();
}

}  // namespace

TVelEEData::TVelEEData(IVelAPIConnectionPtr connection, const TVelCompanyDef& company,
                       ICommonLoggerPtr logger, IWaitIndicator& wait)
    : connection_(std::move(connection)),
      company_(company),
      logger_(std::move(logger)),
      wait_(wait) {
    QZ_ASSERT(kUnit, connection_ != nullptr);
    QZ_ASSERT(kUnit, logger_ != nullptr);
    employees_ = Load("Getting list of employees from Velmora", "qEEExport.rwq");
    // Starting on the first row gives the detail tables a current employee to follow.
    employees_->First();
}

TVelEEData::~TVelEEData() {
    // Details go before their master.
    rates_.reset();
    additionalFields_.reset();
}

// Each query opens the company's client and runs with the company's CO_NBR as its parameter.
TDataSetPtr TVelEEData::Load(const std::string& title, const std::string& fileName) {
    return ExecCoQuery(*connection_, *logger_, wait_, company_, title, fileName);
}

TMemTable& TVelEEData::EEAdditionalFields() {
    if (!additionalFields_) {
        additionalFields_ = Load("Getting employee additional fields from Velmora",
                                 "qEEAdditionalFieldsExport.rwq");
        additionalFields_->SetMaster(employees_.get(), {"EE_NBR"});
    }
    return *additionalFields_;
}

TMemTable& TVelEEData::EERates() {
    if (!rates_) {
        rates_ = Load("Getting employee rates from Velmora", "qEERateExport.rwq");
        rates_->SetMaster(employees_.get(), {"EE_NBR"});
    }
    return *rates_;
}

bool TVelEEData::LocateEE(const std::string& number) {
    if (!indexed_) {
        // Of several rows with one number the first active one wins over terminated copies,
        // whatever their order.
        const int column = employees_->FieldIndex("CUSTOM_EMPLOYEE_NUMBER");
        // Without this column no row counts as active, so the first row of each number is kept.
        const bool hasStatus = employees_->HasField("CURRENT_TERMINATION_CODE");
        auto active = [&](int row) {
            return hasStatus && TextOf(employees_->Value(row, "CURRENT_TERMINATION_CODE")) == "A";
        };
        for (int row = 0; row < employees_->RowCount(); ++row) {
            auto [it, added] =
                rowOfNumber_.emplace(Trim(TextOf(employees_->Value(row, column))), row);
            // emplace keeps the row already stored, which is replaced only when it is not active
            // and this row is; rows 0 "T", 1 "A", 2 "A" with one number end on row 1.
            if (!added && !active(it->second) && active(row)) it->second = row;
        }
        indexed_ = true;
    }
    auto it = rowOfNumber_.find(Trim(number));
    if (it == rowOfNumber_.end()) {
        // Moving to RowCount() leaves the table past its last row rather than on the previously
        // located employee.
        employees_->MoveTo(employees_->RowCount());
        return false;
    }
    employees_->MoveTo(it->second);
    return true;
}

std::string TVelEEData::GetStr(const TMemTable& fields, int row, const std::string& column) {
    return TextOf(fields.Value(row, column));
}

bool TVelEEData::IsSet(const TMemTable& fields, int row, const std::string& column) {
    return !Trim(GetStr(fields, row, column)).empty();
}

TEeAdditionalField TVelEEData::GetEEAdditionalFieldVal(const std::string& rawName) {
    const std::string name = Trim(rawName);
    TEeAdditionalField result;
    TMemTable& fields = EEAdditionalFields();
    static const char* const kColumns[] = {"INFO_STRING", "INFO_VALUE", "INFO_AMOUNT", "INFO_DATE"};
    for (int row = 0; row < fields.RowCount(); ++row) {
        if (Trim(GetStr(fields, row, "NAME")) != name) continue;
        TVariant value;
        // The first non-blank column wins, in the listed order; when all four are blank, value
        // ends as INFO_DATE's, which may be null.
        for (const char* column : kColumns) {
            value = fields.Value(row, column);
            if (!IsBlank(value)) break;
        }
        int setCount = 0;
        // Counting uses trimmed text, so a column holding only spaces is not counted.
        for (const char* column : kColumns) setCount += IsSet(fields, row, column) ? 1 : 0;
        if (setCount > 1)
            logger_->LogWarningFmt(
                "There is more than one value specified for the additional field '%s' ('%s', '%s', "
                "'%s', '%s'), "
                "exporting '%s'",
                name, GetStr(fields, row, kColumns[0]), GetStr(fields, row, kColumns[1]),
                GetStr(fields, row, kColumns[2]), GetStr(fields, row, kColumns[3]), TextOf(value));
        // The first matching row sets the result and marks it found even when its value is null; a
        // null result is then replaced by a later row's value, so rows with null and then "7" give
        // "7".
        if (result.Value.IsNull()) {
            result.Value = value;
            result.Found = true;
        } else if (Trim(TextOf(result.Value)) != Trim(TextOf(value))) {
            throw EqzException(
                Format("There is more than one entry for the additional field '%s' ('%s' and '%s')",
                       name, TextOf(result.Value), TextOf(value)));
        }
    }
    // "Standard Hours" is read by the payroll itself and never counts as an exported field.
    if (SameText(name, "Standard Hours")) result.Found = false;
    return result;
}

TVariant TVelEEData::GetEEAdditionalField(const std::string& name) {
    return GetEEAdditionalFieldVal(name).Value;
}

std::array<double, 4> TVelEEData::GetEERatesArray() {
    std::array<double, 4> rates{};
    TMemTable& table = EERates();
    // Rows past the fourth are ignored and missing ones stay 0.0, so two rates give {r0, r1, 0,
    // 0}; a null amount also reads as 0.0.
    for (int row = 0; row < table.RowCount() && row < 4; ++row) {
        const TVariant& amount = table.Value(row, "Rate_Amount");
        rates[row] = amount.IsNull() ? 0.0 : amount.AsFloat();
    }
    return rates;
}

std::array<TRateItemTWP, 10> TVelEEData::GetEERatesArrayTWP() {
    std::array<TRateItemTWP, 10> items{};
    TMemTable& table = EERates();
    // The same for up to ten rows, adding the department text and the effective date; a null date
    // gives a default TDateTime.
    for (int row = 0; row < table.RowCount() && row < 10; ++row) {
        const TVariant& amount = table.Value(row, "Rate_Amount");
        const TVariant& date = table.Value(row, "Effective_Date");
        items[row].Rate = amount.IsNull() ? 0.0 : amount.AsFloat();
        items[row].Department = TextOf(table.Value(row, "Custom_Department_Number"));
        items[row].EffectiveDate = date.IsNull() ? TDateTime() : date.AsDateTime();
    }
    return items;
}
