#include "payroll/tcimport/TimeClockImportFile.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "payroll/tcimport/CSWriter.h"

namespace {

// Zero-padded decimal digits of a non-negative number, appended.
void AppendDigits(std::string& out, int value, int digits) {
    char buffer[8];
    for (int i = digits - 1; i >= 0; --i) {
        buffer[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buffer, static_cast<size_t>(digits));
}

std::string TwoDigits(int value) {
    std::string text;
    AppendDigits(text, value % 100, 2);
    return text;
}

// The import reads plain decimals only: "." and digits, never an exponent, NaN or infinity.
std::string ImportNumber(double value, const char* what) {
    if (!std::isfinite(value))
        throw EqzException(Format("The %s is not a number (%s); the line cannot be imported", what,
                                  FloatToText(value)));
    std::string text = FloatToText(value);
    if (text.find_first_of("eE") == std::string::npos) return text;
    // Keep the 15 significant digits, written out in full.
    double rounded = std::strtod(text.c_str(), nullptr);
    char buffer[400];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed);
    if (error != std::errc()) throw EqzException(Format("The %s %s is out of range", what, text));
    return std::string(buffer, end);
}

std::string NumberOrEmpty(const std::optional<double>& value, const char* what) {
    return value ? ImportNumber(*value, what) : std::string();
}

std::string StampOrEmpty(const std::optional<TDateTime>& value) {
    if (!value) return {};
    TDateParts p = DecodeDateTime(*value);
    std::string text;
    AppendDigits(text, p.Year, 4);
    for (int part : {p.Month, p.Day, p.Hour, p.Minute, p.Second}) AppendDigits(text, part, 2);
    return text;
}

void WriteRec(std::string& output, const TTimeClockRec& rec) {
    TCSWriter writer(output);
    std::string edCode = Trim(rec.EDCode);
    std::string_view edHead = std::string_view(edCode).substr(0, edCode.empty() ? 0 : 1);
    std::string_view edTail = std::string_view(edCode).substr(edCode.empty() ? 0 : 1);

    writer.AddValue(rec.EECode);  // 1
    std::string first = Trim(rec.FirstName), last = Trim(rec.LastName);
    writer.AddValue(first.empty() ? last : last.empty() ? first : first + " " + last);  // 2
    writer.AddValue(rec.Department);                                                    // 3
    writer.AddValue(rec.Job);                                                           // 4
    writer.AddValue(rec.Shift);                                                         // 5
    writer.AddValue(edHead);                                                            // 6
    writer.AddValue(edTail);                                                            // 7
    writer.AddValue(ImportNumber(rec.Rate.value_or(0.0), "rate"));                      // 8
    writer.AddValue(NumberOrEmpty(rec.Hours, "hours"));                                 // 9
    if (rec.PunchDate) {                                                                // 10-12
        TDateParts p = DecodeDateTime(*rec.PunchDate);
        writer.AddValue(TwoDigits(p.Year));
        writer.AddValue(TwoDigits(p.Month));
        writer.AddValue(TwoDigits(p.Day));
    } else {
        for (int i = 0; i < 3; ++i) writer.AddValue({});
    }
    writer.AddValue({});                                 // 13
    writer.AddValue({});                                 // 14
    writer.AddValue(NumberOrEmpty(rec.Amount, "amount"));  // 15
    writer.AddValue({});                                 // 16
    writer.AddValue(rec.Division);                       // 17
    writer.AddValue(rec.Branch);                         // 18
    for (int i = 19; i <= 24; ++i) writer.AddValue({});  // 19-24
    writer.AddValue(rec.WorkComp);                       // 25
    writer.AddValue(rec.RateCode);                       // 26
    writer.AddValue(StampOrEmpty(rec.PunchIn));          // 27
    writer.AddValue(StampOrEmpty(rec.PunchOut));         // 28
    writer.AddValue(rec.Team);                           // 29
    writer.AddValue(rec.Spare);                          // 30
    writer.EndRow();
}

void AppendRec(std::string& output, const TTimeClockRec& rec, ICommonLogger& logger) {
    TLogBlockScope block(logger, "Generating Velmora TC Import file record");
    try {
        logger.LogContextItem("Employee Code", rec.EECode);
        WriteRec(output, rec);
    } catch (...) {
        logger.PassthroughException();
    }
}

}  // namespace

std::string TimeClockRecToText(const TTimeClockRec& rec, ICommonLogger& logger) {
    std::string text;
    AppendRec(text, rec, logger);
    return text;
}

std::string TimeClockRecsToText(const TTimeClockRecs& recs, ICommonLogger& logger) {
    TLogBlockScope block(logger, "Generating Velmora TC Import file");
    std::string text;
    try {
        text.reserve(recs.size() * 96);
        for (const auto& rec : recs) AppendRec(text, rec, logger);
    } catch (...) {
        logger.PassthroughException();
    }
    return text;
}

size_t CountImportFileLines(const std::string& text) {
    // Values never hold a carriage return and line feed pair (the writer makes it a blank), so
    // the pairs count the lines exactly.
    if (text.empty()) return 0;
    size_t lines = 0;
    for (size_t pos = text.find("\r\n"); pos != std::string::npos; pos = text.find("\r\n", pos + 2))
        ++lines;
    if (!FinishesWith(text, "\r\n")) ++lines;
    return lines;
}
