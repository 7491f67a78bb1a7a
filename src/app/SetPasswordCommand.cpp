#include "app/SetPasswordCommand.h"

#include <istream>

#include "common/PasswordProtection.h"

namespace {

int SetPassword(TSettingsToolContext& ctx, const std::vector<std::string>& args) {
    std::string password;
    std::getline(ctx.In, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    std::string key = ctx.KeyOf(args[0]);
    TRegValue stored;
    stored.Text = ProtectPassword(password);
    ctx.Database->Transaction([&] {
        ctx.Database->CreateKey(key);
        ctx.Database->WriteValue(key, "PasswordHex", stored);
        if (ctx.Database->ReadValue(key, "Password")) ctx.Database->DeleteValue(key, "Password");
    });
    return 0;
}

}  // namespace

TSettingsToolCommand SetPasswordCommand() {
    return {"set-password",
            "NODE",
            "store the password read from standard input in NODE\\PasswordHex, protected",
            1,
            1,
            SetPassword};
}
