#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Variant.h"

// A tree of nodes holding named values under backslash-separated paths; the last component
// of a value path is the value name. Getters return the caller's default for a missing value.
// Implementations: the per-user registry tree (SQLite) and INI files.
class IqzSettings {
public:
    virtual ~IqzSettings() = default;

    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual std::string TopNodeName() const = 0;

    virtual void SetValue(const std::string& path, const TVariant& value) = 0;
    // The default also fixes the kind of the result.
    virtual TVariant GetValue(const std::string& path, const TVariant& defaultValue) = 0;

    virtual void SetAsString(const std::string& path, const std::string& value) = 0;
    virtual std::string GetAsString(const std::string& path) = 0;
    virtual void SetAsInteger(const std::string& path, int64_t value) = 0;
    virtual int64_t GetAsInteger(const std::string& path) = 0;
    virtual void SetAsFloat(const std::string& path, double value) = 0;
    virtual double GetAsFloat(const std::string& path) = 0;
    virtual void SetAsDateTime(const std::string& path, TDateTime value) = 0;
    virtual TDateTime GetAsDateTime(const std::string& path) = 0;
    virtual void SetAsBoolean(const std::string& path, bool value) = 0;
    virtual bool GetAsBoolean(const std::string& path) = 0;
    // No bytes deletes the blob.
    virtual void SetAsBlob(const std::string& path, const std::optional<TBytes>& value) = 0;
    virtual std::optional<TBytes> GetAsBlob(const std::string& path) = 0;

    virtual std::vector<std::string> GetValueNames(const std::string& nodePath) = 0;
    virtual std::vector<std::string> GetChildNodes(const std::string& nodePath) = 0;
    virtual void DeleteNode(const std::string& nodePath) = 0;
    virtual void ClearNode(const std::string& nodePath) = 0;
    virtual void DeleteValue(const std::string& valuePath) = 0;
};

using IqzSettingsPtr = std::shared_ptr<IqzSettings>;
