#pragma once

#include <fmt/format.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>

// A text that cannot change, shared by its copies: a copy costs a count, not the text, and
// takes 8 bytes where a string takes 32. For records made by the hundred thousand that repeat
// a few texts (an employee's code and names on every line of a time card, the same labor
// values and E/D codes on most lines). Reads like a const std::string; the empty text holds
// nothing. Copies of one text may be made and dropped on several threads at once.
class TSharedText {
  public:
    TSharedText() noexcept = default;
    TSharedText(std::string_view text);
    TSharedText(const std::string& text) : TSharedText(std::string_view(text)) {}
    TSharedText(const char* text) : TSharedText(std::string_view(text)) {}
    TSharedText(const TSharedText& other) noexcept : node_(other.node_) { Retain(); }
    TSharedText(TSharedText&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
    TSharedText& operator=(const TSharedText& other) noexcept {
        TSharedText copy(other);
        std::swap(node_, copy.node_);
        return *this;
    }
    TSharedText& operator=(TSharedText&& other) noexcept {
        if (this != &other) {
            Release();
            node_ = other.node_;
            other.node_ = nullptr;
        }
        return *this;
    }
    ~TSharedText() { Release(); }

    const std::string& str() const noexcept { return node_ ? node_->Text : Empty(); }
    operator const std::string&() const noexcept { return str(); }
    operator std::string_view() const noexcept { return str(); }
    std::string_view view() const noexcept { return str(); }
    const char* c_str() const noexcept { return str().c_str(); }
    size_t size() const noexcept { return node_ ? node_->Text.size() : 0; }
    bool empty() const noexcept { return node_ == nullptr; }
    void clear() noexcept { TSharedText().swap(*this); }
    void swap(TSharedText& other) noexcept { std::swap(node_, other.node_); }

    // std::hash of the text, taken once when the text was made.
    size_t Hash() const noexcept { return node_ ? node_->Hash : EmptyHash(); }
    // Whether both are copies of one text: equal then, but equal texts made apart are not.
    bool SameTextAs(const TSharedText& other) const noexcept { return node_ == other.node_; }

    friend bool operator==(const TSharedText& a, const TSharedText& b) noexcept {
        return a.node_ == b.node_ || (a.Hash() == b.Hash() && a.view() == b.view());
    }
    friend bool operator==(const TSharedText& a, std::string_view b) noexcept {
        return a.view() == b;
    }
    friend bool operator==(const TSharedText& a, const std::string& b) noexcept {
        return a.view() == b;
    }
    friend bool operator==(const TSharedText& a, const char* b) noexcept { return a.view() == b; }

  private:
    struct TNode {
        std::atomic<size_t> Copies{1};
        size_t Hash = 0;
        std::string Text;
    };

    static const std::string& Empty() noexcept;
    static size_t EmptyHash() noexcept;
    void Retain() noexcept {
        if (node_) node_->Copies.fetch_add(1, std::memory_order_relaxed);
    }
    void Release() noexcept {
        if (node_ && node_->Copies.fetch_sub(1, std::memory_order_acq_rel) == 1) delete node_;
    }

    TNode* node_ = nullptr;
};

inline std::string operator+(const TSharedText& a, std::string_view b) {
    std::string text = a.str();
    return text.append(b);
}
inline std::string operator+(std::string_view a, const TSharedText& b) {
    std::string text(a);
    return text.append(b.view());
}
inline std::string operator+(const TSharedText& a, const TSharedText& b) {
    return a + b.view();
}
inline std::string operator+(const TSharedText& a, const char* b) {
    return a + std::string_view(b);
}
inline std::string operator+(const char* a, const TSharedText& b) {
    return std::string_view(a) + b;
}
inline std::string operator+(const TSharedText& a, const std::string& b) {
    return a + std::string_view(b);
}
inline std::string operator+(const std::string& a, const TSharedText& b) {
    return std::string_view(a) + b;
}

std::ostream& operator<<(std::ostream& out, const TSharedText& text);

template <>
struct std::hash<TSharedText> {
    size_t operator()(const TSharedText& text) const noexcept { return text.Hash(); }
};

template <>
struct fmt::formatter<TSharedText> : fmt::formatter<std::string_view> {
    template <typename TContext>
    auto format(const TSharedText& text, TContext& context) const {
        return fmt::formatter<std::string_view>::format(text.view(), context);
    }
};

// Hands out one shared text per distinct text, so that values read again and again from a
// document take memory once. Its texts live on in their copies after the pool is gone.
class TSharedTextPool {
  public:
    const TSharedText& Get(std::string_view text) {
        if (text.empty()) return empty_;
        auto found = texts_.find(text);
        if (found != texts_.end()) return found->second;
        TSharedText shared(text);
        std::string_view key = shared.view();  // lives in the shared text, not in `text`
        return texts_.emplace(key, std::move(shared)).first->second;
    }

  private:
    // Initialized in so many words: without it clang deletes the pool's default constructor.
    const TSharedText empty_{};
    std::unordered_map<std::string_view, TSharedText> texts_;
};
