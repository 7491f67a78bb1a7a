#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace import_testing {

// Just enough JSON to read what the simulators' control calls answer.
struct TJson {
    enum TKind { Null, Bool, Number, String, Array, Object } Kind = Null;
    bool BoolValue = false;
    double NumberValue = 0;
    std::string StringValue;
    std::vector<TJson> Items;
    std::map<std::string, TJson> Members;

    const TJson& operator[](size_t index) const { return Items.at(index); }
    const TJson& operator[](const std::string& name) const { return Members.at(name); }
    bool Has(const std::string& name) const { return Members.count(name) != 0; }
};

// Throws std::runtime_error on malformed text.
TJson ParseJson(std::string_view text);

}  // namespace import_testing
