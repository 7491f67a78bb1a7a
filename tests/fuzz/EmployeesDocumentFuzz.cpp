// libFuzzer entry for the reader of the time clock employees list.
#include "FuzzSupport.h"
#include "common/Exceptions.h"
#include "timeclock/EmployeesDocument.h"
#include "timeclock/import/CardConversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        TXMLDocPtr doc = ParseXMLText(fuzz_support::Text(data, size), "employees");
        // Missing elements are created when they are accessed instead of failing, so getters on
        // incomplete entries reach deeper code.
        doc->SetCreateMissingOnAccess(true);
        TXMLNewDataSet list(doc);
        for (int i = 0; i < list.Count(); ++i) {
            TXMLEmployees e = list.Employees(i);
            // Each getter on its own: one bad value must not hide the others.
            auto read = [](auto&& getter) {
                try {
                    getter();
                } catch (const EqzException&) {
                }
            };
            read([&] { return e.Employee(); });
            // The results are joined only to make each getter run; the values are thrown away.
            read([&] { return e.EmployeeCode() + e.FirstName() + e.LastName() + e.StartDate(); });
            read([&] { return e.EndDate() + e.PayRate0() + e.AlternatePayRates() + e.Options(); });
            read([&] { return e.LunchMinutes(); });
            read([&] { return e.AutoLunchHours(); });
            read([&] { return e.ExportBlock(); });
        }
        auto logger = fuzz_support::QuietLogger();
        // Runs the blocked-employee check over the same list, logging to a logger without outputs;
        // an exception here ends this input.
        GetBlockedEmployees(*logger, list);
    } catch (const EqzException&) {
    }
    return 0;
}
