/*
 * Generates time clock documents as XML text: one in the classic site cards shape, one in the time
 * cards shape with employee states and lines. Each employee gets up to ten entries, and the last
 * employee gets only as many as remain. Every field is derived from the employee index e and the
 * entry index, so a given size always gives the same text. Employee codes start at 1000 in both
 * shapes.
 */
#include "BenchDocuments.h"

#include <fmt/format.h>

namespace {

// Entries per employee. Both generators round the employee count up, so 25 punches give three
// employees with 10, 10 and 5.
const size_t kPerEmployee = 10;

// Turns an entry index into a day of the period's month, wrapping after 14 days: index 0 gives 01
// and index 9 gives 10. With ten entries per employee, days 11 to 14 never appear.
std::string Day(size_t index) {
    return fmt::format("2026-12-{:02}", 1 + index % 14);
}

}  // namespace

std::string MakeClassicSiteCards(size_t punches) {
    std::string out;
    // Reserves about 900 bytes per punch plus room for the header, so appending seldom
    // reallocates.
    out.reserve(punches * 900 + 4096);
    out +=
        "<response><CardReport><BeginDate>2026-12-01</BeginDate><EndDate>2026-12-14</EndDate>"
        "<Site><SiteNumber>1</SiteNumber><ClientTag>B</ClientTag><SiteName>Bench</SiteName>"
        "<UseMinuteRounding>0</UseMinuteRounding><Idefinition>Miles</Idefinition>"
        "<Jdefinition>Tips</Jdefinition><Kdefinition>Pieces</Kdefinition>"
        "<Xdefinition>Job</Xdefinition><Ydefinition>Shift</Ydefinition>"
        "<Zdefinition>Team</Zdefinition><PayCodes>E01|E02|E03|E05|E10</PayCodes>"
        "<PayCodeCategories>REG|OT1|OT2|VAC|BONUS</PayCodeCategories><DateTimeUTC/>"
        "<DateTimeSiteLocal/></Site><Cards>";
    size_t employees = (punches + kPerEmployee - 1) / kPerEmployee;
    size_t made = 0;
    for (size_t e = 0; e < employees; ++e) {
        // Home department and supervisor cycle over seven values, location over three, and the
        // base pay rate over 15 to 24. For example, employee 12 gets D5, L0 and rate 17.
        fmt::format_to(std::back_inserter(out),
                       "<Card><Employee><FullName>First{0} Last{0}</FullName><FirstName>First{0}"
                       "</FirstName><LastName>Last{0}</LastName><SSN>{1:09}</SSN><EmployeeCode>"
                       "{0}</EmployeeCode><HomeDepartment>D{2}</HomeDepartment><HomeLocation>L{3}"
                       "</HomeLocation><HomeSupervisor>S{2}</HomeSupervisor><CardNumber1>{0}"
                       "</CardNumber1><CardNumber2/><CardNumber3/><Home1/><Home2/><Home3/>"
                       "<PayRate0>{4}</PayRate0><PayRate1>0</PayRate1><PayRate2>0</PayRate2>"
                       "<PayRate3>0</PayRate3></Employee><Punches>",
                       1000 + e, 100000000 + e, e % 7, e % 3, 15 + e % 10);
        for (size_t p = 0; p < kPerEmployee && made < punches; ++p, ++made) {
            std::string day = Day(p);
            double rate = 15 + static_cast<double>(e % 10);
            // Within each employee, entry 7 is vacation hours and entry 9 is a bonus with a Pay of
            // 120; the other entries are timed regular work.
            const char* type = p % 10 == 7 ? "Hours" : p % 10 == 9 ? "Pay" : "Times";
            const char* category = p % 10 == 7 ? "VAC" : p % 10 == 9 ? "BONUS" : "REG";
            // Entries 0, 4 and 8 carry 1.5 overtime hours, which makes Hours 9.5. Their overtime
            // rate is 1.5 times the base rate, so a rate of 17 gives 25.5.
            double ot1 = p % 4 == 0 ? 1.5 : 0;
            fmt::format_to(
                std::back_inserter(out),
                "<Punch><id>{0}</id><PunchDate>{1}</PunchDate><Type>{2}</Type><InDT>{1}T08:00:00"
                "</InDT><InUnrounded>{1}T07:58:12</InUnrounded><OutDT>{1}T17:30:00</OutDT>"
                "<OutUnrounded>{1}T17:31:40</OutUnrounded><LunchMinutes>0</LunchMinutes><Hours>"
                "{3}</Hours><NonOTHours>8</NonOTHours><OT1Hours>{4}</OT1Hours><OT1Category>OT1"
                "</OT1Category><OT1PayRate>{5}</OT1PayRate><OT2Hours>0</OT2Hours><OT2Category>OT2"
                "</OT2Category><OT2PayRate>0</OT2PayRate><PayRate>{6}</PayRate><ApplicablePayRate>"
                "{6}</ApplicablePayRate><Category>{7}</Category><I>0</I><J>0</J><K>0</K><X>J{8}</X>"
                "<Y/><Z/><Pay>{9}</Pay></Punch>",
                made, day, type, 8 + ot1, ot1, rate * 1.5, rate, category, p % 3,
                p % 10 == 9 ? 120 : 0);
        }
        out += "</Punches></Card>";
    }
    out += "</Cards></CardReport></response>";
    return out;
}

// Returns a string literal, so the pointer stays valid for the whole program. The table maps each
// category name to a pay code, with E01 as the default.
const char* PlusTranslationConfiguration() {
    return "<Value name=\"table\">Regular=E01\nOvertime=E02\nDoubletime=E03\nVacation=E05\n"
           "Bonus=E10</Value><Value name=\"default\">E01</Value>";
}

std::string MakePlusTimeCards(size_t lines) {
    std::string out;
    out.reserve(lines * 700 + 4096);
    out += "<UnfinalizedPayroll><TimeCards>";
    size_t employees = (lines + kPerEmployee - 1) / kPerEmployee;
    size_t made = 0;
    for (size_t e = 0; e < employees; ++e) {
        // The second state, from its effective date on, sets the location to L followed by e % 7.
        // An employee's location therefore changes within the period whenever e % 7 and e % 3
        // differ.
        fmt::format_to(std::back_inserter(out),
                       "<TimeCard><Employee EmployeeCode=\"{0}\" FirstName=\"First{0}\" "
                       "LastName=\"Last{0}\" ExportBlock=\"false\"><States><State><Variables>"
                       "<Variable name=\"Department\">D{1}</Variable><Variable name=\"Location\">"
                       "L{2}</Variable></Variables></State><State><EffectiveDate>2026-12-08"
                       "</EffectiveDate><Variables><Variable name=\"Location\">L{1}</Variable>"
                       "</Variables></State></States></Employee><Lines>",
                       1000 + e, e % 7, e % 3);
        for (size_t l = 0; l < kPerEmployee && made < lines; ++l, ++made) {
            std::string day = Day(l);
            const char* category = l % 10 == 7 ? "Vacation" : l % 10 == 9 ? "Bonus" : "";
            int nonOt = l % 10 == 9 ? 0 : 28800;
            int ot1 = l % 4 == 0 && l % 10 != 9 ? 5400 : 0;
            fmt::format_to(std::back_inserter(out),
                           "<Line IsDeleted=\"false\" TimeCardLineKind=\"Normal\" BaseCategory="
                           "\"{0}\" NonOTSeconds=\"{1}\" OT1Seconds=\"{2}\" OT2Seconds=\"0\" "
                           "InIsMissing=\"false\" OutIsMissing=\"false\"><PostDate>{3}</PostDate>"
                           "<InDT>{3}T08:00:00</InDT><OutDT>{3}T17:30:00</OutDT><Variables>"
                           "<Variable name=\"PAYRATE\">{4}</Variable><Variable name=\"Job\">J{5}"
                           "</Variable><Variable name=\"AMOUNT\">{6}</Variable></Variables></Line>",
                           category, nonOt, ot1, day, 15 + e % 10, l % 3, l % 10 == 9 ? "120" : "");
        }
        out += "</Lines></TimeCard>";
    }
    out += "</TimeCards></UnfinalizedPayroll>";
    return out;
}
