/*
 * Turns a classic site's pay code category into an E/D code by position: the constructor splits
 * the two "|" lists once, and Translate trims and logs the asked category, then hands it to
 * Lookup.
 */
#include "timeclock/import/ClassicPayCodeTranslator.h"

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "timeclock/import/ImportText.h"

TClassicPayCodeTranslator::TClassicPayCodeTranslator(const std::string& categories,
                                                     ICommonLogger& logger,
                                                     const std::string& codes)
    : logger_(logger) {
    logger_.LogContextItem("Pay Code Categories", categories);
    logger_.LogContextItem("Pay Codes", codes);
    categories_ = SplitByChar(Trim(categories), '|');
    // Categories are trimmed here so Lookup can compare them exactly; codes are trimmed only when
    // one is returned.
    for (auto& category : categories_) category = Trim(category);
    codes_ = SplitByChar(Trim(codes), '|');
}

std::string TClassicPayCodeTranslator::Translate(const std::string& category) const {
    TLogBlockScope block(logger_, "Translating TimeWorks pay code category into pay code");
    std::string code;
    try {
        logger_.LogContextItem("Pay code category", category);
        code = Lookup(Trim(category));
    } catch (...) {
        logger_.PassthroughException();
    }
    return code;
}

std::string TClassicPayCodeTranslator::Lookup(const std::string& wanted) const {
    for (size_t i = 0; i < categories_.size(); ++i) {
        if (categories_[i] != wanted) continue;
        // A category with no code at its position throws, e.g. categories "A|B|C" with codes "1|2"
        // fail for "C" at index 2.
        if (i >= codes_.size())
            throw EqzException(Format("List index out of bounds (%d)", static_cast<int>(i)));
        return Trim(codes_[i]);
    }
    // With no match, a codes list one item longer ends with a default: categories "A|B" with codes
    // "1|2|9" give "9" for "C", while "1|2" throws.
    if (codes_.size() == categories_.size() + 1) return Trim(codes_.back());
    throw EqzException(Format(
        "Cannot translate TimeWorks pay code category <%s>\r\nUse TimeWorks's Accountant Menu - "
        "Pay Code Translation page to specify an E/D code for this pay code category",
        wanted));
}
