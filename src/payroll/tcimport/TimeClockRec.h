#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/SharedText.h"

// One line of a payroll batch's time clock import: filled by the card conversion, written to
// the import file. An optional value that is empty is absent (null), which is not zero. A pay
// period has hundreds of thousands of lines repeating a few texts: the lines share them.
struct TTimeClockRec {
    TSharedText EECode;  // the payroll's custom employee number
    TSharedText FirstName;
    TSharedText LastName;
    TSharedText SSN;     // classic sites only
    TSharedText EDCode;  // written as two columns: its first character and the rest
    std::optional<double> Rate;
    std::optional<double> Hours;
    std::optional<double> Amount;
    std::optional<TDateTime> PunchDate;
    std::optional<TDateTime> PunchIn;
    std::optional<TDateTime> PunchOut;
    TSharedText Division;
    TSharedText Branch;
    TSharedText Department;
    TSharedText Team;
    TSharedText Spare;  // never filled; keeps its column in the file
    TSharedText Job;
    TSharedText Shift;
    TSharedText RateCode;
    TSharedText WorkComp;
};

using TTimeClockRecs = std::vector<TTimeClockRec>;
