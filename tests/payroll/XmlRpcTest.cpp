/*
 * Tests the XML-RPC layer on literal documents. ParseXmlRpcResponse turns a methodResponse into a
 * TXmlRpcValue tree or into fault fields, and BuildXmlRpcRequest writes a methodCall. Date and
 * base64 helpers convert in both directions. The writer test feeds each written param back through
 * the response reader, so reader and writer are checked against each other. Error tests catch
 * EqzException and look only for a fragment of its message.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "common/Exceptions.h"
#include "payroll/XmlRpc.h"

namespace {

// Wraps a value fragment in the methodResponse envelope; an empty fragment gives a param with no
// value, used for the "no result value" case.
std::string Response(const std::string& value) {
    return "<?xml version=\"1.0\"?><methodResponse><params><param>" + value +
           "</param></params></methodResponse>";
}

// Returns the parse error text, or "(no error)" so an accepted document fails the caller's find
// instead of aborting the test.
std::string ErrorOf(const std::string& document) {
    try {
        ParseXmlRpcResponse(document);
    } catch (const EqzException& e) {
        return e.Message();
    }
    return "(no error)";
}

}  // namespace

TEST(XmlRpc, ReadsEveryValueTypeAndKeepsMemberOrder) {
    // Member names are deliberately unsorted ("z" before "a") to prove the struct keeps document
    // order rather than sorting by name.
    TXmlRpcResponse r = ParseXmlRpcResponse(
        Response("<value><struct>"
                 "<member><name>z</name><value><int>-7</int></value></member>"
                 "<member><name>a</name><value><i4>42</i4></value></member>"
                 "<member><name>m</name><value>untyped &amp; text</value></member>"
                 "<member><name>b</name><value><boolean>1</boolean></value></member>"
                 "<member><name>d</name><value><double>-1.5e3</double></value></member>"
                 "<member><name>t</name><value><dateTime.iso8601>20261218T13:45:07</"
                 "dateTime.iso8601></value></member>"
                 "<member><name>bytes</name><value><base64>aGVs\nbG8=</base64></value></member>"
                 "<member><name>n</name><value><nil/></value></member>"
                 "<member><name>big</name><value><i8>9000000000</i8></value></member>"
                 "<member><name>list</name><value><array><data><value><string> a </string></value>"
                 "<value><string></string></value></data></array></value></member>"
                 "</struct></value>"));
    ASSERT_FALSE(r.IsFault);
    const auto& members = r.Value.Members();
    std::vector<std::string> names;
    for (const auto& m : members) names.push_back(m.first);
    EXPECT_EQ(names, (std::vector<std::string>{"z", "a", "m", "b", "d", "t", "bytes", "n", "big",
                                               "list"}));
    EXPECT_EQ(r.Value.Member("z").AsInt(), -7);
    EXPECT_EQ(r.Value.Member("a").AsInt(), 42);
    // A value with no type tag is read as a string, with its entities decoded.
    EXPECT_EQ(r.Value.Member("m").AsString(), "untyped & text");
    EXPECT_TRUE(r.Value.Member("b").AsBoolean());
    EXPECT_DOUBLE_EQ(r.Value.Member("d").AsDouble(), -1500.0);
    TDateParts p = DecodeDateTime(r.Value.Member("t").AsDateTime());
    EXPECT_EQ((std::vector<int>{p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second}),
              (std::vector<int>{2026, 12, 18, 13, 45, 7}));
    // The newline inside the base64 text is skipped while decoding.
    EXPECT_EQ(r.Value.Member("bytes").AsBytes(), "hello");
    EXPECT_TRUE(r.Value.Member("n").IsNil());
    // 9000000000 exceeds 32 bits, so an i8 must be read into a 64-bit integer.
    EXPECT_EQ(r.Value.Member("big").AsInt(), 9000000000LL);
    ASSERT_EQ(r.Value.Member("list").Items().size(), 2u);
    // String contents keep their surrounding blanks.
    EXPECT_EQ(r.Value.Member("list").Items()[0].AsString(), " a ");
    EXPECT_EQ(r.Value.Member("list").Items()[1].AsString(), "");
    // A typed read of the wrong type names both types.
    try {
        r.Value.Member("a").AsString();
        FAIL();
    } catch (const EqzException& e) {
        // The error message names both the requested type and the type actually received.
        EXPECT_EQ(e.Message(), "Unexpected XML-RPC value: string expected, int received");
    }
}

// Both compact and dashed forms are accepted. A Z, fractional seconds or a UTC offset is dropped
// rather than applied: "13:45:07.250+02:00" still decodes as 13:45:07. Missing time parts become
// zero.
TEST(XmlRpc, ReadsDateTimeForms) {
    struct Case {
        const char* Text;
        int Y, M, D, h, n, s;
    } cases[] = {
        {"20261218T13:45:07", 2026, 12, 18, 13, 45, 7},
        {"2026-12-18T13:45:07", 2026, 12, 18, 13, 45, 7},
        {"2026-12-18T13:45:07Z", 2026, 12, 18, 13, 45, 7},
        {"2026-12-18T13:45:07.250+02:00", 2026, 12, 18, 13, 45, 7},
        {"20261218", 2026, 12, 18, 0, 0, 0},
        {"20261218T1345", 2026, 12, 18, 13, 45, 0},
    };
    for (const Case& c : cases) {
        TDateParts p = DecodeDateTime(ParseIso8601(c.Text));
        EXPECT_EQ((std::vector<int>{p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second}),
                  (std::vector<int>{c.Y, c.M, c.D, c.h, c.n, c.s}))
            << c.Text;
    }
    // Rejected: empty text, year only, month 13, a separator other than T, hour 25 and trailing
    // text.
    for (const char* bad : {"", "2026", "20261318T00:00:00", "20261218X00:00:00",
                            "20261218T25:00:00", "20261218T10:00:00junk"})
        EXPECT_THROW(ParseIso8601(bad), EqzException) << bad;
}

TEST(XmlRpc, ReadsFaults) {
    // A fault struct fills IsFault, FaultCode and FaultString instead of Value.
    TXmlRpcResponse r = ParseXmlRpcResponse(
        "<methodResponse><fault><value><struct>"
        "<member><name>faultCode</name><value><int>810</int></value></member>"
        "<member><name>faultString</name><value><string>Wrong session</string></value></member>"
        "</struct></value></fault></methodResponse>");
    EXPECT_TRUE(r.IsFault);
    EXPECT_EQ(r.FaultCode, 810);
    EXPECT_EQ(r.FaultString, "Wrong session");
}

TEST(XmlRpc, RefusesMalformedAnswers) {
    // One level is value, array and data. Two levels over the limit must be refused, while two
    // below it must still parse, which shows the limit does not reject ordinary nesting.
    std::string deep;
    for (int i = 0; i < XmlRpcMaxDepth + 1; ++i) deep += "<value><array><data>";
    for (int i = 0; i < XmlRpcMaxDepth + 1; ++i) deep += "</data></array></value>";
    std::string deepEnough;
    for (int i = 0; i < XmlRpcMaxDepth - 1; ++i) deepEnough += "<value><array><data>";
    for (int i = 0; i < XmlRpcMaxDepth - 1; ++i) deepEnough += "</data></array></value>";
    EXPECT_FALSE(ParseXmlRpcResponse(Response(deepEnough)).IsFault);

    // An int tag holds only 32 bits, so 3000000000 is out of range there although the same number
    // fits an i8.
    struct Case {
        std::string Document;
        const char* Expected;
    } cases[] = {
        {"not xml at all <", "Malformed XML-RPC answer"},
        {"<html><body>Gateway</body></html>", "no methodResponse"},
        {Response(""), "no result value"},
        {Response("<value><float>1</float></value>"), "unknown value type <float>"},
        {Response("<value><int>12x</int></value>"), "invalid int value"},
        {Response("<value><int>3000000000</int></value>"), "out of range"},
        {Response("<value><boolean>yes</boolean></value>"), "invalid boolean"},
        {Response("<value><double>abc</double></value>"), "invalid double"},
        {Response("<value><base64>###</base64></value>"), "Invalid base64"},
        {Response("<value><dateTime.iso8601>yesterday</dateTime.iso8601></value>"),
         "Invalid dateTime"},
        {Response("<value><struct><member><name>x</name></member></struct></value>"),
         "without name or value"},
        {Response("<value><array></array></value>"), "array without data"},
        {"<methodResponse><fault><value><string>x</string></value></fault></methodResponse>",
         "fault without faultCode"},
        {Response(deep), "nested deeper than 64"},
    };
    // Only a fragment of each message is checked, so the surrounding wording can change without
    // breaking the test.
    for (const Case& c : cases)
        EXPECT_NE(ErrorOf(c.Document).find(c.Expected), std::string::npos) << c.Document << "\n"
                                                                           << ErrorOf(c.Document);
}

TEST(XmlRpc, WritesRequestsThatReadBackTheSame) {
    // Struct members are added out of alphabetical order so the read-back can show that insertion
    // order is kept.
    TXmlRpcValue options = TXmlRpcValue::Struct();
    options.Add("Zeta", TXmlRpcValue::Int(1));
    options.Add("Alpha", TXmlRpcValue::Boolean(false));
    TXmlRpcValue list = TXmlRpcValue::Array();
    list.Append(TXmlRpcValue::Double(0.1));
    list.Append(TXmlRpcValue::Int(5000000000LL));
    // The string carries markup characters, quotes and non-ASCII text. The bytes include NUL, 0xff
    // and CR LF, which only survive if the writer encodes them as base64.
    std::string xml = BuildXmlRpcRequest(
        "vel.sb.TCImport",
        {TXmlRpcValue::String("a<b>&\"c\" ü"), TXmlRpcValue::Base64(std::string("\0\xff\r\n", 4)),
         TXmlRpcValue::DateTime(EncodeDate(2026, 2, 3)), options, list});
    // The request's params read back through the response reader give the same values.
    size_t start = xml.find("<params>");
    ASSERT_NE(start, std::string::npos);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    EXPECT_STREQ(doc.child("methodCall").child_value("methodName"), "vel.sb.TCImport");
    std::vector<TXmlRpcValue> values;
    // The response reader takes a single param, so each request param is copied into its own
    // methodResponse and parsed separately.
    for (pugi::xml_node param : doc.child("methodCall").child("params").children("param")) {
        pugi::xml_document single;
        single.append_child("methodResponse").append_child("params").append_copy(param);
        std::ostringstream out;
        single.save(out);
        values.push_back(ParseXmlRpcResponse(out.str()).Value);
    }
    ASSERT_EQ(values.size(), 5u);
    EXPECT_EQ(values[0].AsString(), "a<b>&\"c\" ü");
    EXPECT_EQ(values[1].AsBytes(), std::string("\0\xff\r\n", 4));
    EXPECT_EQ(values[2].AsDateTime(), EncodeDate(2026, 2, 3));
    EXPECT_EQ(values[3].Members()[0].first, "Zeta");
    EXPECT_EQ(values[3].Members()[1].first, "Alpha");
    EXPECT_DOUBLE_EQ(values[4].Items()[0].AsDouble(), 0.1);
    EXPECT_EQ(values[4].Items()[1].AsInt(), 5000000000LL);
    // An Int beyond 32 bits must be written with the i8 tag.
    EXPECT_NE(xml.find("<i8>5000000000</i8>"), std::string::npos);
}

TEST(XmlRpc, Base64RoundTripsEveryLength) {
    std::string bytes;
    // Lengths 0 to 39 cover every remainder modulo 3, and therefore every padding case. The i*37
    // bytes wrap past 127, so high bytes are tested too.
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(Base64Decode(Base64Encode(bytes)), bytes) << i;
        bytes += static_cast<char>(i * 37);
    }
    EXPECT_EQ(Base64Encode("hello"), "aGVsbG8=");
}

// Strings come back exactly as they were sent, whatever blanks, line ends, comments or CDATA
// sections they are written with; a text XML 1.0 cannot carry is refused before sending.
TEST(XmlRpc, StringsRoundTripExactlyAndUnsendableTextIsRefused) {
    // XML parsers turn a raw CR or CR LF into LF, and a whitespace-only text could be trimmed, so
    // the writer must write these texts in a form that survives parsing.
    for (const std::string text : {"   ", "\t\n", "a\r\nb", " lead and trail ", "\r"}) {
        std::string xml = BuildXmlRpcRequest("m", {TXmlRpcValue::String(text)});
        std::string value = xml.substr(xml.find("<value>"));
        // Keeps the first value element; 8 is the length of "</value>".
        value = value.substr(0, value.find("</value>") + 8);
        EXPECT_EQ(ParseXmlRpcResponse(Response(value)).Value.AsString(), text)
            << "written as " << value;
    }
    // The reader joins text across comments and CDATA sections, and an untyped value keeps its
    // blanks.
    struct {
        const char* Value;
        const char* Text;
    } read[] = {
        {"<value><string>a<!-- note -->b</string></value>", "ab"},
        {"<value><string><![CDATA[<x>]]> &amp; <![CDATA[y]]></string></value>", "<x> & y"},
        {"<value>  </value>", "  "},
        {"<value>a<!-- note --> b</value>", "a b"},
    };
    for (const auto& r : read)
        EXPECT_EQ(ParseXmlRpcResponse(Response(r.Value)).Value.AsString(), r.Text) << r.Value;
    // Namespaced ex:nil and ex:i8 tags are read like nil and i8.
    EXPECT_TRUE(ParseXmlRpcResponse(Response("<value><ex:nil/></value>")).Value.IsNil());
    EXPECT_EQ(ParseXmlRpcResponse(Response("<value><ex:i8>-9000000000</ex:i8></value>"))
                  .Value.AsInt(),
              -9000000000LL);

    // XML 1.0 cannot carry NUL or most characters below 0x20, so the builder refuses them even
    // when an earlier param is valid.
    for (const std::string& bad : {std::string("a\x01"), std::string("x\0y", 3), std::string("\x1f")}) {
        try {
            BuildXmlRpcRequest("vel.sb.connect", {TXmlRpcValue::String("ok"),
                                                  TXmlRpcValue::String(bad)});
            ADD_FAILURE() << "sent a control character";
        } catch (const EqzException& e) {
            // rfind with position 0 succeeds only at the start, so this is a prefix check that
            // also requires the method name.
            EXPECT_EQ(std::string(e.Message()).rfind("vel.sb.connect: a text holds the control "
                                                     "character", 0),
                      0u)
                << e.Message();
        }
    }
}
