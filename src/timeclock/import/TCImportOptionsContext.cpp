/*
 * Fills the context that the import options frame reads. GetTCImportOptionsContext resets the
 * context and reads the site's rule set once. It picks classic or TimeWorks Plus from the rule
 * set's glue status, then fills the labor and numeric mapping choices from that kind's source, and
 * reads the employees list last. Each choice is a line identifier=caption. In both paths the labor
 * list starts with the empty identifier for "Nothing" and ends with the three home fields.
 */
#include "timeclock/import/TCImportOptionsContext.h"

#include "timeclock/PlusDocuments.h"
#include "timeclock/SwipeClockConnection.h"
#include "timeclock/import/LaborMapping.h"

namespace {

// Appends to the lists rather than replacing them, so it relies on the caller having reset the
// context. A rule set without ClockPrompts still yields the Nothing entry and the three home
// fields. Every prompt not of the labor kind goes to the numeric list; for example, a labor prompt
// with variable name V1 and header Job gives the line "V1=Job".
void LoadPlusPrompts(const GetSiteRuleSetApiResult& ruleSet, ICommonLogger& logger,
                     TTCImportOptionsContext& context) {
    TLogBlockScope block(logger, "Loading TimeWorks Plus prompts");
    try {
        context.LaborFieldDefinitions.push_back("=Nothing");
        const RuleDefinition* rule = FindRule(ruleSet, kRuleClockPrompts);
        if (rule == nullptr) {
            logger.LogDebug("No ClockPrompts found");
        } else {
            for (const auto& prompt : ReadClockPrompts(rule->XmlConfiguration)) {
                std::string line = prompt.VariableName + "=" + prompt.HeaderName;
                if (prompt.Kind == TClockPromptKind::Labor)
                    context.LaborFieldDefinitions.push_back(line);
                else
                    context.NumericFieldDefinitions.push_back(line);
            }
        }
        context.LaborFieldDefinitions.push_back(std::string(kHomeDepartmentFieldId) +
                                                "=Home Department");
        context.LaborFieldDefinitions.push_back(std::string(kHomeLocationFieldId) +
                                                "=Home Location");
        context.LaborFieldDefinitions.push_back(std::string(kHomeSupervisorFieldId) +
                                                "=Home Supervisor");
    } catch (...) {
        // Any failure goes to PassthroughException while the prompts block is still open; lines
        // already appended stay in the context.
        logger.PassthroughException();
    }
}

void LoadClassicPrompts(const TXMLSiteType& site, TTCImportOptionsContext& context) {
    context.LaborFieldDefinitions = {"=Nothing",
                                     "X=X " + site.Xdefinition(),
                                     "Y=Y " + site.Ydefinition(),
                                     "Z=Z " + site.Zdefinition(),
                                     "D=D Home Department",
                                     "L=L Home Location",
                                     "S=S Home Supervisor"};
    context.NumericFieldDefinitions = {"I=I " + site.Idefinition(), "J=J " + site.Jdefinition(),
                                       "K=K " + site.Kdefinition()};
}

}  // namespace

void GetTCImportOptionsContext(const TSwipeClockConnectionParam& param,
                               const ICommonLoggerPtr& logger, TTCImportOptionsContext& context,
                               IWaitIndicator* wait, TDateTime now,
                               const TSwipeClockEndpoints& endpoints) {
    TLogBlockScope block(*logger, "Getting data from TimeWorks");
    // The wait indicator is optional. On failure it is ended in the catch before the exception
    // goes on, and otherwise it is ended after the try.
    if (wait) wait->StartWait("Getting data from TimeWorks");
    try {
        // Reset first, so a context reused for another site keeps nothing from an earlier call.
        context = TTCImportOptionsContext();
        context.Param = param;
        TSwipeClockConnection connection(param, logger, endpoints);
        GetSiteRuleSetApiResultPtr ruleSet = connection.GetSiteRuleSet();
        // Only tcdbPlus takes the Plus path; any other database type is handled as classic.
        context.DatabaseType = GlueStatusToDatabaseType(ruleSet->GlueStatus);
        if (context.DatabaseType == tcdbPlus) {
            context.SiteName = ruleSet->SiteName;
            LoadPlusPrompts(*ruleSet, *logger, context);
        } else {
            // The card report's period is the single instant now; only its site record is used
            // here, for the name and the X to K definitions.
            TXMLResponseType cards = connection.GetSiteCards(now, now);
            TXMLSiteType site = cards.CardReport().Site();
            context.SiteName = site.SiteName();
            LoadClassicPrompts(site, context);
        }
        // The employees are read for both site kinds, after the choices are filled.
        context.Employees = connection.GetEmployees();
    } catch (...) {
        if (wait) wait->EndWait();
        logger->PassthroughException();
    }
    if (wait) wait->EndWait();
}
