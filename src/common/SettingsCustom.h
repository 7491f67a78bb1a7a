#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/Settings.h"

// The part every settings flavour shares: the lock, the top node name, the typed getters and
// setters and ClearNode, all written in terms of the few primitives a flavour provides.
// Every operation holds the store's re-entrant lock for its whole duration.
class TqzCustomSettings : public IqzSettings {
  public:
    explicit TqzCustomSettings(const std::string& topNodeName);

    void Lock() override;
    void Unlock() override;
    void BeginUpdate() override;
    void EndUpdate() override;
    std::string TopNodeName() const override;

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

    void ClearNode(const std::string& nodePath) override;

  protected:
    using TGuard = std::lock_guard<std::recursive_mutex>;
    std::recursive_mutex& Mutex() { return mutex_; }

    // Blobs need "none" as well as "empty", which a variant default cannot say.
    virtual void SetBlob(const std::string& path, const std::optional<TBytes>& value) = 0;
    virtual std::optional<TBytes> GetBlob(const std::string& path) = 0;

    // The text read for a value converted to the kind of the caller's default; the default
    // when the text is empty or does not convert. A Null default gives the text itself.
    static TVariant ConvertStoredText(const std::string& text, const TVariant& defaultValue);

  private:
    std::recursive_mutex mutex_;
    std::string topNodeName_;
};

// The components of a backslash-separated path, empty components dropped.
std::vector<std::string> SplitSettingsPath(const std::string& path);
