#pragma once

#include <string>
#include <vector>

#include "log/Logger.h"
#include "timeclock/Api12Types.h"

// A base punch category with the names of its two overtime categories.
struct TGlueCategoryRec {
    std::string BaseCategory;
    std::string OT1Name;
    std::string OT2Name;
};

// The rule of that name, or the error that tells the operator how to set it up.
const RuleDefinition& GetRule(const GetSiteRuleSetApiResult& ruleSet, const std::string& name);

// Translates TimeWorks Plus pay categories into payroll E/D codes from the site's
// "PayCodeTranslation" rule (a table and a default code) and finds the overtime categories of
// a base category from its optional "PunchCategories" rule.
class TGluePayCodeTranslator {
  public:
    TGluePayCodeTranslator(const GetSiteRuleSetApiResult& ruleSet, ICommonLogger& logger);

    std::string Translate(const std::string& category) const;
    TGlueCategoryRec BaseCategory(const std::string& punchCategory) const;

  private:
    struct TTableLine {
        std::string Name;
        std::string Value;
    };

    void LoadTranslation(const RuleDefinition& rule);
    void LoadCategories(const RuleDefinition* rule);
    std::string Lookup(const std::string& category) const;

    ICommonLogger& logger_;
    std::string defaultCode_;
    std::vector<TTableLine> table_;
    std::vector<TGlueCategoryRec> categories_;
};
