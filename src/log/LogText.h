#pragma once

#include <string>

#include "log/Logger.h"

// Text helpers shared by the writers and the log view.

// Empty stays empty; otherwise prefix + text with every LF replaced by LF + prefix.
std::string PrefixEachLine(const std::string& text, const std::string& prefix);
// PrefixEachLine with level x 4 blanks.
std::string Indent(const std::string& text, int level);
// A value of several lines starts on a line of its own, indented by one level.
std::string FormatCtxVal(const std::string& value);
// "&", "<", ">", the double quote and the apostrophe as HTML entities.
std::string StrHtmlEncode(const std::string& text);
// StrHtmlEncode, then every line break as "<br/>".
std::string PrepareHtml(const std::string& text);
// "error", "warning" or "info": the image of a message kind.
std::string KindToImageName(TLogMessageKind kind);
