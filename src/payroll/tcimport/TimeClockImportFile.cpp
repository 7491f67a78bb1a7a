#include "payroll/tcimport/TimeClockImportFile.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "common/Exceptions.h"
#include "common/HugePages.h"
#include "common/TextUtils.h"
#include "payroll/tcimport/CSWriter.h"

namespace {

// The text without blanks and control characters at either end, as Trim cuts it, without a copy.
std::string_view TrimmedText(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    return text;
}

// Zero-padded decimal digits of a non-negative number, written at out; returns the end.
char* PutDigits(char* out, int value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + digits;
}

// The text FloatToText gives (15 significant digits) for the numbers a time card usually holds,
// made without its general conversion: a number of at most 15 digits with at most 6 decimals,
// not below 0.0001, whose decimal reads back as the same double. Such a decimal is the nearest
// to the number on the 15-digit grid, so it is the text that rounding to 15 digits gives. False
// for any other number.
bool ShortDecimal(double value, char (&buffer)[32], size_t& length) {
    const double size = std::fabs(value);
    if (!(size < 1e15)) return false;
    if (size == 0) {
        buffer[0] = '0';
        length = 1;
        return true;
    }
    if (size < 1e-4) return false;
    static constexpr double kScales[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    for (int decimals = 0; decimals <= 6; ++decimals) {
        const double scaled = std::round(size * kScales[decimals]);
        if (scaled >= 1e15) return false;
        if (scaled / kScales[decimals] != size) continue;
        // scaled is an integer below 1e15: its digits, the point put back before the decimals.
        char digits[24];
        auto [end, error] =
            std::to_chars(digits, digits + sizeof digits, static_cast<long long>(scaled));
        if (error != std::errc()) return false;
        size_t count = static_cast<size_t>(end - digits);
        size_t n = 0;
        if (value < 0) buffer[n++] = '-';
        if (count <= static_cast<size_t>(decimals)) {
            buffer[n++] = '0';
            buffer[n++] = '.';
            for (size_t z = count; z < static_cast<size_t>(decimals); ++z) buffer[n++] = '0';
            for (size_t i = 0; i < count; ++i) buffer[n++] = digits[i];
        } else {
            const size_t whole = count - static_cast<size_t>(decimals);
            for (size_t i = 0; i < whole; ++i) buffer[n++] = digits[i];
            if (decimals > 0) buffer[n++] = '.';
            for (size_t i = whole; i < count; ++i) buffer[n++] = digits[i];
        }
        length = n;
        return true;
    }
    return false;
}

// The import reads plain decimals only: "." and digits, never an exponent, NaN or infinity.
std::string ImportNumber(double value, const char* what) {
    char shortText[32];
    size_t shortLength = 0;
    if (ShortDecimal(value, shortText, shortLength)) return std::string(shortText, shortLength);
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

// yyyymmddhhnnss, or nothing.
std::string_view StampOrEmpty(const std::optional<TDateTime>& value, char (&buffer)[16]) {
    if (!value) return {};
    TDateParts p = DecodeDateTime(*value);
    char* end = PutDigits(buffer, p.Year, 4);
    for (int part : {p.Month, p.Day, p.Hour, p.Minute, p.Second}) end = PutDigits(end, part, 2);
    return std::string_view(buffer, static_cast<size_t>(end - buffer));
}

void WriteRec(std::string& output, const TTimeClockRec& rec) {
    TCSWriter writer(output);
    std::string_view edCode = TrimmedText(rec.EDCode);
    std::string_view edHead = edCode.substr(0, edCode.empty() ? 0 : 1);
    std::string_view edTail = edCode.substr(edCode.empty() ? 0 : 1);

    writer.AddValue(rec.EECode);  // 1
    std::string_view first = TrimmedText(rec.FirstName), last = TrimmedText(rec.LastName);
    if (first.empty() || last.empty()) {
        writer.AddValue(first.empty() ? last : first);  // 2
    } else {
        std::string name;
        name.reserve(first.size() + 1 + last.size());
        name.append(first).append(1, ' ').append(last);
        writer.AddValue(name);
    }
    writer.AddValue(rec.Department);                                // 3
    writer.AddValue(rec.Job);                                       // 4
    writer.AddValue(rec.Shift);                                     // 5
    writer.AddValue(edHead);                                        // 6
    writer.AddValue(edTail);                                        // 7
    writer.AddValue(ImportNumber(rec.Rate.value_or(0.0), "rate"));  // 8
    writer.AddValue(NumberOrEmpty(rec.Hours, "hours"));             // 9
    if (rec.PunchDate) {                                            // 10-12
        TDateParts p = DecodeDateTime(*rec.PunchDate);
        char digits[6];
        PutDigits(digits, p.Year % 100, 2);
        PutDigits(digits + 2, p.Month % 100, 2);
        PutDigits(digits + 4, p.Day % 100, 2);
        for (int i = 0; i < 3; ++i) writer.AddValue(std::string_view(digits + 2 * i, 2));
    } else {
        writer.AddEmpty(3);
    }
    writer.AddEmpty(2);                                    // 13-14
    writer.AddValue(NumberOrEmpty(rec.Amount, "amount"));  // 15
    writer.AddEmpty(1);                                    // 16
    writer.AddValue(rec.Division);                         // 17
    writer.AddValue(rec.Branch);                           // 18
    writer.AddEmpty(6);                                    // 19-24
    writer.AddValue(rec.WorkComp);                         // 25
    writer.AddValue(rec.RateCode);                         // 26
    char in[16], out[16];
    writer.AddValue(StampOrEmpty(rec.PunchIn, in));    // 27
    writer.AddValue(StampOrEmpty(rec.PunchOut, out));  // 28
    writer.AddValue(rec.Team);                         // 29
    writer.AddValue(rec.Spare);                        // 30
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
        // Backed by huge pages: a large file set up 4 KB at a time cost more than writing it.
        text.reserve(recs.size() * 128);
        AdviseHugePages(text.data(), text.capacity());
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
