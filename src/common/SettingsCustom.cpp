/*
 * Implements the typed getters and setters of a settings store on top of SetValue, GetValue,
 * SetBlob and GetBlob. Each getter holds mutex_ and asks GetValue for a default of the wanted
 * kind. It then converts the result and turns any std::exception into that kind's empty value,
 * except ESettingsDatabaseError, which passes through. BeginUpdate and EndUpdate only lock and
 * unlock that mutex, so every BeginUpdate needs a matching EndUpdate.
 */
#include "common/SettingsCustom.h"

#include "common/PathHelpers.h"
#include "common/RegistryDatabase.h"
#include "common/TextUtils.h"

// A blank name stays empty; any other name is trimmed and then normalised.
TqzCustomSettings::TqzCustomSettings(const std::string& topNodeName) {
    std::string top = Trim(topNodeName);
    topNodeName_ = top.empty() ? top : NormalizePath(top);
}

void TqzCustomSettings::Lock() {
    mutex_.lock();
}
void TqzCustomSettings::Unlock() {
    mutex_.unlock();
}
void TqzCustomSettings::BeginUpdate() {
    Lock();
}
void TqzCustomSettings::EndUpdate() {
    Unlock();
}
std::string TqzCustomSettings::TopNodeName() const {
    return topNodeName_;
}

void TqzCustomSettings::SetAsString(const std::string& path, const std::string& value) {
    SetValue(path, TVariant(value));
}

std::string TqzCustomSettings::GetAsString(const std::string& path) {
    TGuard guard(mutex_);
    try {
        return GetValue(path, TVariant(std::string())).AsText();
    } catch (const ESettingsDatabaseError&) {
        throw;  // an unreadable tree is never read as defaults
    } catch (const std::exception&) {
        return {};
    }
}

void TqzCustomSettings::SetAsInteger(const std::string& path, int64_t value) {
    SetValue(path, TVariant(value));
}

int64_t TqzCustomSettings::GetAsInteger(const std::string& path) {
    TGuard guard(mutex_);
    try {
        return GetValue(path, TVariant(int64_t{0})).AsInteger();
    } catch (const ESettingsDatabaseError&) {
        throw;  // an unreadable tree is never read as defaults
    } catch (const std::exception&) {
        return 0;
    }
}

void TqzCustomSettings::SetAsFloat(const std::string& path, double value) {
    SetValue(path, TVariant(value));
}

double TqzCustomSettings::GetAsFloat(const std::string& path) {
    TGuard guard(mutex_);
    try {
        return GetValue(path, TVariant(0.0)).AsFloat();
    } catch (const ESettingsDatabaseError&) {
        throw;  // an unreadable tree is never read as defaults
    } catch (const std::exception&) {
        return 0.0;
    }
}

void TqzCustomSettings::SetAsDateTime(const std::string& path, TDateTime value) {
    SetValue(path, TVariant(DateToText(value)));
}

TDateTime TqzCustomSettings::GetAsDateTime(const std::string& path) {
    TGuard guard(mutex_);
    try {
        // Dates are kept as text from DateToText, so a stored value that TextToDate rejects with
        // an exception reads as TDateTime().
        return TextToDate(GetValue(path, TVariant(std::string())).AsText());
    } catch (const ESettingsDatabaseError&) {
        throw;  // an unreadable tree is never read as defaults
    } catch (const std::exception&) {
        return TDateTime();
    }
}

void TqzCustomSettings::SetAsBoolean(const std::string& path, bool value) {
    SetValue(path, TVariant(value));
}

bool TqzCustomSettings::GetAsBoolean(const std::string& path) {
    TGuard guard(mutex_);
    try {
        return GetValue(path, TVariant(false)).AsBoolean();
    } catch (const ESettingsDatabaseError&) {
        throw;  // an unreadable tree is never read as defaults
    } catch (const std::exception&) {
        return false;
    }
}

void TqzCustomSettings::SetAsBlob(const std::string& path, const std::optional<TBytes>& value) {
    // Unlike the typed getters, blob access does not turn errors into an empty result.
    TGuard guard(mutex_);
    SetBlob(path, value);
}

std::optional<TBytes> TqzCustomSettings::GetAsBlob(const std::string& path) {
    TGuard guard(mutex_);
    return GetBlob(path);
}

// Each value is deleted, then each child node as a whole; the node itself remains. The separator
// is added only when missing, so "A" and "A\" give the same child paths.
void TqzCustomSettings::ClearNode(const std::string& nodePath) {
    TGuard guard(mutex_);
    std::string node = nodePath;
    if (!node.empty() && node.back() != '\\') node += '\\';
    for (const std::string& name : GetValueNames(nodePath)) DeleteValue(node + name);
    for (const std::string& child : GetChildNodes(nodePath)) DeleteNode(node + child);
}

// Example: a stored "42" with an integer default gives 42. An empty text gives the default. With a
// null default the text comes back as a string, or as null when it is empty. A text that fails to
// convert gives the default.
TVariant TqzCustomSettings::ConvertStoredText(const std::string& text,
                                              const TVariant& defaultValue) {
    if (defaultValue.IsNull()) return text.empty() ? TVariant() : TVariant(text);
    if (text.empty()) return defaultValue;
    try {
        return TVariant(text).ConvertTo(defaultValue.Kind());
    } catch (const std::exception&) {
        return defaultValue;
    }
}

// Components left empty by doubled or outer separators are dropped, so "\A\\B\" gives A and B.
std::vector<std::string> SplitSettingsPath(const std::string& path) {
    std::vector<std::string> parts;
    for (std::string& part : SplitString(path, '\\'))
        if (!part.empty()) parts.push_back(std::move(part));
    return parts;
}
