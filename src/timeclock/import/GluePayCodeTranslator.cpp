/*
 * Translates TimeWorks Plus pay code categories into E/D codes and finds each punch category's
 * overtime names, from the site's rule set. The constructor loads both rules once: the pay code
 * translation rule is required and read from a value bag into a name=value table plus a default
 * code, while the punch categories rule is optional. Translate and BaseCategory then only read the
 * loaded lists, each under its own log block.
 */
#include "timeclock/import/GluePayCodeTranslator.h"

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "timeclock/PlusDocuments.h"
#include "timeclock/import/ImportText.h"

// Unlike FindRule, which returns null, a missing rule here throws with a message naming where to
// set it up.
const RuleDefinition& GetRule(const GetSiteRuleSetApiResult& ruleSet, const std::string& name) {
    const RuleDefinition* rule = FindRule(ruleSet, name);
    if (rule == nullptr)
        throw EqzException(Format(
            "Cannot find the definition of the <%s> rule.\r\nUse TimeWorks's Accountant Menu - "
            "Processing Rules page to setup this rule.",
            name));
    return *rule;
}

TGluePayCodeTranslator::TGluePayCodeTranslator(const GetSiteRuleSetApiResult& ruleSet,
                                               ICommonLogger& logger)
    : logger_(logger) {
    // The translation goes through GetRule, so a site without it fails construction; punch
    // categories go through FindRule, and LoadCategories treats null as no categories.
    LoadTranslation(GetRule(ruleSet, kRulePayCodeTranslation));
    LoadCategories(FindRule(ruleSet, kRulePunchCategories));
}

void TGluePayCodeTranslator::LoadTranslation(const RuleDefinition& rule) {
    TLogBlockScope block(logger_, "Loading TimeWorks Plus pay code translation");
    try {
        logger_.LogDebug("Translation:", rule.Configuration);
        TValueBag bag = ReadValueBag(rule.Configuration);
        std::string tableText = Trim(GetValueBagItem(bag, "table"));
        defaultCode_ = Trim(GetValueBagItem(bag, "default"));
        logger_.LogContextItem("Pay code translation table", tableText);
        logger_.LogContextItem("Pay code translation default code", defaultCode_);
        std::vector<std::string> lines = SplitToLines(tableText);
        logger_.LogContextItem("Pay code translation table as strings", JoinStrings(lines, "\r\n"));
        for (const auto& line : lines) {
            // A blank line or one without "=" names no category: it must not match one.
            if (line.find('=') == std::string::npos) continue;
            // Table order is kept, so Lookup returns the first line for a name listed twice.
            auto [name, value] = SplitNameValue(line);
            table_.push_back(TTableLine{std::move(name), std::move(value)});
        }
    } catch (...) {
        logger_.PassthroughException();
    }
}

void TGluePayCodeTranslator::LoadCategories(const RuleDefinition* rule) {
    TLogBlockScope block(logger_, "Loading TimeWorks Plus punch categories");
    try {
        if (rule == nullptr) {
            logger_.LogDebug("No PunchCategories found");
            return;
        }
        logger_.LogDebug("PunchCategories:", rule->XmlConfiguration);
        for (const auto& def : ReadPunchCategories(rule->XmlConfiguration)) {
            // Names are trimmed once here so BaseCategory compares against trimmed text.
            TGlueCategoryRec rec{Trim(def.BaseCategory), Trim(def.OT1Name), Trim(def.OT2Name)};
            logger_.LogDebugFmt("Base=<%s>, OT1=<%s>, OT2=<%s>", rec.BaseCategory, rec.OT1Name,
                                rec.OT2Name);
            categories_.push_back(std::move(rec));
        }
    } catch (...) {
        logger_.PassthroughException();
    }
}

std::string TGluePayCodeTranslator::Translate(const std::string& category) const {
    TLogBlockScope block(logger_, "Translating TimeWorks Plus pay code category into pay code");
    std::string code;
    try {
        logger_.LogContextItem("Pay code category", category);
        std::string wanted = Trim(category);
        code = Lookup(wanted);
        // An empty code means no table line matched and the default is empty, or the matching line
        // had an empty value; both are errors.
        if (code.empty())
            throw EqzException(Format(
                "Cannot translate TimeWorks Plus pay code category <%s>\r\nUse TimeWorks's "
                "Accountant Menu - Processing Rules - PayCodeTranslation Rule page to specify an "
                "E/D code for this pay code category",
                wanted));
        logger_.LogDebugFmt("Category=<%s> => ED=<%s>", wanted, code);
    } catch (...) {
        logger_.PassthroughException();
    }
    return code;
}

std::string TGluePayCodeTranslator::Lookup(const std::string& category) const {
    // The first table line whose name matches by SameText wins; an unmatched category falls to the
    // default code.
    for (const auto& line : table_)
        if (SameText(line.Name, category)) return Trim(line.Value);
    return defaultCode_;
}

TGlueCategoryRec TGluePayCodeTranslator::BaseCategory(const std::string& punchCategory) const {
    TLogBlockScope block(logger_, "Finding TimeWorks Plus punch category definition");
    TGlueCategoryRec result;
    try {
        logger_.LogContextItem("Punch category", punchCategory);
        std::string wanted = Trim(punchCategory);
        for (const auto& def : categories_) {
            if (!SameText(def.BaseCategory, wanted)) continue;
            logger_.LogDebugFmt("Found: Base=<%s>, OT1=<%s>, OT2=<%s>", def.BaseCategory,
                                def.OT1Name, def.OT2Name);
            return def;
        }
        // An unlisted category stays its own base with the names "Overtime" and "Doubletime", e.g.
        // "Travel" gives Base=Travel, OT1=Overtime, OT2=Doubletime.
        result = TGlueCategoryRec{wanted, "Overtime", "Doubletime"};
        logger_.LogDebugFmt("Default: Base=<%s>, OT1=<%s>, OT2=<%s>", result.BaseCategory,
                            result.OT1Name, result.OT2Name);
    } catch (...) {
        logger_.PassthroughException();
    }
    return result;
}
