#include "payroll/tcimport/CSWriter.h"

#include <algorithm>

#include "common/TextUtils.h"

namespace {

// Appends the value as the writer puts it, after a comma when one is given. The usual value
// (short, nothing to double or replace) goes out in one append: texts of the library are not
// inlined, and a row has thirty values.
void AppendQuoted(std::string& output, std::string_view raw, bool comma) {
    std::string_view value = raw;
    // Trim blanks and control characters at both ends, without copying.
    while (!value.empty() && static_cast<unsigned char>(value.front()) <= 0x20)
        value.remove_prefix(1);
    while (!value.empty() && static_cast<unsigned char>(value.back()) <= 0x20)
        value.remove_suffix(1);

    bool quote = value.empty(), plain = true;
    for (char c : value) {
        auto code = static_cast<unsigned char>(c);
        if (c == '"' || c == '\r' || c == '\n') {
            plain = false;  // a double quote or a line break: quoted either way
            break;
        }
        if ((code >= 1 && code <= 32) || c == ',') quote = true;
    }
    if (plain) {
        char buffer[96];
        if (value.size() + 3 <= sizeof buffer) {
            size_t n = 0;
            if (comma) buffer[n++] = ',';
            if (quote) buffer[n++] = '"';
            value.copy(buffer + n, value.size());
            n += value.size();
            if (quote) buffer[n++] = '"';
            output.append(buffer, n);
            return;
        }
        if (comma) output += ',';
        if (quote) output += '"';
        output += value;
        if (quote) output += '"';
        return;
    }
    std::string text;
    text.reserve(value.size() + 8);
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '"') {
            text += "\"\"";
        } else if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
            text += ' ';
            ++i;
        } else if (c == '\r' || c == '\n') {
            text += ' ';  // the import reads lines ended by CR LF: a lone one would split a line
        } else {
            text += c;
        }
    }
    if (comma) output += ',';
    output += '"';
    output += text;
    output += '"';
}

}  // namespace

void TCSWriter::AddValue(std::string_view value) {
    AppendQuoted(output_, value, rowStarted_);
    rowStarted_ = true;
}

void TCSWriter::AddEmpty(int count) {
    static constexpr char kEmpties[] = ",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"";  // eight
    for (; count > 0; count -= 8) {
        const size_t values = static_cast<size_t>(std::min(count, 8));
        if (rowStarted_)
            output_.append(kEmpties, 3 * values);
        else
            output_.append(kEmpties + 1, 3 * values - 1);
        rowStarted_ = true;
    }
}

void TCSWriter::EndRow() {
    output_ += "\r\n";
    rowStarted_ = false;
}

std::string CSQuote(std::string_view value) {
    std::string output;
    AppendQuoted(output, value, false);
    return output;
}

std::string CSJoin(const std::vector<std::string>& values) {
    std::string output;
    TCSWriter writer(output);
    for (const auto& value : values) writer.AddValue(value);
    return output;
}

std::vector<std::string> CSSplit(std::string_view row) {
    std::vector<std::string> values;
    if (row.empty()) return values;
    size_t i = 0;
    for (;;) {
        std::string value;
        while (i < row.size() && row[i] == ' ') ++i;
        if (i < row.size() && row[i] == '"') {
            ++i;
            while (i < row.size()) {
                if (row[i] == '"') {
                    if (i + 1 < row.size() && row[i + 1] == '"') {
                        value += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += row[i++];
            }
            // Anything between the closing quote and the next comma belongs to the value.
            while (i < row.size() && row[i] != ',') value += row[i++];
        } else {
            while (i < row.size() && row[i] != ',') value += row[i++];
            value = Trim(value);
        }
        values.push_back(std::move(value));
        if (i >= row.size()) break;
        ++i;  // the comma
        if (i == row.size()) {
            values.emplace_back();  // a comma at the very end leaves one empty value
            break;
        }
    }
    return values;
}
