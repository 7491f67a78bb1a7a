#pragma once

#include <string>
#include <vector>

#include "log/Logger.h"

// Translates the pay code categories of a classic TimeWorks site into payroll E/D codes,
// from the two parallel lists of the site cards document. A codes list one item longer than
// the categories list ends with the default code for every unlisted category.
class TClassicPayCodeTranslator {
  public:
    TClassicPayCodeTranslator(const std::string& categories, ICommonLogger& logger,
                              const std::string& codes);

    std::string Translate(const std::string& category) const;

  private:
    std::string Lookup(const std::string& wanted) const;

    std::vector<std::string> categories_;  // trimmed, for matching
    std::vector<std::string> codes_;
    ICommonLogger& logger_;
};
