#pragma once

#include <string>
#include <unordered_set>

#include "common/ConnectionSettings.h"
#include "log/Logger.h"
#include "payroll/VelAPIConnection.h"
#include "payroll/tcimport/TimeClockRec.h"
#include "timeclock/import/ImportProblems.h"

// The checks of converted lines that need more than one card: made before anything is sent,
// so that the operator sees what the payroll server would reject or book twice.

// The trimmed custom employee numbers of the company's payroll employees (the employee list the
// export reads as well).
std::unordered_set<std::string> GetPayrollEmployeeCodes(IVelAPIConnection& payroll,
                                                        ICommonLogger& logger,
                                                        const TVelCompanyDef& company);

// A warning for each employee of the lines whose code the payroll company does not have (the
// payroll server looks employees up by trimmed custom number), with the first date and the
// number of lines.
void FindUnknownEmployees(const TTimeClockRecs& recs, const std::unordered_set<std::string>& known,
                          TImportProblems& problems);

// A warning for each punch (employee, date, in and out) whose lines occur more than once: the
// time clock holds the same punch twice and both would be imported. Lines without punch times
// are not compared (several entries of hours on one day are ordinary).
void FindDuplicatePunches(const TTimeClockRecs& recs, TImportProblems& problems);
