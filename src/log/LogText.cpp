/*
 * Text shaping shared by the writers and the log view: per-line prefixes and indentation, the
 * layout of context values that span lines, and the HTML encoding and line breaks of the HTML user
 * log.
 */
#include "log/LogText.h"

#include "common/TextUtils.h"

std::string PrefixEachLine(const std::string& text, const std::string& prefix) {
    if (text.empty()) return text;
    // Only LF gets the prefix, so CR LF keeps its CR: "a\r\nb" with "> " gives "> a\r\n> b".
    return prefix + ReplaceAll(text, "\n", "\n" + prefix);
}

std::string Indent(const std::string& text, int level) {
    return PrefixEachLine(text, std::string(static_cast<size_t>(level) * 4, ' '));
}

// Texts made on this platform often break lines with LF alone; they count as several lines too.
std::string FormatCtxVal(const std::string& value) {
    if (value.find_first_of("\r\n") == std::string::npos) return value;
    return "\r\n" + Indent(value, 1);
}

std::string StrHtmlEncode(const std::string& text) {
    // The ampersand goes first; encoded later, the "&" of every new entity would be encoded again.
    std::string result = ReplaceAll(text, "&", "&amp;");
    result = ReplaceAll(result, "<", "&lt;");
    result = ReplaceAll(result, ">", "&gt;");
    result = ReplaceAll(result, "\"", "&quot;");
    return ReplaceAll(result, "'", "&apos;");
}

std::string PrepareHtml(const std::string& text) {
    // CR LF is replaced before lone CR and LF, so one break becomes one "<br/>", not two.
    std::string result = ReplaceAll(StrHtmlEncode(text), "\r\n", "<br/>");
    result = ReplaceAll(result, "\r", "<br/>");
    return ReplaceAll(result, "\n", "<br/>");
}

std::string KindToImageName(TLogMessageKind kind) {
    switch (kind) {
        case lmException:
        case lmError:
            return "error";
        case lmWarning:
            return "warning";
        default:
            return "info";
    }
}
