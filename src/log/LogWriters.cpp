/*
 * Turns logger notifications into text: the developer log, the plain-text and HTML user logs, and
 * a count of errors and warnings. Each writer is a sink that reads the newest item or message of
 * the top block from the lent state and hands one finished entry to its output per call. The HTML
 * writer reads its templates once at construction, writes the header there and the footer in its
 * destructor, and fills each entry through FillTemplate. Clocks and time texts are passed in as
 * functions so tests can replace them.
 */
#include "log/LogWriters.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/DateTime.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "log/LogText.h"

namespace {

double SteadySeconds() {
    using namespace std::chrono;
    // Only differences between two readings are used, so the steady clock's epoch does not matter.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string DepthIndent(const TLogState& state) {
    // The root block is not indented. A stack of root and A gives 4 blanks, and an empty stack
    // gives none.
    size_t depth = state.Blocks().empty() ? 0 : state.Blocks().size() - 1;
    return std::string(depth * 4, ' ');
}

std::string ReadTemplate(const std::filesystem::path& folder, const char* name) {
    std::filesystem::path path = folder / name;
    std::ifstream in(path, std::ios::binary);
    // A missing template makes construction of the HTML writer raise.
    if (!in) throw EqzException("Cannot open HTML log template <" + path.string() + ">");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces every placeholder of the template in one pass: text put in is never searched again,
// so a logged text that happens to contain "%CONTEXT%" stays as it is.
std::string FillTemplate(const std::string& text,
                         const std::vector<std::pair<std::string, std::string>>& values) {
    std::string result;
    size_t at = 0;
    while (at < text.size()) {
        size_t best = std::string::npos;
        const std::pair<std::string, std::string>* found = nullptr;
        for (const auto& value : values) {
            size_t position = text.find(value.first, at);
            // A not-found npos never beats best. At equal positions the earlier pair in the list
            // wins, since only a strictly smaller position replaces best.
            if (position < best) best = position, found = &value;
        }
        // No placeholder is left, so the rest of the template is copied as it is after the loop.
        if (found == nullptr) break;
        result.append(text, at, best - at);
        result += found->second;
        at = best + found->first.size();
    }
    if (at < text.size()) result.append(text, at, std::string::npos);
    return result;
}

}  // namespace

// previous_ is read from the clock here, so the first entry's header counts the seconds since the
// writer was created.
TPlainTextDevLogWriter::TPlainTextDevLogWriter(ILogOutputPtr output, TClock secondsNow,
                                               std::string startTime)
    : TPlainTextLogWriterBase(std::move(output)),
      clock_(secondsNow ? std::move(secondsNow) : TClock(SteadySeconds)),
      previous_(clock_()),
      startTime_(std::move(startTime)) {}

void TPlainTextDevLogWriter::BlockEntered(const TLogState& state) {
    Write(state, "enter " + state.Last().Name);
}

void TPlainTextDevLogWriter::BlockLeaving(const TLogState& state) {
    Write(state, "leave " + state.Last().Name);
}

void TPlainTextDevLogWriter::ContextItemLogged(const TLogState& state) {
    Write(state, state.Last().Context.back().RenderAsString());
}

void TPlainTextDevLogWriter::MessageLogged(const TLogState& state) {
    Write(state, state.Last().Messages.back().RenderAsString());
}

void TPlainTextDevLogWriter::Write(const TLogState& state, const std::string& text) {
    double now = clock_();
    // Width 9 with three decimals: 1.5 seconds gives "    1.500 sec | ".
    std::string header = Format("%9.3f sec | ", now - previous_);
    std::string indent = DepthIndent(state);
    // The header's width in blanks plus the depth indent, so continuation lines line up under the
    // entry text.
    std::string lead = std::string(header.size(), ' ') + indent;
    std::string body;
    for (const auto& line : SplitToLines(text)) body += lead + line + "\r\n";
    if (!startTime_.empty()) {
        output_->Put("Started " + startTime_ + " (local time)\r\n");
        startTime_.clear();
    }
    output_->Put(header + indent + body);
    // Updated after the Put, so the next header measures from this entry's clock reading.
    previous_ = now;
}

std::string UserLogEntry(const TLogState& state) {
    const TLogMessage& message = state.Last().Messages.back();
    std::string entry = KindAsStr(message.Kind) + ": " + message.Text + "\r\n";
    // Details get a line only when present. The context lists only blocks with items, under each
    // block's name, and "Context:" is left out when no block has any.
    if (!message.Details.empty()) entry += message.Details + "\r\n";
    std::string context;
    for (const auto& block : state.Blocks()) {
        if (block.Context.empty()) continue;
        context += block.Name + "\r\n";
        for (const auto& item : block.Context)
            context += item.Name + ": " + FormatCtxVal(item.Value) + "\r\n";
    }
    if (!context.empty()) entry += "Context:\r\n" + context;
    return entry;
}

std::string EntryTimeText(TDateTime time) {
    TDateParts p = DecodeDateTime(time);
    // Zero-padded, so every text with a four-digit year has the same 19 characters.
    return Format("%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                  p.Second);
}

std::string LocalEntryTimeText() {
    return EntryTimeText(Now());
}

TPlainTextUserLogWriter::TPlainTextUserLogWriter(ILogOutputPtr output, TEntryTimeText timeText)
    : TPlainTextLogWriterBase(std::move(output)),
      timeText_(timeText ? std::move(timeText) : LocalEntryTimeText) {}

void TPlainTextUserLogWriter::MessageLogged(const TLogState& state) {
    // Debug messages never reach the user log.
    if (state.Last().Messages.back().Kind == lmDebug) return;
    output_->Put(timeText_() + " " + UserLogEntry(state));
}

std::string PlainTextUserLogSummary(const TUserLogSummary& summary) {
    std::string text = Format("Result: %s\r\nErrors: %d, warnings: %d\r\n", summary.Result,
                              summary.Errors, summary.Warnings);
    if (!summary.FirstError.empty()) text += "First error: " + summary.FirstError + "\r\n";
    // The final CR LF makes the empty line that separates the summary from the log.
    return text + "\r\n";
}

std::string HtmlUserLogSummary(const TUserLogSummary& summary) {
    std::string text = Format(
        "<tr class=\"summary\"><td colspan=\"3\"><div class=\"message\">Result: %s</div>"
        "<div>Errors: %d, warnings: %d</div>",
        StrHtmlEncode(summary.Result), summary.Errors, summary.Warnings);
    if (!summary.FirstError.empty())
        text += "<div>First error: " + PrepareHtml(summary.FirstError) + "</div>";
    return text + "</td></tr>\r\n";
}

THtmlUserLogWriter::THtmlUserLogWriter(ILogOutputPtr output, const std::string& logName,
                                       const std::string& templatesFolder, TEntryTimeText timeText)
    : TPlainTextLogWriterBase(std::move(output)),
      timeText_(timeText ? std::move(timeText) : LocalEntryTimeText) {
    std::filesystem::path folder(templatesFolder);
    // All templates are read before the header is put, so a missing one raises before anything
    // reaches the output.
    entry_ = ReadTemplate(folder, "entry.html");
    details_ = ReadTemplate(folder, "details.html");
    context_ = ReadTemplate(folder, "context.html");
    contextBlock_ = ReadTemplate(folder, "context_block.html");
    contextItem_ = ReadTemplate(folder, "context_item.html");
    footer_ = ReadTemplate(folder, "footer.html");
    std::string header = ReadTemplate(folder, "header.html");
    // The name may come from an operator's input: it is encoded like every other text.
    output_->Put(ReplaceAll(header, "%LOGNAME%", StrHtmlEncode(logName)));
}

THtmlUserLogWriter::~THtmlUserLogWriter() {
    // Put may raise, and an exception leaving a destructor terminates the program, so it is
    // swallowed and the footer is lost.
    try {
        output_->Put(footer_);
    } catch (...) {
    }
}

void THtmlUserLogWriter::MessageLogged(const TLogState& state) {
    const TLogMessage& message = state.Last().Messages.back();
    if (message.Kind == lmDebug) return;
    std::string blocks;
    for (const auto& block : state.Blocks()) {
        if (block.Context.empty()) continue;
        std::string items;
        // A value of several lines starts with CR LF from FormatCtxVal, which PrepareHtml turns
        // into a leading "<br/>".
        for (const auto& item : block.Context)
            items += FillTemplate(contextItem_,
                                  {{"%CONTEXT_TAG%", PrepareHtml(item.Name)},
                                   {"%CONTEXT_VALUE%", PrepareHtml(FormatCtxVal(item.Value))}});
        blocks += FillTemplate(contextBlock_, {{"%CONTEXT_BLOCK%", PrepareHtml(block.Name)},
                                               {"%CONTEXT_ITEMS%", items}});
    }
    // With no details or no context items the entry template gets an empty string for that
    // placeholder.
    std::string details =
        message.Details.empty()
            ? std::string()
            : FillTemplate(details_, {{"%DETAILS%", PrepareHtml(message.Details)}});
    std::string context =
        blocks.empty() ? std::string() : FillTemplate(context_, {{"%CONTEXT%", blocks}});
    // %KIND% gets the image name, such as "warning" for a warning. The time text goes in
    // unencoded.
    std::string entry = FillTemplate(entry_, {{"%KIND%", KindToImageName(message.Kind)},
                                              {"%TIME%", timeText_()},
                                              {"%MESSAGE%", PrepareHtml(message.Text)},
                                              {"%DETAILS%", details},
                                              {"%CONTEXT%", context}});
    output_->Put(entry);
}

void TStatWriter::MessageLogged(const TLogState& state) {
    switch (state.Last().Messages.back().Kind) {
        case lmException:
        case lmError:
            // The pre-increment makes errors_ equal 1 exactly once, so only the first error's text
            // is kept.
            if (++errors_ == 1) firstError_ = state.Last().Messages.back().Text;
            break;
        case lmWarning:
            ++warnings_;
            break;
        default:
            break;
    }
}
