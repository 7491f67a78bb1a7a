#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/DateTime.h"

// One line of a payroll batch's time clock import: filled by the card conversion, written to
// the import file. An optional value that is empty is absent (null), which is not zero.
struct TTimeClockRec {
    std::string EECode;  // the payroll's custom employee number
    std::string FirstName;
    std::string LastName;
    std::string SSN;     // classic sites only
    std::string EDCode;  // written as two columns: its first character and the rest
    std::optional<double> Rate;
    std::optional<double> Hours;
    std::optional<double> Amount;
    std::optional<TDateTime> PunchDate;
    std::optional<TDateTime> PunchIn;
    std::optional<TDateTime> PunchOut;
    std::string Division;
    std::string Branch;
    std::string Department;
    std::string Team;
    std::string Spare;  // never filled; keeps its column in the file
    std::string Job;
    std::string Shift;
    std::string RateCode;
    std::string WorkComp;
};

using TTimeClockRecs = std::vector<TTimeClockRec>;
