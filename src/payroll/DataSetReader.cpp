/*
 * Parses an XML-RPC methodResponse with expat and, when its one param is a struct whose first
 * member DATASET holds "meta" then "val", feeds each member of "val" to a TDataSetBuilder as soon
 * as it closes instead of keeping it. TReader keeps a stack of frames, one per open element: Start
 * checks that each element may sit in its parent and pushes a frame, End pops it and hands its
 * value up, and MemberDone routes finished members by the role of their struct. Any departure from
 * that grammar throws EUnusual, which Guard turns into a stopped parser, so Read gives nullopt and
 * the caller falls back.
 */
#include "payroll/DataSetReader.h"

#include <expat.h>

#include <memory>
#include <string>
#include <vector>

#include "common/Exceptions.h"
#include "payroll/DataSetBuilder.h"
#include "payroll/XmlRpc.h"

namespace {

// The reader gives up (and the caller reads the answer the ordinary way) on anything but the
// plain shape of a DATASET answer.
struct EUnusual {};

// Value is a <value> element; Scalar is any element inside one other than struct or array, such as
// <int> or <string>.
enum class TFrameKind {
    Document,
    Response,
    Params,
    Param,
    Value,
    Scalar,
    Struct,
    Member,
    Name,
    Array,
    Data
};

struct TFrame {
    explicit TFrame(TFrameKind kind) : Kind(kind) {}
    TFrameKind Kind;
    TXmlRpcValue Value;  // Value: the result; Struct / Array: the container; Member: its value
    std::string Text;    // Value (untyped), Scalar, Name
    std::string Type;    // Scalar: the element name
    std::string Name;    // Member
    // HasValue: a Value or Member got its value, or an Array got its data element.
    bool HasValue = false;
    bool HasName = false;
    // Struct: where it sits in the DATASET shape.
    enum { Other, Top, DataSet, Rows } Role = Other;
    // How many members of this struct have closed, which tells meta (0) from val (1).
    int Members = 0;
};

class TReader {
  public:
    TReader() : parser_(XML_ParserCreate(nullptr)) {
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &TReader::OnStart, &TReader::OnEnd);
        XML_SetCharacterDataHandler(parser_, &TReader::OnText);
        XML_SetStartDoctypeDeclHandler(parser_, &TReader::OnDoctype);
        // The bottom frame stands for the document and is never popped, so End always finds a
        // parent.
        frames_.emplace_back(TFrameKind::Document);
    }
    ~TReader() { XML_ParserFree(parser_); }
    TReader(const TReader&) = delete;
    TReader& operator=(const TReader&) = delete;

    std::optional<std::unique_ptr<TMemTable>> Read(std::string_view document) {
        // Fed in pieces: expat's length is an int.
        const size_t piece = 1 << 30;
        // Runs at least once, so an empty document still gets its final XML_Parse call; a document
        // of exactly 2^30 bytes goes in one piece, a larger one in pieces of 2^30 with the
        // remainder last.
        for (size_t at = 0; at < document.size() || at == 0; at += piece) {
            size_t size = std::min(piece, document.size() - at);
            bool last = at + size >= document.size();
            if (XML_Parse(parser_, document.data() + at, static_cast<int>(size), last) !=
                    XML_STATUS_OK ||
                failed_)
                return std::nullopt;
            if (last) break;
        }
        // No param value was completed, for example a methodResponse whose params is empty.
        if (!done_) return std::nullopt;
        // A well-formed answer not in the DATASET shape, such as a plain string param, reads as no
        // table.
        if (!isDataSet_) return std::unique_ptr<TMemTable>();
        if (!builderMade_) {  // "val" held no rows, or was no struct: the columns alone
            try {
                builder_ = TDataSetBuilder::FromMeta(metaValue_);
            } catch (const EqzException&) {
                return std::nullopt;
            }
        }
        // FromMeta gives null when the meta describes no table.
        if (!builder_) return std::unique_ptr<TMemTable>();
        return builder_->Finish();
    }

  private:
    static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char**) {
        static_cast<TReader*>(self)->Guard([&](TReader& r) { r.Start(name); });
    }
    static void XMLCALL OnEnd(void* self, const XML_Char*) {
        static_cast<TReader*>(self)->Guard([](TReader& r) { r.End(); });
    }
    static void XMLCALL OnText(void* self, const XML_Char* text, int size) {
        auto* r = static_cast<TReader*>(self);
        // Character data may arrive in several pieces, hence the append; text in any other frame,
        // such as whitespace between structural elements, is dropped.
        TFrame& top = r->frames_.back();
        if (top.Kind == TFrameKind::Value || top.Kind == TFrameKind::Scalar ||
            top.Kind == TFrameKind::Name)
            top.Text.append(text, static_cast<size_t>(size));
    }
    static void XMLCALL OnDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*,
                                  int) {
        // A document with a DOCTYPE declaration is left to the ordinary reader.
        static_cast<TReader*>(self)->Stop();
    }

    template <typename F>
    void Guard(F step) {
        // After a stop, any callback expat still makes does nothing.
        if (failed_) return;
        try {
            step(*this);
        } catch (...) {  // EUnusual, a bad scalar, a row that does not fit: read it again
            Stop();
        }
    }
    void Stop() {
        failed_ = true;
        // XML_FALSE makes the stop final, so XML_Parse returns an error and Read gives nullopt.
        XML_StopParser(parser_, XML_FALSE);
    }

    void Start(const std::string& name) {
        TFrame& parent = frames_.back();
        switch (parent.Kind) {
            case TFrameKind::Document:
                Expect(name == "methodResponse");
                return Push(TFrameKind::Response);
            case TFrameKind::Response:
                // Once the one answer value has closed, any further params, param or value is
                // unusual.
                Expect(name == "params" && !done_);
                return Push(TFrameKind::Params);
            case TFrameKind::Params:
                Expect(name == "param" && !done_);
                return Push(TFrameKind::Param);
            case TFrameKind::Param:
                Expect(name == "value" && !done_);
                return Push(TFrameKind::Value);
            case TFrameKind::Value:
                // A value holds at most one typed child; text before it, such as indentation, is
                // discarded by the clear.
                Expect(!parent.HasValue);
                parent.Text.clear();
                if (name == "struct") {
                    // The role is worked out before the push, while the value frame is still on
                    // top.
                    auto role = Role();
                    Push(TFrameKind::Struct);
                    frames_.back().Value = TXmlRpcValue::Struct();
                    frames_.back().Role = role;
                    return;
                }
                if (name == "array") {
                    Push(TFrameKind::Array);
                    frames_.back().Value = TXmlRpcValue::Array();
                    return;
                }
                Push(TFrameKind::Scalar);
                frames_.back().Type = name;
                return;
            case TFrameKind::Struct:
                Expect(name == "member");
                return Push(TFrameKind::Member);
            case TFrameKind::Member:
                if (name == "name") {
                    Expect(!parent.HasName && !parent.HasValue);
                    return Push(TFrameKind::Name);
                }
                Expect(name == "value" && parent.HasName && !parent.HasValue);
                return Push(TFrameKind::Value);
            case TFrameKind::Array:
                // An array takes exactly one data element; End of the array checks that it had
                // one.
                Expect(name == "data" && !parent.HasValue);
                return Push(TFrameKind::Data);
            case TFrameKind::Data:
                Expect(name == "value");
                return Push(TFrameKind::Value);
            default:
                throw EUnusual();  // an element inside a scalar or a name
        }
    }

    void End() {
        TFrame frame = std::move(frames_.back());
        frames_.pop_back();
        if (frame.Kind == TFrameKind::Value) --valueDepth_;
        TFrame& parent = frames_.back();
        switch (frame.Kind) {
            case TFrameKind::Scalar:
                // Only inside the rows is an unreadable date kept, as a marked value holding its
                // text; elsewhere a bad scalar throws and the whole answer goes to the ordinary
                // reader.
                if (frame.Type == "dateTime.iso8601" && InRow()) {
                    // One bad date of one row is named by the table, not fatal to it.
                    try {
                        parent.Value = XmlRpcScalarValue(frame.Type, frame.Text);
                    } catch (const EqzException&) {
                        parent.Value = TXmlRpcValue::UnreadableDateTime(frame.Text);
                    }
                } else {
                    parent.Value = XmlRpcScalarValue(frame.Type, frame.Text);
                }
                parent.HasValue = true;
                return;
            case TFrameKind::Struct:
            case TFrameKind::Array:
                // An array without its data element is unusual; a struct may be empty.
                Expect(frame.Kind == TFrameKind::Struct || frame.HasValue);
                parent.Value = std::move(frame.Value);
                parent.HasValue = true;
                return;
            case TFrameKind::Data:
                parent.HasValue = true;
                return;
            case TFrameKind::Name:
                parent.Name = std::move(frame.Text);
                parent.HasName = true;
                return;
            case TFrameKind::Value:
                // A value with no typed child is a string of its text.
                if (!frame.HasValue) frame.Value = TXmlRpcValue::String(std::move(frame.Text));
                if (parent.Kind == TFrameKind::Param) {
                    result_ = std::move(frame.Value);
                    done_ = true;
                } else if (parent.Kind == TFrameKind::Member) {
                    parent.Value = std::move(frame.Value);
                    parent.HasValue = true;
                } else {
                    parent.Value.Append(std::move(frame.Value));
                }
                return;
            case TFrameKind::Member:
                Expect(frame.HasValue);
                return MemberDone(parent, std::move(frame));
            default:
                return;  // methodResponse, params, param
        }
    }

    // Whether the frames open now are inside the rows of the DATASET.
    bool InRow() const {
        // Every open frame is checked, since a date may sit at any depth inside a row.
        for (const TFrame& frame : frames_)
            if (frame.Kind == TFrameKind::Struct && frame.Role == TFrame::Rows) return true;
        return false;
    }

    // Where a struct about to open sits: the answer itself, the DATASET struct, or its rows.
    decltype(TFrame::Role) Role() const {
        // frames_: ... [member-or-param] [value]
        const TFrame& holder = frames_[frames_.size() - 2];
        // holder is the param or member around the value being opened; a value inside an array's
        // data gets Other.
        if (holder.Kind == TFrameKind::Param) return TFrame::Top;
        if (holder.Kind != TFrameKind::Member) return TFrame::Other;
        const TFrame& owner = frames_[frames_.size() - 3];
        // DATASET counts only as the first member of the answer struct: Members counts closed
        // members, so 0 means none before it.
        if (owner.Role == TFrame::Top && owner.Members == 0 && holder.Name == "DATASET")
            return TFrame::DataSet;
        // val counts only as the second member, right after a meta.
        if (owner.Role == TFrame::DataSet && owner.Members == 1 && holder.Name == "val" &&
            metaDone_)
            return TFrame::Rows;
        return TFrame::Other;
    }

    void MemberDone(TFrame& owner, TFrame member) {
        const int index = owner.Members++;
        if (owner.Role == TFrame::Top && index == 0)
            isDataSet_ = member.Name == "DATASET" && dataSetShape_ == 2;
        if (owner.Role == TFrame::DataSet) {
            if (index == 0 && member.Name == "meta") {
                metaDone_ = true;
                metaValue_ = std::move(member.Value);
                return;
            }
            if (index == 1 && member.Name == "val" && metaDone_) {
                dataSetShape_ = 2;
                return;  // the rows went to the builder already
            }
        }
        if (owner.Role == TFrame::Rows) {
            // The builder is made from the meta on the first row; an EqzException from it, like
            // one from AddRow, reaches Guard and makes the answer unusual.
            if (!builderMade_) {
                // Only now is the shape sure enough for the meta's own errors to count.
                builder_ = TDataSetBuilder::FromMeta(metaValue_);
                builderMade_ = true;
            }
            // With a null builder, meaning no table in the meta, the rows are dropped.
            if (builder_) builder_->AddRow(member.Value);
            return;
        }
        // Other members of the answer and DATASET structs are dropped, so neither struct holds the
        // rows.
        if (owner.Role == TFrame::Top || owner.Role == TFrame::DataSet) return;  // not kept
        owner.Value.Add(std::move(member.Name), std::move(member.Value));
    }

    void Push(TFrameKind kind) {
        // As deep as the ordinary reader goes, and no deeper.
        if (kind == TFrameKind::Value && ++valueDepth_ > XmlRpcMaxDepth) throw EUnusual();
        frames_.emplace_back(kind);
    }
    static void Expect(bool condition) {
        if (!condition) throw EUnusual();
    }

    XML_Parser parser_;
    std::vector<TFrame> frames_;
    bool failed_ = false;
    bool done_ = false;
    int valueDepth_ = 0;
    TXmlRpcValue result_;
    TXmlRpcValue metaValue_;
    bool metaDone_ = false;
    int dataSetShape_ = 0;  // 2: "meta" then "val"
    bool isDataSet_ = false;
    // Set on the first row; when val had no rows, Read makes the builder itself.
    bool builderMade_ = false;
    std::unique_ptr<TDataSetBuilder> builder_;
};

}  // namespace

std::optional<std::unique_ptr<TMemTable>> ReadDataSetAnswer(std::string_view document) {
    // Each call uses a fresh reader, since its frames and flags hold the state of one document.
    return TReader().Read(document);
}
