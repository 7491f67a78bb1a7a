#pragma once

#include <string>
#include <unordered_set>
#include <vector>

// A list of distinct texts in the order they were added: adding a text that is already
// present does nothing; membership is exact and case-sensitive (and found through a hash).
class TStringSet {
public:
    TStringSet() = default;
    TStringSet(std::initializer_list<std::string> items) {
        for (const auto& item : items) Add(item);
    }

    // True when the text was added, false when it was present already.
    bool Add(const std::string& text) {
        if (!index_.insert(text).second) return false;
        items_.push_back(text);
        return true;
    }
    bool Contains(const std::string& text) const { return index_.count(text) != 0; }
    const std::vector<std::string>& Items() const { return items_; }
    size_t Count() const { return items_.size(); }
    bool IsEmpty() const { return items_.empty(); }
    void Clear() {
        items_.clear();
        index_.clear();
    }
    bool operator==(const TStringSet& other) const { return items_ == other.items_; }

private:
    std::vector<std::string> items_;
    std::unordered_set<std::string> index_;
};
