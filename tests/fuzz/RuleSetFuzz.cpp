// libFuzzer entry for the rule set answer of a TimeWorks Plus site and the rule fragments it
// carries (value bags, punch categories, clock prompts).
#include "FuzzSupport.h"
#include "common/Exceptions.h"
#include "timeclock/PlusDocuments.h"

namespace {

// Runs f and swallows EqzException so that one refused fragment does not stop the reads after it;
// other exceptions and crashes still reach the fuzzer.
template <class F>
void Guarded(F&& f) {
    try {
        f();
    } catch (const EqzException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks the reader and the rest is its input; for example, byte 6 gives 6 % 4 =
    // 2, the punch categories reader.
    std::string text = fuzz_support::Text(data + 1, size - 1);
    switch (data[0] % 4) {
        case 0:  // a whole GetSiteRuleSetResult element
            Guarded([&] {
                TXMLDocPtr doc = ParseXMLText(text, "rule set");
                GetSiteRuleSetApiResult result;
                ReadGetSiteRuleSetApiResult(doc->DocumentElement(), result);
                // The status conversion has its own guard, so a bad status still lets the rule
                // reads below run.
                Guarded([&] { GlueStatusToDatabaseType(result.GlueStatus); });
                for (const char* name :
                     {kRulePayCodeTranslation, kRulePunchCategories, kRuleClockPrompts}) {
                    const RuleDefinition* rule = FindRule(result, name);
                    // A rule missing from the answer is skipped.
                    if (rule == nullptr) continue;
                    Guarded([&] {
                        TValueBag bag = ReadValueBag(rule->Configuration);
                        GetValueBagItem(bag, "table");
                    });
                    // Both XML readers run on every found rule's XmlConfiguration, whatever the
                    // rule's name, so each reader also meets fragments meant for the others.
                    Guarded([&] { ReadPunchCategories(rule->XmlConfiguration); });
                    Guarded([&] { ReadClockPrompts(rule->XmlConfiguration); });
                }
            });
            break;
        case 1:
            Guarded([&] {
                TValueBag bag = ReadValueBag(text);
                GetValueBagItem(bag, "default");
            });
            break;
        case 2:
            Guarded([&] { ReadPunchCategories(text); });
            break;
        default:
            Guarded([&] { ReadClockPrompts(text); });
            break;
    }
    return 0;
}
