// A document read card by card gives the same cards, counts and errors as the whole tree, and
// falls back to the whole tree where the quick scan cannot follow the text.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>

#include "common/Exceptions.h"
#include "timeclock/PlusDocuments.h"
#include "timeclock/SiteCardsDocument.h"
#include "timeclock/XMLDoc.h"

namespace {

// Element names from the root down to the container whose children are read one at a time.
const std::vector<std::string_view> kCardsPath = {"response", "CardReport", "Cards"};

// An XML declaration and a comment come before the root, and a Site sibling precedes Cards. The
// `after` text lands after Cards but inside CardReport.
std::string Report(const std::string& cards, const std::string& after = "") {
    return "<?xml version=\"1.0\"?>\n<!-- site cards -->\n<response><CardReport><Site/>"
           "<Cards>" +
           cards + "</Cards>" + after + "</CardReport></response>";
}

// Each item as indented text, with the name filter applied.
std::vector<std::string> ItemsOf(const TXMLDoc& doc, pugi::xml_node parent, const char* name) {
    // Each item is printed with pugixml's indentation so the lazy and whole trees can be compared
    // as text. A null name takes every element child.
    std::vector<std::string> items;
    const TXMLChildElements children(&doc, parent, name);
    for (int i = 0; i < children.Count(); ++i) {
        std::ostringstream out;
        children.Item(i).Node.print(out, "  ");
        items.push_back(out.str());
    }
    return items;
}

pugi::xml_node CardsNode(const TXMLDoc& doc) {
    return doc.DocumentElement().child("CardReport").child("Cards");
}

// Returns the EqzException message, or an empty string when nothing is thrown. Other exception
// types propagate.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EqzException& error) {
        return error.what();
    }
    return "";
}

TEST(XmlLazyItemsTest, CardsReadOneAtATimeEqualTheWholeTree) {
    struct TCase {
        const char* Name;
        std::string Text;
        bool Lazy;  // whether the quick scan takes the text
    } cases[] = {
        {"plain", Report("<Card><Punches><Punch><id>1</id></Punch></Punches></Card><Card/>"), true},
        {"punches in several cards, one empty-tagged, one nested, one in a comment",
         Report("<Card><Punches><Punch/><Punch><Punch>in</Punch></Punch></Punches></Card>"
                "<Card><!-- <Punch/> --><Punches><Punch a=\"<Punch/>\"/></Punches></Card>"),
         true},
        {"blanks, comments and other items between cards",
         Report("\n  <Card><x>1</x></Card>\n  <!-- <Card>not one</Card> -->\n  <Note>n</Note>"
                "<Card><x>2</x></Card>\n"),
         true},
        {"markup inside texts and attributes",
         Report("<Card a=\"x > y\" b='/>'><![CDATA[</Card><Card>]]><x>&lt;Card&gt;</x></Card>"
                "<Card><?pi </Card>?><y/></Card>"),
         true},
        {"an end tag inside an attribute (the full parser takes \"<\" there)",
         Report("<Card><x a=\"</Card><Card>\" b='<'/></Card><Card><x>2</x></Card>"), true},
        {"a card inside a card",
         Report("<Card><Card><x>inner</x></Card></Card><Card><x>2</x></Card>"), true},
        {"namespaced and spaced tags",
         Report("<Card xmlns:t=\"urn:t\"><t:x>1</t:x></Card ><Card\n><x>2</x></Card\n>"), true},
        {"document type declaration", "<!DOCTYPE response>" + Report("<Card><x>1</x></Card>"),
         false},
        {"no cards", Report(""), false},
        {"empty-tagged cards", "<response><CardReport><Cards/></CardReport></response>", false},
        {"a second Cards is not the one read",
         "<response><CardReport><Cards><Card><x>1</x></Card></Cards><Cards><Card><x>2</x>"
         "</Card></Cards></CardReport></response>",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The reference: the same text parsed as one full tree.
        TXMLDocPtr whole = ParseXMLText(c.Text, "cards");
        // Punches are counted by the scan, other names by a search of the card texts.
        TXMLDocPtr lazy = ParseXMLItemsLazily(std::string(c.Text), "cards", kCardsPath, "Punch");
        // LazyItems is non-null only when the scan took the container. The false cases show the
        // fallback to the whole tree.
        EXPECT_EQ(lazy->LazyItems(CardsNode(*lazy)) != nullptr, c.Lazy);
        // Compared both with the Card filter and with no filter, so non-card items such as Note
        // must also match.
        for (const char* name : {"Card", static_cast<const char*>(nullptr)})
            EXPECT_EQ(ItemsOf(*lazy, CardsNode(*lazy), name),
                      ItemsOf(*whole, CardsNode(*whole), name));
        // Punch counts come from the scan and x counts from a search of the card texts; both must
        // equal the full tree's counts.
        for (const char* name : {"x", "Punch"})
            EXPECT_EQ(
                TXMLChildElements(lazy.get(), CardsNode(*lazy), "Card").CountDescendants(name),
                TXMLChildElements(whole.get(), CardsNode(*whole), "Card").CountDescendants(name));
        // The rest of the document reads as before.
        EXPECT_EQ(lazy->DocumentElement().child("CardReport").child("Site").empty(),
                  whole->DocumentElement().child("CardReport").child("Site").empty());
    }
}

TEST(XmlLazyItemsTest, FaultsAreReportedAsTheWholeTreeReportsThem) {
    std::string deep;
    // XmlMaxDepth nested "a" elements, which exceeds the limit once inside Card, Cards and the
    // elements above them.
    for (int i = 0; i < XmlMaxDepth; ++i) deep += "<a>";
    for (int i = 0; i < XmlMaxDepth; ++i) deep += "</a>";
    // The stage at which the lazy reader must report the same message the full parse gives.
    enum TWhen { AtParse, AtListing, AtSecondCard };
    struct TCase {
        const char* Name;
        std::string Text;
        TWhen When;
    } cases[] = {
        {"a malformed attribute in the second card",
         Report("<Card><x>1</x></Card><Card><x y=1/></Card>"), AtSecondCard},
        {"a malformed item that is not a card",
         Report("<Card><x>1</x></Card><Note><x y=1/></Note><Card/>"), AtListing},
        {"a card nested too deep", Report("<Card><x>1</x></Card><Card>" + deep + "</Card>"),
         AtParse},
        {"a fault after the cards", Report("<Card><x>1</x></Card>", "<z a=1/>"), AtParse},
        {"mismatched tags", Report("<Card><x>1</y></Card>"), AtParse},
        {"a NUL byte in an end tag", Report(std::string("<Card><x>1</x></Card") + '\0' + ">"),
         AtParse},
        {"an unclosed card", "<response><CardReport><Cards><Card><x>1</x></Cards>", AtParse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case must be a fault to the full parser, and its message is the expected one.
        const std::string expected = ErrorOf([&] { ParseXMLText(c.Text, "cards"); });
        ASSERT_FALSE(expected.empty());
        TXMLDocPtr lazy;
        const std::string atParse =
            ErrorOf([&] { lazy = ParseXMLItemsLazily(std::string(c.Text), "cards", kCardsPath); });
        // A fault found at parse time must surface from ParseXMLItemsLazily with the identical
        // message. Any other fault must not surface yet.
        EXPECT_EQ(atParse, c.When == AtParse ? expected : "");
        if (c.When == AtParse) continue;
        std::optional<TXMLChildElements> cards;
        const std::string atListing =
            ErrorOf([&] { cards.emplace(lazy.get(), CardsNode(*lazy), "Card"); });
        EXPECT_EQ(atListing, c.When == AtListing ? expected : "");
        if (c.When == AtListing) continue;
        // Both cards are listed even though the second is malformed, because its content is read
        // only when the item is taken.
        ASSERT_EQ(cards->Count(), 2);
        EXPECT_EQ(ErrorOf([&] { cards->Item(0); }), "");
        // Taking the second card raises the full parser's message.
        EXPECT_EQ(ErrorOf([&] { cards->Item(1); }), expected);
    }
}

TEST(XmlLazyItemsTest, DocumentReadersTakeTheirCardsOneAtATime) {
    TXMLResponseType response(
        ParseSiteCardsText(Report("<Card><Employee><EmployeeCode>7</EmployeeCode></Employee>"
                                  "<Punches><Punch/><Punch/></Punches></Card><Card/>"),
                           "GetSiteCards result"));
    // The site cards reader takes the lazy path for this report.
    ASSERT_NE(response.Doc()->LazyItems(CardsNode(*response.Doc())), nullptr);
    TXMLCardsType cards = response.CardReport().Cards();
    ASSERT_EQ(cards.Count(), 2);
    // Punch elements are counted over all cards: two in the first card, none in the second.
    EXPECT_EQ(cards.CountPunches(), 2u);
    TXMLCardType first = cards.Card(0);
    EXPECT_EQ(first.Employee().EmployeeCode(), "7");
    EXPECT_EQ(first.Punches().Count(), 2);

    TXMLDocPtr plus = ParsePlusTimeCardsText(
        "<Payroll><TimeCards><TimeCard><Lines><Line/><Line/></Lines></TimeCard><TimeCard/>"
        "</TimeCards></Payroll>",
        "time cards");
    // TimeCardItems lists the TimeCard children, read one at a time like the site cards.
    const TXMLChildElements timeCards = TimeCardItems(*plus);
    ASSERT_EQ(timeCards.Count(), 2);
    EXPECT_EQ(timeCards.CountDescendants("Line"), 2u);
    const TXMLElement card = timeCards.Item(0);
    EXPECT_EQ(std::string(card.Node.name()), "TimeCard");
    // An empty text gives zero items rather than an error.
    EXPECT_EQ(TimeCardItems(*ParseXMLText("", "time cards")).Count(), 0);
}

}  // namespace
