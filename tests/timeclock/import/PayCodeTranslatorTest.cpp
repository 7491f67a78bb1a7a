/*
 * Tests two pay code translators: one that pairs bar-separated categories with codes by position,
 * and one that reads a table and a default code from a site rule set. Each test builds a
 * translator on a recording log, translates categories, and then checks the returned code or the
 * exception text, along with the log's blocks, context values and debug messages. TranslateOrFail
 * turns the translator's exception into a marker string, so table-driven cases can list failures
 * as expected values. RuleSet builds the rule sets the second translator reads.
 */
#include <gtest/gtest.h>

#include "RecordingLog.h"
#include "common/Exceptions.h"
#include "timeclock/import/ClassicPayCodeTranslator.h"
#include "timeclock/import/GluePayCodeTranslator.h"

namespace {

using testing_support::TRecordingLog;

const char* const kUntranslatable = "<untranslatable>";

// The code a category translates to, or kUntranslatable when translating fails.
template <typename Translator>
std::string TranslateOrFail(const Translator& translator, const std::string& category) {
    // Only EqzException is caught, so any other exception still fails the test.
    try {
        return translator.Translate(category);
    } catch (const EqzException&) {
        return kUntranslatable;
    }
}

TEST(ClassicPayCodeTranslatorTest, TranslatesByPosition) {
    struct {
        const char* Categories;
        const char* Codes;
        const char* Category;
        std::string Expected;
    } cases[] = {
        // Two categories and three codes: the third is the default.
        {"Regular|Overtime", "E01|E02|E99", "Regular", "E01"},
        {"Regular|Overtime", "E01|E02|E99", " Overtime ", "E02"},
        {"Regular|Overtime", "E01|E02|E99", "Vacation", "E99"},
        // As many codes as categories: no default, and matching is case-sensitive.
        {"Regular|Overtime", "E01|E02", "Vacation", kUntranslatable},
        {"Regular|Overtime", "E01|E02", "regular", kUntranslatable},
        // A codes text that ends with a bar: the default is the empty code.
        {"Regular", "E01|", "Vacation", ""},
        // An empty code at the matching position is no error.
        {"Regular|Holiday", "E01||E99", "Holiday", ""},
        // Items are trimmed when compared and when returned.
        {" Regular | Sick ", " E01 | E07 ", "Sick", "E07"},
        // A category whose code lies beyond the list fails.
        {"A|B|C", "E1", "C", kUntranslatable},
    };
    // Each case gets a fresh log, so the zero-open-blocks check shows that every block opened
    // while translating that one category was closed again, even when translating failed.
    for (const auto& c : cases) {
        TRecordingLog log;
        // Argument order is categories, logger, then codes.
        TClassicPayCodeTranslator translator(c.Categories, log.Logger(), c.Codes);
        EXPECT_EQ(TranslateOrFail(translator, c.Category), c.Expected)
            << c.Categories << " / " << c.Codes << " / " << c.Category;
        EXPECT_EQ(log.OpenBlocks(), 0);
    }
}

TEST(ClassicPayCodeTranslatorTest, FailureNamesTheCategoryAndIsLoggedInItsBlock) {
    TRecordingLog log;
    TClassicPayCodeTranslator translator("Regular", log.Logger(), "E01");
    try {
        // The blanks around the category are trimmed in the exception message (<Bonus>), but the
        // log context below keeps the raw " Bonus ".
        translator.Translate(" Bonus ");
        // Reached only if Translate returns instead of throwing.
        FAIL();
    } catch (const EqzException& e) {
        EXPECT_EQ(e.Message(),
                  "Cannot translate TimeWorks pay code category <Bonus>\r\nUse TimeWorks's "
                  "Accountant Menu - Pay Code Translation page to specify an E/D code for this pay "
                  "code category");
    }
    // The failure must be logged at exception level inside the translation block, with the
    // category and the codes text as context.
    const auto* error = log.FirstMessage(lmException);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->Block, "Translating TimeWorks pay code category into pay code");
    EXPECT_EQ(log.ContextValue("Pay code category"), " Bonus ");
    EXPECT_EQ(log.ContextValue("Pay Codes"), "E01");
}

// An unrelated rule comes first and the translation rule's class name is lower case with blanks,
// so these cases pass only if the translator skips other rules and matches the name trimmed and
// without regard to case.
GetSiteRuleSetApiResult RuleSet(const std::string& table, const std::string& defaultCode,
                                const std::string* categoriesXml = nullptr) {
    GetSiteRuleSetApiResult result;
    RuleDefinition other;
    other.ClassName = "Rounding";
    result.ActiveRuleSet.RuleDefinitions.push_back(other);
    RuleDefinition translation;
    translation.ClassName = " paycodetranslation ";
    // The table and the default code go into two named string elements, placed there exactly as
    // given.
    translation.Configuration = "<string name=\"table\">" + table +
                                "</string><string name=\"default\">" + defaultCode + "</string>";
    result.ActiveRuleSet.RuleDefinitions.push_back(translation);
    // With no categories XML the rule set has no categories rule, which the translator reports
    // with a "No PunchCategories found" debug message.
    if (categoriesXml) {
        RuleDefinition categories;
        categories.ClassName = "PunchCategories";
        categories.XmlConfiguration = *categoriesXml;
        result.ActiveRuleSet.RuleDefinitions.push_back(categories);
    }
    return result;
}

TEST(GluePayCodeTranslatorTest, TableThenDefault) {
    struct {
        const char* Table;
        const char* Default;
        const char* Category;
        std::string Expected;
    } cases[] = {
        {"Regular=E01\nOvertime=E02", "", "regular", "E01"},     // any letter case
        {"Regular=E01\nOvertime=E02", "", " Overtime ", "E02"},  // category trimmed
        {"Regular=E01\nOvertime=E02", "E99", "Sick", "E99"},     // the default
        {"Regular=E01\nOvertime=E02", "", "Sick", kUntranslatable},
        {"", "", "Regular", kUntranslatable},               // empty table, no default
        {"Regular = E01", "", "Regular", kUntranslatable},  // blanks belong to the name
        {"Regular = E01", "", "Regular ", kUntranslatable},
        {"Regular= E01 ", "", "Regular", "E01"},                   // the value is trimmed
        {"Bonus=\nRegular=E01", "E99", "Bonus", kUntranslatable},  // an empty line value fails
        // A blank line or one without "=" names no category: ignored, not an empty category.
        {"Regular=E01\n\nOvertime=E02", "E99", "", "E99"},
        {"Regular=E01\n \nOvertime=E02", "E99", "", "E99"},
        {"Regular=E01\nSick\nOvertime=E02", "E99", "Sick", "E99"},
        {"=E07\nRegular=E01", "", "", "E07"},  // an empty name written out does match
    };
    // For example, "Bonus=\nRegular=E01" with default E99 fails for "Bonus": a line that names the
    // category with an empty value does not fall back to the default.
    for (const auto& c : cases) {
        TRecordingLog log;
        TGluePayCodeTranslator translator(RuleSet(c.Table, c.Default), log.Logger());
        EXPECT_EQ(TranslateOrFail(translator, c.Category), c.Expected)
            << c.Table << " / " << c.Default << " / " << c.Category;
    }
}

TEST(GluePayCodeTranslatorTest, LogsTheTranslationAndTheResult) {
    TRecordingLog log;
    // The table uses CR LF line breaks, which the context values below show read as LF and then
    // rejoined with CR LF.
    TGluePayCodeTranslator translator(RuleSet("Regular=E01\r\nOvertime=E02", "E99"), log.Logger());
    // XML reads every line break as a line feed; the lines are joined again with CR LF.
    EXPECT_EQ(log.ContextValue("Pay code translation table"), "Regular=E01\nOvertime=E02");
    EXPECT_EQ(log.ContextValue("Pay code translation default code"), "E99");
    EXPECT_EQ(log.ContextValue("Pay code translation table as strings"),
              "Regular=E01\r\nOvertime=E02");
    EXPECT_TRUE(log.HasMessage(lmDebug, "No PunchCategories found"));
    translator.Translate("Regular");
    EXPECT_TRUE(log.HasMessage(lmDebug, "Category=<Regular> => ED=<E01>"));
    try {
        // An empty table with an empty default has nothing to fall back on, so any category fails.
        TGluePayCodeTranslator empty(RuleSet("", ""), log.Logger());
        empty.Translate("Sick");
        FAIL();
    } catch (const EqzException& e) {
        EXPECT_EQ(e.Message(),
                  "Cannot translate TimeWorks Plus pay code category <Sick>\r\nUse TimeWorks's "
                  "Accountant Menu - Processing Rules - PayCodeTranslation Rule page to specify an "
                  "E/D code for this pay code category");
    }
}

TEST(GluePayCodeTranslatorTest, MissingTranslationRuleFailsAtCreation) {
    TRecordingLog log;
    // A default-constructed rule set holds no rule definitions at all, so construction itself must
    // throw.
    GetSiteRuleSetApiResult ruleSet;
    try {
        TGluePayCodeTranslator translator(ruleSet, log.Logger());
        FAIL();
    } catch (const EqzException& e) {
        EXPECT_EQ(e.Message(),
                  "Cannot find the definition of the <PayCodeTranslation> rule.\r\nUse "
                  "TimeWorks's Accountant Menu - Processing Rules page to setup this rule.");
    }
}

TEST(GluePayCodeTranslatorTest, PunchCategoriesGiveOvertimeNames) {
    TRecordingLog log;
    std::string categories =
        "<Categories><Category BaseCategory=\" Travel \" OT1Name=\"TravelOT\" OT2Name=\"\"/>"
        "<Category BaseCategory=\"Regular\" OT1Name=\"OT\" OT2Name=\"DT\"/></Categories>";
    TGluePayCodeTranslator translator(RuleSet("", "", &categories), log.Logger());
    // "TRAVEL" finds " Travel ", so the lookup ignores case and blanks, and the name it returns is
    // trimmed.
    TGlueCategoryRec travel = translator.BaseCategory("TRAVEL");
    EXPECT_EQ(travel.BaseCategory, "Travel");
    EXPECT_EQ(travel.OT1Name, "TravelOT");
    EXPECT_EQ(travel.OT2Name, "");
    EXPECT_TRUE(log.HasMessage(lmDebug, "Found: Base=<Travel>, OT1=<TravelOT>, OT2=<>"));
    // A category missing from the XML still gets a record: its trimmed name with the Overtime and
    // Doubletime names.
    TGlueCategoryRec sick = translator.BaseCategory(" Sick ");
    EXPECT_EQ(sick.BaseCategory, "Sick");
    EXPECT_EQ(sick.OT1Name, "Overtime");
    EXPECT_EQ(sick.OT2Name, "Doubletime");
    EXPECT_TRUE(log.HasMessage(lmDebug, "Default: Base=<Sick>, OT1=<Overtime>, OT2=<Doubletime>"));

    // Truncated XML makes the constructor throw, so the categories are parsed when the translator
    // is created, not when one is looked up.
    std::string broken = "<Categories><Category";
    EXPECT_THROW(TGluePayCodeTranslator(RuleSet("", "", &broken), log.Logger()), EqzException);
}

}  // namespace
