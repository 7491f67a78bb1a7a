#pragma once

#include <string>

#include "log/Logger.h"
#include "payroll/tcimport/TimeClockRec.h"

// The payroll server's time clock import file: no header, one line of 30 comma-separated
// values per record, each line ended by a carriage return and line feed.

// One line of the file, with its line end.
std::string TimeClockRecToText(const TTimeClockRec& rec, ICommonLogger& logger);

// The whole file: the lines of every record in array order; no records give an empty text.
std::string TimeClockRecsToText(const TTimeClockRecs& recs, ICommonLogger& logger);

// The number of lines of a file text (a last line without a line end counts too).
size_t CountImportFileLines(const std::string& text);
