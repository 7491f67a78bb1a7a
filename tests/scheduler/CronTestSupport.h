#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace cron_test {

// A stand-in for the crontab program that keeps the table in a file of the test: "-l" prints
// it (or "no crontab for ..." and exit code 1), "-r" removes it, "FILE" installs FILE unless it
// contains the word REFUSE (then "bad table" and exit code 2).
class TFakeCrontab {
  public:
    explicit TFakeCrontab(const testing_support::TempDir& dir)
        : table_(dir.File("table")), program_(dir.File("fake-crontab")) {
        testing_support::WriteFileText(
            program_, "#!/bin/sh\nTABLE='" + table_ +
                          "'\n"
                          "case \"$1\" in\n"
                          "  -l) if [ -f \"$TABLE\" ]; then cat \"$TABLE\"; else echo \"no crontab "
                          "for $(id -un)\" >&2; exit 1; fi ;;\n"
                          "  -r) rm -f \"$TABLE\" ;;\n"
                          "  *) if grep -q REFUSE \"$1\"; then echo 'bad table' >&2; exit 2; fi; "
                          "cp \"$1\" \"$TABLE\" ;;\n"
                          "esac\n");
        chmod(program_.c_str(), 0755);
    }
    const std::string& Program() const { return program_; }
    const std::string& TableFile() const { return table_; }
    std::string Table() const {
        return std::filesystem::exists(table_) ? testing_support::ReadFileText(table_) : "";
    }
    void SetTable(const std::string& text) const { testing_support::WriteFileText(table_, text); }

  private:
    std::string table_, program_;
};

// What cron hands to /bin/sh for a job command: "\\%" becomes "%", and an unescaped "%"
// ends the command (what follows is the job's input, dropped here).
inline std::string CronCommand(const std::string& command) {
    std::string out;
    for (size_t i = 0; i < command.size(); ++i) {
        if (command[i] == '\\' && i + 1 < command.size() && command[i + 1] == '%') {
            out += '%';
            ++i;
        } else if (command[i] == '%') {
            break;
        } else {
            out += command[i];
        }
    }
    return out;
}

}  // namespace cron_test
