/*
 * Builds a shared text's node only for non-empty input, hashing it once, and supplies the empty
 * text and hash that a null node stands for.
 */
#include "common/SharedText.h"

TSharedText::TSharedText(std::string_view text) {
    if (text.empty()) return;
    node_ = new TNode;
    node_->Text.assign(text);
    node_->Hash = std::hash<std::string_view>()(text);
}

const std::string& TSharedText::Empty() noexcept {
    static const std::string empty;
    return empty;
}

size_t TSharedText::EmptyHash() noexcept {
    static const size_t hash = std::hash<std::string_view>()(std::string_view());
    return hash;
}

std::ostream& operator<<(std::ostream& out, const TSharedText& text) {
    return out << text.view();
}
