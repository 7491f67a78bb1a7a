// Readers of the time clock documents: dates, the lenient employees list, the strict site
// cards, TimeWorks Plus variables and rules.
#include <gtest/gtest.h>

#include "common/Exceptions.h"
#include "timeclock/EmployeesDocument.h"
#include "timeclock/PlusDocuments.h"
#include "timeclock/SiteCardsDocument.h"
#include "timeclock/SoapMessage.h"

namespace {

// Date shortens EncodeDate for the expected values below.
TDateTime Date(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

TEST(TimeClockDates, ReadsDatesAndDateTimes) {
    struct Case {
        const char* text;
        bool ok;
        TDateParts expected;
    };
    // Accepted forms include surrounding spaces, a missing seconds part (read as 0), a fraction
    // (.5 becomes 500 ms), a Z suffix and a -05:00 offset. The offset is not applied, so 07:00
    // stays hour 7. Slashes, month 13, a bad time part and empty text all throw.
    const Case cases[] = {
        {"2026-11-02", true, {2026, 11, 2}},
        {" 2026-11-02T08:30:15 ", true, {2026, 11, 2, 8, 30, 15}},
        {"2026-11-02T08:30", true, {2026, 11, 2, 8, 30, 0}},
        {"2026-11-02T23:59:59.5Z", true, {2026, 11, 2, 23, 59, 59, 500}},
        {"2026-11-02T07:00:00-05:00", true, {2026, 11, 2, 7, 0, 0}},
        {"2026/11/02", false, {}},
        {"2026-13-02", false, {}},
        {"2026-11-02Tmissing", false, {}},
        {"missing", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (!c.ok) {
            EXPECT_THROW(StdDateTimeToDateTime(c.text), EqzException);
            continue;
        }
        TDateParts p = DecodeDateTime(StdDateTimeToDateTime(c.text));
        EXPECT_EQ(p.Year, c.expected.Year);
        EXPECT_EQ(p.Month, c.expected.Month);
        EXPECT_EQ(p.Day, c.expected.Day);
        EXPECT_EQ(p.Hour, c.expected.Hour);
        EXPECT_EQ(p.Minute, c.expected.Minute);
        EXPECT_EQ(p.Second, c.expected.Second);
        EXPECT_EQ(p.Millisecond, c.expected.Millisecond);
    }
    EXPECT_EQ(StdDateToDate("2024-02-29"), Date(2024, 2, 29));
    // StdDateToDate takes a date only, so a time part it would accept in StdDateTimeToDateTime is
    // an error. Calendar checks apply: 2024-02-29 is valid but 2023-02-29 is not.
    EXPECT_THROW(StdDateToDate("2026-11-02T08:00:00"), EqzException);
    EXPECT_THROW(StdDateToDate("2023-02-29"), EqzException);
    // SwipeClock dates use slashes with zero-padded month and day.
    EXPECT_EQ(DateToSwipeClockDate(Date(2026, 1, 5)), "2026/01/05");
}

TEST(TimeClockDocuments, MalformedOrTruncatedTextIsAnError) {
    // Text made only of whitespace is not an error; it gives a document with no document element.
    // Truncated markup throws, and the message carries the caller's description.
    EXPECT_FALSE(ParseXMLText("  \r\n ", "GetEmployees result")->HasDocumentElement());
    try {
        ParseXMLText("<NewDataSet><Employees><EmployeeCode>1", "GetEmployees result");
        FAIL() << "no error";
    } catch (const EqzException& e) {
        EXPECT_NE(std::string(e.what()).find("GetEmployees result"), std::string::npos);
    }
}

// Documents are parsed in place with each element's first text kept in the element: every way
// of reading a text gives the whole of it, whichever way the document was handed over, and the
// document keeps its text alive after the caller's string is gone.
TEST(TimeClockDocuments, ElementTextsReadAlikeWhateverTheirShape) {
    // The cases cover decoded entities, a blank text kept untrimmed, an empty and a missing
    // element (both read as ""), CDATA, text mixed with CDATA joined as "onetwothree", and text
    // after a child element ("tail").
    const std::string xml =
        "<R><Plain>abc</Plain><Escaped>a&amp;b&lt;c</Escaped><Blank>  </Blank><Empty/>"
        "<Data><![CDATA[x<y]]></Data><Mixed>one<![CDATA[two]]>three</Mixed>"
        "<After><B>inner</B>tail</After></R>";
    struct TCase {
        const char* Element;
        const char* Text;
    } cases[] = {{"Plain", "abc"}, {"Escaped", "a&b<c"},     {"Blank", "  "},   {"Empty", ""},
                 {"Data", "x<y"},  {"Mixed", "onetwothree"}, {"After", "tail"}, {"Missing", ""}};
    // The string, moved string and character pointer overloads must all give the same texts.
    std::vector<TXMLDocPtr> docs = {ParseXMLText(xml, "lvalue"),
                                    ParseXMLText(std::string(xml), "moved"),
                                    ParseXMLText(xml.c_str(), "pointer")};
    for (const TXMLDocPtr& doc : docs) {
        pugi::xml_node root = doc->DocumentElement();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Element);
            EXPECT_EQ(OptionalChildText(root, c.Element), c.Text);
        }
        // Plain pugixml accessors must agree with OptionalChildText. RequiredChildText reads B
        // inside After, not the text "tail" that follows it.
        EXPECT_STREQ(root.child_value("Plain"), "abc");
        EXPECT_STREQ(root.child("Escaped").text().get(), "a&b<c");
        EXPECT_EQ(RequiredChildText(root.child("After"), "B"), "inner");
        // Written out and read again, the texts are the same.
        TXMLDocPtr again = ParseXMLText(doc->Xml(), "again");
        for (const auto& c : cases)
            EXPECT_EQ(OptionalChildText(again->DocumentElement(), c.Element),
                      OptionalChildText(root, c.Element))
                << c.Element;
    }
}

TEST(EmployeesList, AbsentElementsReadEmptyButBadValuesFail) {
    // The Other element is skipped, so only the three Employees elements are counted. The third
    // one holds a LunchMinutes value that is not a number.
    auto doc = ParseXMLText(
        "<NewDataSet><Other/><Employees><Employee>7</Employee><EmployeeCode> 1001 "
        "</EmployeeCode><ExportBlock>true</ExportBlock><AutoLunchHours>0.5</AutoLunchHours>"
        "</Employees><Employees><EmployeeCode>1002</EmployeeCode></Employees>"
        "<Employees><LunchMinutes>ten</LunchMinutes></Employees></NewDataSet>",
        "list");
    // With missing elements created on access, an absent element reads as 0, false or an empty
    // string, while Has still reports false. Texts are not trimmed: EmployeeCode stays " 1001 ".
    doc->SetCreateMissingOnAccess(true);
    TXMLNewDataSet list(doc);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Employees(0).Employee(), 7);
    EXPECT_EQ(list.Employees(0).EmployeeCode(), " 1001 ");
    EXPECT_TRUE(list.Employees(0).ExportBlock());
    EXPECT_DOUBLE_EQ(list.Employees(0).AutoLunchHours(), 0.5);
    TXMLEmployees second = list.Employees(1);
    EXPECT_FALSE(second.Has("ExportBlock"));
    EXPECT_FALSE(second.ExportBlock());
    EXPECT_EQ(second.Employee(), 0);
    EXPECT_EQ(second.Password(), "");
    // Leniency covers only absent elements; "ten" as LunchMinutes still throws.
    EXPECT_THROW(list.Employees(2).LunchMinutes(), EqzException);
    // The same record in a strict document: an absent element is an error naming it.
    doc->SetCreateMissingOnAccess(false);
    try {
        list.Employees(1).Supervisor();
        FAIL() << "no error";
    } catch (const EqzException& e) {
        EXPECT_NE(std::string(e.what()).find("Supervisor"), std::string::npos);
    }
}

// The first punch is complete apart from the OT hours, and its InDT holds non-date text. The
// second punch has an invalid date, a non-numeric NonOTHours and no Category. The second card has
// an empty Employee.
const char* const kSiteCards =
    "<response><CardReport><BeginDate>2026-11-02</BeginDate><EndDate>2026-11-15</EndDate>"
    "<Site><SiteNumber>12</SiteNumber><SiteName>ACME</SiteName><PayCodes>E01|E02</PayCodes>"
    "</Site><Cards><Card><Employee><EmployeeCode>1001</EmployeeCode></Employee><Punches>"
    "<Punch><id>1</id><PunchDate>2026-11-02</PunchDate><Type>Times</Type><NonOTHours>8"
    "</NonOTHours><InDT>missing</InDT><Category>REG</Category></Punch>"
    "<Punch><id>2</id><PunchDate>2026-11-31</PunchDate><NonOTHours>x</NonOTHours></Punch>"
    "</Punches></Card><Card><Employee/><Punches/></Card></Cards></CardReport></response>";

TEST(SiteCards, ReadsMembersAndNamesWhatIsMissing) {
    TXMLResponseType response(ParseXMLText(kSiteCards, "cards"));
    TXMLCardReportType report = response.CardReport();
    EXPECT_EQ(report.Site().SiteNumber(), 12);
    EXPECT_EQ(report.Site().PayCodes(), "E01|E02");
    TXMLCardsType cards = report.Cards();
    ASSERT_EQ(cards.Count(), 2);
    TXMLPunchesType punches = cards.Card(0).Punches();
    ASSERT_EQ(punches.Count(), 2);
    TXMLPunchType punch = punches.Punch(0);
    EXPECT_EQ(punch.PunchDate(), Date(2026, 11, 2));
    EXPECT_DOUBLE_EQ(punch.NonOTHours(), 8);
    // InDT is returned as its raw text and is not parsed as a date.
    EXPECT_EQ(punch.InDT(), "missing");
    EXPECT_EQ(punch.Category(), "REG");

    // expectError runs a read and checks that it throws an EqzException whose message contains the
    // needle.
    auto expectError = [](auto read, const char* needle) {
        try {
            read();
            ADD_FAILURE() << "no error for " << needle;
        } catch (const EqzException& e) {
            EXPECT_NE(std::string(e.what()).find(needle), std::string::npos) << e.what();
        }
    };
    expectError([&] { punch.OT1Hours(); }, "OT1Hours");
    expectError([&] { punches.Punch(1).Category(); }, "Category");
    // A date that does not exist, 2026-11-31, fails with the bad text in the message.
    expectError([&] { punches.Punch(1).PunchDate(); }, "2026-11-31");
    expectError([&] { punches.Punch(1).NonOTHours(); }, "NonOTHours");
    expectError([&] { cards.Card(1).Employee().EmployeeCode(); }, "EmployeeCode");
    expectError([&] { report.Site().ClientTag(); }, "ClientTag");

    // An empty response text reads as having no response, and asking for CardReport then throws.
    TXMLResponseType empty(ParseXMLText("", "cards"));
    EXPECT_FALSE(empty.HasResponse());
    EXPECT_THROW(empty.CardReport(), EqzException);
}

// An employee of a TimeWorks Plus time card with dated states.
const char* const kPlusEmployee =
    "<Employee EmployeeCode='2001'><States>"
    "<State><Variables><Variable name='Location'>B0</Variable>"
    "<Variable name=' department '> D00 </Variable></Variables></State>"
    "<State><EffectiveDate>2026-01-01</EffectiveDate><Variables>"
    "<Variable name='Location'>B1</Variable></Variables></State>"
    "<State><EffectiveDate>2026-11-10</EffectiveDate><Variables>"
    "<Variable name='Location'>B2</Variable></Variables></State>"
    "<State><EffectiveDate>2026-11-10</EffectiveDate><Variables>"
    "<Variable name='Location'>B3</Variable><Variable name='Supervisor'>Late</Variable>"
    "</Variables></State>"
    "<State><EffectiveDate/><Variables><Variable name='Team'>T0</Variable></Variables></State>"
    "</States></Employee>";

// GetEEVar takes the value from the latest state whose EffectiveDate is on or before the period
// end. States with a missing or empty date count as the earliest.
TEST(PlusTimeCards, EmployeeVariableOfTheLatestStateUpToThePeriodEnd) {
    auto doc = ParseXMLText(kPlusEmployee, "cards");
    pugi::xml_node employee = doc->DocumentElement();
    struct Case {
        const char* name;
        TDateTime periodEnd;
        const char* expected;
    };
    const Case cases[] = {
        {"Location", Date(2026, 11, 15), "B3"},     // tie on the date: the later state wins
        {"Location", Date(2026, 11, 9), "B1"},      // a later state is ignored
        {"Location", Date(2025, 12, 31), "B0"},     // the undated state counts as earliest
        {"DEPARTMENT", Date(2026, 11, 15), "D00"},  // names trimmed, any case; value trimmed
        {"Supervisor", Date(2026, 11, 9), ""},      // its only state is after the period end
        {"Team", Date(2026, 11, 15), "T0"},         // empty EffectiveDate: earliest
        {"Unknown", Date(2026, 11, 15), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetEEVar(employee, c.name, c.periodEnd), c.expected);
    }
    // An employee with no States element throws. So does a state date that is not in
    // year-month-day form.
    auto noStates = ParseXMLText("<Employee/>", "cards");
    EXPECT_THROW(GetEEVar(noStates->DocumentElement(), "Location", Date(2026, 1, 1)), EqzException);
    auto bad = ParseXMLText(
        "<Employee><States><State><EffectiveDate>01/02/2026</EffectiveDate>"
        "<Variables><Variable name='X'>1</Variable></Variables></State>"
        "</States></Employee>",
        "cards");
    EXPECT_THROW(GetEEVar(bad->DocumentElement(), "X", Date(2026, 1, 1)), EqzException);
}

TEST(PlusTimeCards, VariablesAttributesAndTimeCards) {
    auto doc = ParseXMLText(
        "<Variables><V name='PAYRATE'> 15.5 </V><V name='payrate'>99</V>"
        "<V name='AMOUNT'/></Variables>",
        "line");
    pugi::xml_node vars = doc->DocumentElement();
    // Variable names match after trimming and regardless of case. The first match wins, its value
    // comes back trimmed, and an empty element still counts as present.
    EXPECT_TRUE(HasVar(vars, " PayRate "));
    EXPECT_EQ(GetVar(vars, "payrate"), "15.5");  // the first match wins
    EXPECT_TRUE(HasVar(vars, "AMOUNT"));
    EXPECT_EQ(GetVar(vars, "AMOUNT"), "");
    EXPECT_FALSE(HasVar(vars, "Job"));

    auto line = ParseXMLText("<Line NonOTSeconds='27000' OT1Seconds='abc'/>", "line");
    // AttributeToFloat reads the attribute as a number: 27000 seconds divided by 3600 is 7.5
    // hours. A non-numeric or absent attribute throws.
    EXPECT_DOUBLE_EQ(AttributeToFloat(line->DocumentElement(), "NonOTSeconds") / 3600, 7.5);
    EXPECT_THROW(AttributeToFloat(line->DocumentElement(), "OT1Seconds"), EqzException);
    EXPECT_THROW(AttributeToFloat(line->DocumentElement(), "OT2Seconds"), EqzException);

    // An empty document gives an empty TimeCards node. A document without TimeCards throws, and
    // one with TimeCards returns a node that is not empty.
    EXPECT_TRUE(TimeCardsElement(*ParseXMLText("", "cards")).empty());
    EXPECT_THROW(TimeCardsElement(*ParseXMLText("<Payroll/>", "cards")), EqzException);
    EXPECT_FALSE(TimeCardsElement(*ParseXMLText("<P><TimeCards/></P>", "cards")).empty());
    // Only "true" counts, after trimming and in any case. "yes" is false.
    EXPECT_TRUE(IsTrueText(" TRUE "));
    EXPECT_FALSE(IsTrueText("yes"));
}

TEST(SiteStatus, GlueStatusMapsToTheDatabaseType) {
    // Statuses are matched after trimming and regardless of case. Not, testing and migrating map
    // to classic; native and migrated map to Plus.
    const std::pair<const char*, TTCDatabaseType> known[] = {
        {"Not", tcdbClassic},   {"testing", tcdbClassic}, {"MIGRATING", tcdbClassic},
        {" native ", tcdbPlus}, {"Migrated", tcdbPlus},
    };
    for (const auto& [status, type] : known) EXPECT_EQ(GlueStatusToDatabaseType(status), type);
    // Any other status throws, including an empty one and the prefix "Nativ". The message quotes
    // the status exactly as passed.
    for (const char* unknown : {"", "Archived", "Nativ"}) {
        try {
            GlueStatusToDatabaseType(unknown);
            ADD_FAILURE() << unknown;
        } catch (const EqzException& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Unknown GlueStatus: <") + unknown + ">");
        }
    }
}

TEST(SiteRules, FindsRulesAndReadsTheirConfigurations) {
    GetSiteRuleSetApiResult rules;
    // FindRule compares ClassName after trimming and regardless of case. It returns a pointer to
    // the first match inside the vector, so the later "PayCodeTranslation" is never returned, and
    // it returns nullptr when no rule matches.
    rules.ActiveRuleSet.RuleDefinitions.resize(3);
    rules.ActiveRuleSet.RuleDefinitions[0].ClassName = "Other";
    rules.ActiveRuleSet.RuleDefinitions[1].ClassName = " paycodetranslation ";
    rules.ActiveRuleSet.RuleDefinitions[1].Configuration =
        "<Value name=' TABLE '>Regular=E01\nOvertime=E02</Value><Value name='default'>E09</Value>";
    rules.ActiveRuleSet.RuleDefinitions[2].ClassName = "PayCodeTranslation";
    const RuleDefinition* rule = FindRule(rules, kRulePayCodeTranslation);
    ASSERT_EQ(rule, &rules.ActiveRuleSet.RuleDefinitions[1]);
    EXPECT_EQ(FindRule(rules, kRuleClockPrompts), nullptr);

    // Value names in the bag are trimmed and looked up regardless of case. The optional found flag
    // reports whether the name exists, and multi-line values are kept whole.
    TValueBag bag = ReadValueBag(rule->Configuration);
    bool found = false;
    EXPECT_EQ(GetValueBagItem(bag, "table", &found), "Regular=E01\nOvertime=E02");
    EXPECT_TRUE(found);
    EXPECT_EQ(GetValueBagItem(bag, "Default"), "E09");
    GetValueBagItem(bag, "missing", &found);
    EXPECT_FALSE(found);
    // A configuration whose markup is cut off throws.
    EXPECT_THROW(ReadValueBag("<Value name='a'>1</Value><Value"), EqzException);

    // Category attributes come back trimmed, and absent attributes read as "".
    auto categories = ReadPunchCategories(
        "<C><Category BaseCategory=' Regular ' OT1Name='Overtime' OT2Name=' Double '/>"
        "<Category BaseCategory='Vacation'/></C>");
    ASSERT_EQ(categories.size(), 2u);
    EXPECT_EQ(categories[0].BaseCategory, "Regular");
    EXPECT_EQ(categories[0].OT2Name, "Double");
    EXPECT_EQ(categories[1].OT1Name, "");

    // Only two of the four prompts come back: the labor prompt without a VariableName and the
    // empty Prompt are not returned. The assignment "K" maps to Numeric.
    auto prompts = ReadClockPrompts(
        "<P><Prompt><PromptAssignment>Labor</PromptAssignment><VariableName> Job </VariableName>"
        "</Prompt><Prompt><PromptAssignment>labor</PromptAssignment></Prompt>"
        "<Prompt><PromptAssignment>K</PromptAssignment><VariableName>Miles</VariableName>"
        "<HeaderName>Miles driven</HeaderName></Prompt><Prompt/></P>");
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0].Kind, TClockPromptKind::Labor);
    EXPECT_EQ(prompts[0].VariableName, "Job");
    EXPECT_EQ(prompts[1].Kind, TClockPromptKind::Numeric);
    EXPECT_EQ(prompts[1].HeaderName, "Miles driven");
}

TEST(LogMasking, PasswordElementsAreMaskedInMarkupAndEscapedMarkup) {
    // Password elements are matched in any case, with a namespace prefix, and in raw or escaped
    // markup. Their content becomes eight asterisks whatever its length, and empty elements are
    // left alone. WebPasswordHint and free text are untouched, and content that is never closed is
    // masked to the end.
    const std::pair<const char*, const char*> cases[] = {
        {"<a><Password>secret1</Password><b>keep</b></a>",
         "<a><Password>********</Password><b>keep</b></a>"},
        {"&lt;password&gt;s2&lt;/password&gt;&lt;PASSWORD&gt;s3&lt;/PASSWORD&gt;",
         "&lt;password&gt;********&lt;/password&gt;&lt;PASSWORD&gt;********&lt;/PASSWORD&gt;"},
        {"<tns:password>s4</tns:password>", "<tns:password>********</tns:password>"},
        {"<Password></Password><Password/>", "<Password></Password><Password/>"},
        {"<WebPasswordHint>hint</WebPasswordHint> password: none",
         "<WebPasswordHint>hint</WebPasswordHint> password: none"},
        {"<Password>unterminated", "<Password>********"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(MaskPasswordElements(in), out);
}

}  // namespace
