#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/Settings.h"

// A settings store whose every change first asks a guard: the guard throws to refuse the
// change, or returns a token that is held while the change is written.
// Reads go straight to the inner store. A task uses it to refuse edits while it is run.
class TGuardedSettings : public IqzSettings {
  public:
    using TGuard = std::function<std::shared_ptr<void>()>;
    TGuardedSettings(IqzSettingsPtr inner, TGuard guard);

    void Lock() override;
    void Unlock() override;
    void BeginUpdate() override;
    void EndUpdate() override;
    std::string TopNodeName() const override;

    void SetValue(const std::string& path, const TVariant& value) override;
    TVariant GetValue(const std::string& path, const TVariant& defaultValue) override;
    void SetAsString(const std::string& path, const std::string& value) override;
    std::string GetAsString(const std::string& path) override;
    void SetAsInteger(const std::string& path, int64_t value) override;
    int64_t GetAsInteger(const std::string& path) override;
    void SetAsFloat(const std::string& path, double value) override;
    double GetAsFloat(const std::string& path) override;
    void SetAsDateTime(const std::string& path, TDateTime value) override;
    TDateTime GetAsDateTime(const std::string& path) override;
    void SetAsBoolean(const std::string& path, bool value) override;
    bool GetAsBoolean(const std::string& path) override;
    void SetAsBlob(const std::string& path, const std::optional<TBytes>& value) override;
    std::optional<TBytes> GetAsBlob(const std::string& path) override;

    std::vector<std::string> GetValueNames(const std::string& nodePath) override;
    std::vector<std::string> GetChildNodes(const std::string& nodePath) override;
    void DeleteNode(const std::string& nodePath) override;
    void ClearNode(const std::string& nodePath) override;
    void DeleteValue(const std::string& valuePath) override;

  private:
    IqzSettingsPtr inner_;
    TGuard guard_;
};
