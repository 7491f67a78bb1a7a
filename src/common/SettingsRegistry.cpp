/*
 * Keeps settings in a TRegistryDatabase, each node mapped to a key built from the root path, the
 * top node and the node path, and each value to a name under that key. Reads turn string, DWORD
 * and binary values into text for ConvertStoredText. On any error except ESettingsDatabaseError,
 * which is passed on, they fall back to the caller's default; writes catch nothing. An empty text
 * or empty blob deletes the value rather than storing it, and a PasswordHex value is written only
 * inside a transaction that first checks the pass phrase.
 */
#include "common/SettingsRegistry.h"

#include "common/AppConfig.h"
#include "common/AppConstants.h"
#include "common/Exceptions.h"
#include "common/PassPhraseRecord.h"
#include "common/PathHelpers.h"
#include "common/TextUtils.h"

// The root key is ignored, and a store built this way gets a new TRegistryDatabase of its own;
// stores that must share one database use the other constructor.
TqzSettingsRegistry::TqzSettingsRegistry(TRegistryRootKey rootKey, const std::string& rootPath,
                                         const std::string& topNodeName)
    : TqzSettingsRegistry(std::make_shared<TRegistryDatabase>(), rootPath, topNodeName) {
    (void)rootKey;  // HKEY_CURRENT_USER is the only tree kept
}

TqzSettingsRegistry::TqzSettingsRegistry(std::shared_ptr<TRegistryDatabase> database,
                                         const std::string& rootPath,
                                         const std::string& topNodeName)
    : TqzCustomSettings(topNodeName), database_(std::move(database)), rootPath_(rootPath) {}

std::string TqzSettingsRegistry::KeyOf(const std::string& nodePath) const {
    // The top node and node path are joined with no separator, so the node path brings its own
    // leading backslash; CanonicalRegistryKey then shapes the joined text.
    return CanonicalRegistryKey(rootPath_ + "\\" + TopNodeName() + nodePath);
}

void TqzSettingsRegistry::SplitValuePath(const std::string& path, std::string& key,
                                         std::string& name) const {
    std::string node = path;
    name = GetPrevStrValue(node, "\\");
    key = KeyOf(node);
}

TVariant TqzSettingsRegistry::GetValue(const std::string& path, const TVariant& defaultValue) {
    TGuard guard(Mutex());
    try {
        if (defaultValue.Kind() == TVariantKind::Blob) {
            std::optional<TBytes> blob = GetBlob(path);
            return blob ? TVariant(std::move(*blob)) : defaultValue;
        }
        std::string key, name;
        SplitValuePath(path, key, name);
        std::optional<TRegValue> value = database_->ReadValue(key, name);
        if (!value) return defaultValue;
        std::string text;
        // Example: a DWORD 42 becomes "42", which an integer default turns into 42 and a Null
        // default keeps as text; binary bytes become text byte for byte.
        switch (value->Type) {
            case TRegValueType::String:
                text = value->Text;
                break;
            case TRegValueType::Dword:
                text = std::to_string(value->Number);
                break;
            case TRegValueType::Binary:
                text.assign(value->Bytes.begin(), value->Bytes.end());
                break;
        }
        return ConvertStoredText(text, defaultValue);
    } catch (const ESettingsDatabaseError&) {
        throw;
    } catch (const std::exception&) {
        return defaultValue;
    }
}

std::optional<TBytes> TqzSettingsRegistry::GetBlob(const std::string& path) {
    TGuard guard(Mutex());
    try {
        std::string key, name;
        SplitValuePath(path, key, name);
        std::optional<TRegValue> value = database_->ReadValue(key, name);
        if (!value) return std::nullopt;
        // "Blob type is not supported": any other stored type reads as no blob.
        if (value->Type != TRegValueType::Binary || value->Bytes.empty()) return std::nullopt;
        return value->Bytes;
    } catch (const ESettingsDatabaseError&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void TqzSettingsRegistry::SetValue(const std::string& path, const TVariant& value) {
    TGuard guard(Mutex());
    if (value.Kind() == TVariantKind::Blob) {
        SetBlob(path, value.AsBytes());
        return;
    }
    std::string text =
        value.Kind() == TVariantKind::Boolean ? (value.AsBoolean() ? "1" : "0") : value.AsText();
    std::string key, name;
    SplitValuePath(path, key, name);
    // Checking KeyExists first means clearing a value under a node never written leaves the tree
    // untouched.
    if (text.empty()) {
        // An empty text deletes the value and never creates the key.
        if (database_->KeyExists(key)) database_->DeleteValue(key, name);
        return;
    }
    TRegValue stored;
    stored.Text = text;
    if (!SameText(name, "PasswordHex")) {
        database_->WriteValue(key, name, stored);
        return;
    }
    // Every stored password is protected with this program's pass phrase: refused once rekey
    // has put another in the database, in the transaction that would write it.
    database_->Transaction([&] {
        CheckPassPhraseForWriting(*database_, GetAppConfig().PasswordPassPhrase);
        database_->WriteValue(key, name, stored);
    });
}

void TqzSettingsRegistry::SetBlob(const std::string& path, const std::optional<TBytes>& value) {
    TGuard guard(Mutex());
    std::string key, name;
    SplitValuePath(path, key, name);
    // No blob and an empty blob both delete the value, so the registry cannot tell them apart and
    // GetBlob reads either as none.
    if (!value || value->empty()) {
        if (database_->KeyExists(key)) database_->DeleteValue(key, name);
        return;
    }
    TRegValue stored;
    stored.Type = TRegValueType::Binary;
    stored.Bytes = *value;
    database_->WriteValue(key, name, stored);
}

std::vector<std::string> TqzSettingsRegistry::GetValueNames(const std::string& nodePath) {
    TGuard guard(Mutex());
    return database_->ValueNames(KeyOf(nodePath));
}

std::vector<std::string> TqzSettingsRegistry::GetChildNodes(const std::string& nodePath) {
    TGuard guard(Mutex());
    return database_->SubKeys(KeyOf(nodePath));
}

void TqzSettingsRegistry::DeleteNode(const std::string& nodePath) {
    TGuard guard(Mutex());
    database_->DeleteKey(KeyOf(nodePath));
}

void TqzSettingsRegistry::DeleteValue(const std::string& valuePath) {
    TGuard guard(Mutex());
    std::string key, name;
    SplitValuePath(valuePath, key, name);
    if (database_->KeyExists(key)) database_->DeleteValue(key, name);
}

std::string AppSettingsRootPath() {
    const TAppConstants& constants = AppConstants();
    std::string path = "Software\\Quillon\\" + constants.ExecutableName;
    // Example: program Tool, version 2 and no suffix add "\Tool\2" to the fixed prefix; version 0
    // with suffix Pro adds "\Tool\Pro".
    if (constants.SettingsVersion > 0) path += "\\" + std::to_string(constants.SettingsVersion);
    if (!constants.EditionSuffix.empty()) path += "\\" + constants.EditionSuffix;
    return path;
}

IqzSettingsPtr AppSettings() {
    // Each call makes a new store with an empty top node, so node paths start right at the root
    // path.
    return std::make_shared<TqzSettingsRegistry>(TRegistryRootKey::CurrentUser,
                                                 AppSettingsRootPath());
}

void CheckAppSettingsUsable() {
    // The database object is a temporary, opened on the default file just for the check and
    // dropped when the check returns.
    TRegistryDatabase(TRegistryDatabase::DefaultFileName()).CheckIntegrity();
}
