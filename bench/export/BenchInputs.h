#pragma once

#include <map>
#include <string>

// The texts one benchmark size works on, made by make_export_bench_data.py (run with python3,
// its arguments as an array) into a fresh folder that is removed afterwards.
struct TExportBenchInputs {
    std::map<std::string, std::string> PayrollAnswers;  // query file name -> XML-RPC answer
    std::string EmployeesDocument;                      // GetEmployees result
    std::string TimeCardsDocument;                      // GetUnfinalizedPayroll document
};

TExportBenchInputs MakeExportBenchInputs(int employees, const std::string& day);
