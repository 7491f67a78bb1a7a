// Answers of the time clock service nested without end are refused before any reader walks
// them; ordinary nesting still reads.
#include <gtest/gtest.h>

#include "common/Exceptions.h"
#include "timeclock/SoapMessage.h"
#include "timeclock/XMLDoc.h"

namespace {

// Nested(3) yields "<a><a><a>x</a></a></a>": levels opening tags, the inner text, then the same
// number of closers.
std::string Nested(int levels, const std::string& inner = "x") {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "<a>";
    text += inner;
    for (int i = 0; i < levels; ++i) text += "</a>";
    return text;
}

// Wraps the body in a SOAP Envelope and Body, which adds two element levels above it.
std::string Envelope(const std::string& body) {
    return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" + body +
           "</s:Body></s:Envelope>";
}

TEST(XmlDepthFaultTest, DocumentsDeeperThanTheLimitAreRefused) {
    struct TCase {
        int Levels;
        bool Refused;
    } cases[] = {{XmlMaxDepth - 5, false}, {XmlMaxDepth + 5, true}, {100000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Levels);
        std::string text = Nested(c.Levels);
        if (c.Refused) {
            try {
                // A refused text must throw an EqzException that names the depth. Returning
                // normally counts as a failure.
                ParseXMLText(text, "site cards");
                ADD_FAILURE() << "accepted";
            } catch (const EqzException& e) {
                EXPECT_NE(e.Message().find("nested deeper than"), std::string::npos)
                    << e.Message();
            }
            pugi::xml_document doc;
            // The same tree inside an envelope is refused by the SOAP reader as well.
            EXPECT_THROW(ReadSoapAnswer(doc, Envelope(text), "127.0.0.1:1"), EqzException);
        } else {
            EXPECT_NO_THROW(ParseXMLText(text, "site cards"));
            pugi::xml_document doc;
            // The answer returned is the first element in the body, the outermost "a".
            EXPECT_EQ(std::string(ReadSoapAnswer(doc, Envelope(text), "127.0.0.1:1").name()),
                      "a");
        }
    }
}

TEST(XmlDepthFaultTest, DepthIsMeasuredOverEveryBranch) {
    pugi::xml_document doc;
    // A shallow first branch must not hide a deep second one, and siblings add no depth.
    std::string text = "<r><b/><b/>" + Nested(20) + "<b><c/></b></r>";
    ASSERT_TRUE(doc.load_string(text.c_str()));
    EXPECT_TRUE(XmlNestsDeeperThan(doc, 20));
    EXPECT_FALSE(XmlNestsDeeperThan(doc, 23));
    std::string wide = "<r>";
    for (int i = 0; i < 1000; ++i) wide += "<b/>";
    wide += "</r>";
    ASSERT_TRUE(doc.load_string(wide.c_str()));
    // A thousand siblings share one level, so the tree stays within 2.
    EXPECT_FALSE(XmlNestsDeeperThan(doc, 2));
}

}  // namespace
