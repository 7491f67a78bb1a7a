#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/DateTime.h"

enum class TXmlRpcType { Nil, Int, Boolean, String, Double, DateTime, Base64, Struct, Array };

// One XML-RPC value. Struct members keep the order in which they were sent: the DATASET result
// format depends on it.
class TXmlRpcValue {
  public:
    using TMember = std::pair<std::string, TXmlRpcValue>;

    TXmlRpcValue() = default;
    static TXmlRpcValue Int(int64_t value);
    static TXmlRpcValue Boolean(bool value);
    static TXmlRpcValue String(std::string value);
    static TXmlRpcValue Double(double value);
    static TXmlRpcValue DateTime(TDateTime value);
    // A dateTime whose text is no date: kept, so that one bad value of a table can be named
    // instead of failing the whole answer; AsDateTime fails as the parser would have.
    static TXmlRpcValue UnreadableDateTime(std::string text);
    static TXmlRpcValue Base64(std::string bytes);  // the raw (decoded) bytes
    static TXmlRpcValue Struct();
    static TXmlRpcValue Array();

    TXmlRpcType Type() const { return type_; }
    bool IsNil() const { return type_ == TXmlRpcType::Nil; }
    bool IsUnreadable() const { return unreadable_; }
    const std::string& UnreadableText() const { return text_; }
    static const char* TypeName(TXmlRpcType type);

    // Typed reads; each throws EqzException naming the expected and actual types.
    int64_t AsInt() const;
    bool AsBoolean() const;
    const std::string& AsString() const;  // strings only
    double AsDouble() const;              // doubles and ints
    TDateTime AsDateTime() const;
    const std::string& AsBytes() const;  // base64 only (decoded)

    // Struct access.
    TXmlRpcValue& Add(std::string name, TXmlRpcValue value);  // appends a member
    const std::vector<TMember>& Members() const;
    const TXmlRpcValue* Find(const std::string& name) const;    // first member of that name
    const TXmlRpcValue& Member(const std::string& name) const;  // throws when missing

    // Array access.
    TXmlRpcValue& Append(TXmlRpcValue value);
    const std::vector<TXmlRpcValue>& Items() const;

  private:
    void Expect(TXmlRpcType type) const;

    TXmlRpcType type_ = TXmlRpcType::Nil;
    bool unreadable_ = false;
    int64_t int_ = 0;
    double double_ = 0.0;
    std::string text_;  // string, base64 bytes
    std::vector<TMember> members_;
    std::vector<TXmlRpcValue> items_;
};

struct TXmlRpcResponse {
    bool IsFault = false;
    int64_t FaultCode = 0;
    std::string FaultString;
    TXmlRpcValue Value;  // the single result parameter
};

// Deepest nesting of arrays and structs accepted in a response.
constexpr int XmlRpcMaxDepth = 64;

std::string BuildXmlRpcRequest(const std::string& method, const std::vector<TXmlRpcValue>& params);
// Throws EqzException on a document that is not a well-formed XML-RPC response.
TXmlRpcResponse ParseXmlRpcResponse(const std::string& document);

// A value of one of the scalar types (the element name, "ex:" extension names included) from
// the element's text. Throws EqzException as ParseXmlRpcResponse does.
TXmlRpcValue XmlRpcScalarValue(std::string type, const std::string& content);

// A text as the request writer escapes it inside an element.
std::string XmlRpcEscapedText(const std::string& text);

std::string Base64Encode(const std::string& bytes);
// Whitespace is ignored; throws EqzException on other characters outside the alphabet.
std::string Base64Decode(const std::string& text);
// "yyyymmddThh:nn:ss" (the usual XML-RPC form); the reader also takes "yyyy-mm-ddThh:nn:ss",
// a date alone, fractions of seconds and a zone suffix (ignored: values are local times).
std::string FormatIso8601(TDateTime value);
TDateTime ParseIso8601(const std::string& text);
