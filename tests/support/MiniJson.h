#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

// Just enough JSON to read what the simulators report back to a test.
class TJson {
  public:
    enum class TKind { Null, Bool, Number, String, Array, Object };

    static TJson Parse(const std::string& text);  // throws std::runtime_error when malformed

    TKind Kind() const { return kind_; }
    bool IsNull() const { return kind_ == TKind::Null; }
    // Member or item; a missing one reads as null.
    const TJson& operator[](const std::string& name) const;
    const TJson& operator[](size_t index) const;
    size_t Size() const;  // items of an array, members of an object
    bool Has(const std::string& name) const { return object_.count(name) > 0; }

    // Scalars as text: strings as they are, numbers as written, true/false, null as "".
    std::string Text() const;
    double Number() const { return number_; }
    bool Bool() const { return bool_; }

  private:
    class TParser;
    TKind kind_ = TKind::Null;
    bool bool_ = false;
    double number_ = 0;
    std::string text_;  // string value, or the number as written
    std::vector<TJson> items_;
    std::map<std::string, TJson> object_;
};
