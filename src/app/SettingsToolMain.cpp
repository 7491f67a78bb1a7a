// velmora-tw-settings: the settings tree of velmora-tw-import from the command line.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/SettingsTool.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return RunSettingsTool(args, std::cin, std::cout, std::cerr, ::isatty(STDIN_FILENO) == 1);
}
