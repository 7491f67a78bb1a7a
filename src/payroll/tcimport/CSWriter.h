#pragma once

#include <string>
#include <string_view>
#include <vector>

// The comma-separated writer with quoting on: each value is trimmed, inner double quotes are
// doubled, a carriage return and line feed pair becomes one blank, and the value is put in
// double quotes when it holds a character from 1 to 32, a double quote or a comma, or when it
// is empty. Rows end with a carriage return and line feed.
class TCSWriter {
  public:
    explicit TCSWriter(std::string& output) : output_(output) {}

    void AddValue(std::string_view value);
    // count empty values, as AddValue({}) count times would write them, in one append.
    void AddEmpty(int count);
    void EndRow();

  private:
    std::string& output_;
    bool rowStarted_ = false;
};

// One value as the writer puts it (without separators).
std::string CSQuote(std::string_view value);

// Texts joined into one comma-separated row without a line end.
std::string CSJoin(const std::vector<std::string>& values);

// The reverse of CSJoin: a row cut into its values, quoted values unquoted. An empty text
// gives no values.
std::vector<std::string> CSSplit(std::string_view row);
