#pragma once

#include <memory>
#include <string>

#include "common/RegistryDatabase.h"
#include "common/SettingsCustom.h"

// The registry root keys this system uses.
enum class TRegistryRootKey { CurrentUser };

// Settings kept in the per-user registry tree: the key of a node is the root path, the top
// node and the node path joined. Texts, numbers, dates and booleans are kept as strings
// (booleans as "1"/"0"), blobs as binary values. Reads give the caller's default for a missing
// value and raise only when the database cannot be read (ESettingsDatabaseError); writes raise
// when the tree cannot be written.
class TqzSettingsRegistry : public TqzCustomSettings {
  public:
    TqzSettingsRegistry(TRegistryRootKey rootKey, const std::string& rootPath,
                        const std::string& topNodeName = {});
    // A tree kept in another database file (tests, tools).
    TqzSettingsRegistry(std::shared_ptr<TRegistryDatabase> database, const std::string& rootPath,
                        const std::string& topNodeName = {});

    void SetValue(const std::string& path, const TVariant& value) override;
    TVariant GetValue(const std::string& path, const TVariant& defaultValue) override;
    std::vector<std::string> GetValueNames(const std::string& nodePath) override;
    std::vector<std::string> GetChildNodes(const std::string& nodePath) override;
    void DeleteNode(const std::string& nodePath) override;
    void DeleteValue(const std::string& valuePath) override;

    const std::string& RootPath() const { return rootPath_; }

  protected:
    void SetBlob(const std::string& path, const std::optional<TBytes>& value) override;
    std::optional<TBytes> GetBlob(const std::string& path) override;

  private:
    std::string KeyOf(const std::string& nodePath) const;
    void SplitValuePath(const std::string& path, std::string& key, std::string& name) const;

    std::shared_ptr<TRegistryDatabase> database_;
    std::string rootPath_;
};

// Software\Quillon\<program>\<SettingsVersion>\<EditionSuffix>: the root of the application's
// settings (the version only when above 0, the suffix only when not empty).
std::string AppSettingsRootPath();

// A new store on the per-user application settings tree.
IqzSettingsPtr AppSettings();

// Raises EqzException when the per-user settings cannot be used: no home folder, or a settings
// database that cannot be read. The programs call it before anything else.
void CheckAppSettingsUsable();
