/*
 * Hands the arguments after the program name, and the standard streams, to RunLedgerTool.
 */
#include <iostream>
#include <string>
#include <vector>

#include "payroll/tcimport/LedgerTool.h"

int main(int argc, char** argv) {
    return RunLedgerTool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
