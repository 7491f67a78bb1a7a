/*
 * Wraps another settings store so that every change first calls the guard and keeps the token it
 * returns until the inner store has written the change, while reads pass straight through. Lock,
 * Unlock, BeginUpdate, EndUpdate and TopNodeName are forwarded without the guard. If the guard
 * throws, the inner store is never called for that change.
 */
#include "scheduler/GuardedSettings.h"

#include <utility>

TGuardedSettings::TGuardedSettings(IqzSettingsPtr inner, TGuard guard)
    : inner_(std::move(inner)), guard_(std::move(guard)) {}

// These calls reach the inner store unguarded, so an update batch can be opened and closed even
// while changes are refused; only the writes inside it are checked.
void TGuardedSettings::Lock() {
    inner_->Lock();
}
void TGuardedSettings::Unlock() {
    inner_->Unlock();
}
void TGuardedSettings::BeginUpdate() {
    inner_->BeginUpdate();
}
void TGuardedSettings::EndUpdate() {
    inner_->EndUpdate();
}
std::string TGuardedSettings::TopNodeName() const {
    return inner_->TopNodeName();
}

void TGuardedSettings::SetValue(const std::string& path, const TVariant& value) {
    // The token stays in hold until the function returns, so it is released only after the inner
    // write has finished; a throwing guard leaves the inner store untouched.
    auto hold = guard_();
    inner_->SetValue(path, value);
}
// Reads never call the guard, so values stay readable while changes are refused.
TVariant TGuardedSettings::GetValue(const std::string& path, const TVariant& defaultValue) {
    return inner_->GetValue(path, defaultValue);
}
void TGuardedSettings::SetAsString(const std::string& path, const std::string& value) {
    auto hold = guard_();
    inner_->SetAsString(path, value);
}
std::string TGuardedSettings::GetAsString(const std::string& path) {
    return inner_->GetAsString(path);
}
void TGuardedSettings::SetAsInteger(const std::string& path, int64_t value) {
    auto hold = guard_();
    inner_->SetAsInteger(path, value);
}
int64_t TGuardedSettings::GetAsInteger(const std::string& path) {
    return inner_->GetAsInteger(path);
}
void TGuardedSettings::SetAsFloat(const std::string& path, double value) {
    auto hold = guard_();
    inner_->SetAsFloat(path, value);
}
double TGuardedSettings::GetAsFloat(const std::string& path) {
    return inner_->GetAsFloat(path);
}
void TGuardedSettings::SetAsDateTime(const std::string& path, TDateTime value) {
    auto hold = guard_();
    inner_->SetAsDateTime(path, value);
}
TDateTime TGuardedSettings::GetAsDateTime(const std::string& path) {
    return inner_->GetAsDateTime(path);
}
void TGuardedSettings::SetAsBoolean(const std::string& path, bool value) {
    auto hold = guard_();
    inner_->SetAsBoolean(path, value);
}
bool TGuardedSettings::GetAsBoolean(const std::string& path) {
    return inner_->GetAsBoolean(path);
}
void TGuardedSettings::SetAsBlob(const std::string& path, const std::optional<TBytes>& value) {
    auto hold = guard_();
    inner_->SetAsBlob(path, value);
}
std::optional<TBytes> TGuardedSettings::GetAsBlob(const std::string& path) {
    return inner_->GetAsBlob(path);
}
std::vector<std::string> TGuardedSettings::GetValueNames(const std::string& nodePath) {
    return inner_->GetValueNames(nodePath);
}
std::vector<std::string> TGuardedSettings::GetChildNodes(const std::string& nodePath) {
    return inner_->GetChildNodes(nodePath);
}
// A whole node deletion or clearing is covered by one token, held for the entire inner operation.
void TGuardedSettings::DeleteNode(const std::string& nodePath) {
    auto hold = guard_();
    inner_->DeleteNode(nodePath);
}
void TGuardedSettings::ClearNode(const std::string& nodePath) {
    auto hold = guard_();
    inner_->ClearNode(nodePath);
}
void TGuardedSettings::DeleteValue(const std::string& valuePath) {
    auto hold = guard_();
    inner_->DeleteValue(valuePath);
}
