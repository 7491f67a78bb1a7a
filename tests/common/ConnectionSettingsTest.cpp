/*
 * Tests saving and loading connection settings and company keys against both an INI file store and
 * a registry-database store, checking what is actually stored as well as what loads back. A log
 * fixture attaches a sink that records every logged message, so tests can count the exceptions
 * that loading logs instead of raising. Each parameterized test gets a fresh temporary directory
 * and store from SetUp. The last test uses no store and checks path building, equality of company
 * keys and the context that logging a key adds.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/ConnectionSettings.h"
#include "common/Exceptions.h"
#include "common/PasswordProtection.h"
#include "common/SettingsINI.h"
#include "common/SettingsRegistry.h"
#include "log/LoggerCore.h"
#include "support/TestSupport.h"

namespace {

using testing_support::TempDir;

// Keeps one entry per notification: the newest message of the latest log state, so Messages lists
// logged messages in the order they arrived.
class TMessageSink : public TLoggerEventSink {
  public:
    std::vector<TLogMessage> Messages;
    void MessageLogged(const TLogState& s) override {
        Messages.push_back(s.Last().Messages.back());
    }
    int Count(TLogMessageKind kind) const {
        int n = 0;
        // The comparison adds 1 for each message of the given kind and 0 for any other.
        for (const auto& m : Messages) n += m.Kind == kind;
        return n;
    }
};

// The sink is advised on the stateful logger before the exception and common loggers are wrapped
// around it, so anything logged through Logger reaches Sink.
struct TLogFixture {
    IStatefulLoggerPtr Stateful = CreateStatefulLogger("Test application");
    std::shared_ptr<TMessageSink> Sink = std::make_shared<TMessageSink>();
    ICommonLoggerPtr Logger;
    TLogFixture() {
        Stateful->Advise(Sink);
        Logger = CreateCommonLogger(CreateExceptionLogger(Stateful));
    }
    // Pairs the Advise in the constructor so the sink does not stay attached after the fixture is
    // gone.
    ~TLogFixture() { Stateful->UnAdvise(Sink); }
};

// Each test runs against both flavours of the store.
class ConnectionSettings : public ::testing::TestWithParam<std::string> {
  protected:
    // The parameter "ini" selects an INI file with an empty section, and any other value selects a
    // registry database under a fixed root; both files live in dir_, so every test starts from an
    // empty store.
    void SetUp() override {
        if (GetParam() == "ini")
            settings_ = std::make_shared<TqzSettingsINI>(dir_.File("settings.ini"), "");
        else
            settings_ = std::make_shared<TqzSettingsRegistry>(
                std::make_shared<TRegistryDatabase>(dir_.File("registry.db")), "Software\\Test");
    }
    IqzSettings& Settings() { return *settings_; }

    // Members are destroyed in reverse order, so the store is released before the temporary
    // directory holding its file is removed.
    TempDir dir_;
    IqzSettingsPtr settings_;
    TLogFixture log_;
};

// Hex length follows whole blocks: 16 characters give 32 hex digits, 17 give 64, and an empty
// password stores nothing.
TEST_P(ConnectionSettings, RoundTripStoresOnlyTheProtectedPassword) {
    struct {
        std::string password;
        size_t hexDigits;
    } cases[] = {{"exactly16chars!!", 32}, {"seventeen chars!!", 64}, {"", 0}};
    for (const auto& c : cases) {
        TVelAPIConnectionParam param{"payroll.example.com", 9444, "operator", c.password, true};
        SaveVelAPIConnectionParam(param, Settings(), "");
        std::string stored = Settings().GetAsString("VelmoraConnection\\PasswordHex");
        EXPECT_EQ(stored.size(), c.hexDigits);
        // find("") would always return 0, so for the empty case a byte that cannot occur in hex
        // text is searched instead.
        EXPECT_EQ(stored.find(c.password.empty() ? "\x01" : c.password), std::string::npos);
        auto loaded = LoadVelAPIConnectionParam(*log_.Logger, Settings(), "");
        EXPECT_EQ(loaded.APIServerAddress, "payroll.example.com");
        EXPECT_EQ(loaded.APIServerPort, 9444);
        EXPECT_EQ(loaded.Username, "operator");
        EXPECT_EQ(loaded.Password, c.password);
        EXPECT_TRUE(loaded.SavePassword);
    }
    // None of the three loads may log an exception.
    EXPECT_EQ(log_.Sink->Count(lmException), 0);
}

TEST_P(ConnectionSettings, PasswordNotSavedLoadsEmpty) {
    TVelAPIConnectionParam param{"h", 1, "u", "secret", true};
    SaveVelAPIConnectionParam(param, Settings(), "Base");
    param.SavePassword = false;
    // Saving again with SavePassword false under the same base "Base" must clear the hex value
    // written by the first save.
    SaveVelAPIConnectionParam(param, Settings(), "Base");
    EXPECT_EQ(Settings().GetAsString("Base\\VelmoraConnection\\PasswordHex"), "");
    auto loaded = LoadVelAPIConnectionParam(*log_.Logger, Settings(), "Base");
    EXPECT_EQ(loaded.Password, "");
    EXPECT_FALSE(loaded.SavePassword);
}

// When both a plain Password and a PasswordHex value exist, the plain one wins: the load returns
// "old plain", not the protected "ignored". Saving then removes the plain value name and writes a
// protected form that loads back to the same text.
TEST_P(ConnectionSettings, PlainPasswordOfAnOlderVersionLoadsAndIsReplacedOnSave) {
    Settings().SetAsString("VelmoraConnection\\Password", "old plain");
    Settings().SetAsString("VelmoraConnection\\PasswordHex", ProtectPassword("ignored"));
    auto loaded = LoadVelAPIConnectionParam(*log_.Logger, Settings(), "");
    EXPECT_EQ(loaded.Password, "old plain");
    loaded.SavePassword = true;
    SaveVelAPIConnectionParam(loaded, Settings(), "");
    for (const auto& name : Settings().GetValueNames("VelmoraConnection"))
        EXPECT_NE(name, "Password");
    EXPECT_EQ(LoadVelAPIConnectionParam(*log_.Logger, Settings(), "").Password, "old plain");
}

TEST_P(ConnectionSettings, MissingOrBrokenValuesNeverRaise) {
    auto empty = LoadVelAPIConnectionParam(*log_.Logger, Settings(), "");
    // With nothing stored the port falls back to 9943 while the text fields stay empty.
    EXPECT_EQ(empty.APIServerPort, 9943);
    EXPECT_EQ(empty.APIServerAddress, "");
    EXPECT_EQ(empty.Password, "");
    // The old "XXX: key=/val=" tracing of every value read is gone.
    for (const auto& m : log_.Sink->Messages) EXPECT_EQ(m.Text.rfind("XXX:", 0), std::string::npos);

    Settings().SetAsString("VelmoraConnection\\Username", "kept");
    // "ZZ" is not hex, "ABC" has an odd length, and "00112233" is valid hex but only 4 bytes, not
    // a whole block.
    for (std::string broken : {"ZZ", "ABC", "00112233"}) {
        Settings().SetAsString("VelmoraConnection\\PasswordHex", broken);
        auto loaded = LoadVelAPIConnectionParam(*log_.Logger, Settings(), "");
        // A bad password only empties Password; the other fields still load.
        EXPECT_EQ(loaded.Password, "") << broken;
        EXPECT_EQ(loaded.Username, "kept");
    }
    // One logged exception per broken value: the load from the empty store logged none.
    EXPECT_EQ(log_.Sink->Count(lmException), 3);
}

// After the round trip under base "Task", each broken copy is saved under the empty base and
// loading must raise with the exact message. A code of spaces counts as empty, and with both the
// client number and the company code broken the client number is reported.
TEST_P(ConnectionSettings, CompanyKeyRoundTripAndChecks) {
    TVelCompanyDef company{12, 345, "ACME", "Acme Ltd", "C01", "Client One"};
    SaveVelCompanyDef(company, Settings(), "Task");
    EXPECT_EQ(Settings().GetAsInteger("Task\\VelCompany\\CL_NBR"), 12);
    auto loaded = LoadVelCompanyDef(Settings(), "Task");
    EXPECT_EQ(loaded.ClNbr, 12);
    EXPECT_EQ(loaded.CoNbr, 345);
    EXPECT_EQ(loaded.CustomCompanyNumber, "ACME");
    EXPECT_EQ(loaded.Name, "Acme Ltd");
    EXPECT_EQ(loaded.CustomClientNumber, "C01");
    EXPECT_EQ(loaded.ClientName, "Client One");

    struct {
        std::function<void(TVelCompanyDef&)> change;
        std::string message;
    } cases[] = {
        {[](TVelCompanyDef& c) { c.ClNbr = 0; }, "Invalid internal client number: 0"},
        {[](TVelCompanyDef& c) { c.ClNbr = -4; }, "Invalid internal client number: -4"},
        {[](TVelCompanyDef& c) { c.CoNbr = 0; }, "Invalid internal company number: 0"},
        {[](TVelCompanyDef& c) { c.CustomClientNumber = "  "; }, "Empty client code"},
        {[](TVelCompanyDef& c) { c.CustomCompanyNumber = ""; }, "Empty company code"},
        {[](TVelCompanyDef& c) { c.ClNbr = 0, c.CustomCompanyNumber = ""; },
         "Invalid internal client number: 0"},
    };
    for (const auto& c : cases) {
        TVelCompanyDef broken = company;
        // The change is applied to a copy, so every case starts from the valid company.
        c.change(broken);
        SaveVelCompanyDef(broken, Settings(), "");
        try {
            LoadVelCompanyDef(Settings(), "");
            ADD_FAILURE() << c.message;
        } catch (const EqzException& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    // A number beyond 32 bits is not cut down to some other company.
    Settings().SetAsInteger("VelCompany\\CL_NBR", 4294967308LL);
    // CO_NBR is valid, so only CL_NBR can make the load fail.
    Settings().SetAsInteger("VelCompany\\CO_NBR", 1);
    // 4294967308 is 2^32 + 12; cut to 32 bits it would read as client 12, the valid client number
    // above, so the load must raise instead.
    EXPECT_THROW(LoadVelCompanyDef(Settings(), ""), EqzException);
}

// Runs every TEST_P twice, once with "ini" and once with "registry".
INSTANTIATE_TEST_SUITE_P(Stores, ConnectionSettings, ::testing::Values("ini", "registry"));

TEST(CompanyKey, PathsEqualityAndContext) {
    TVelCompanyDef a{12, 345, "ACME", "Acme", "C01", "One"};
    TVelCompanyDef b{12, 345, "other", "names", "", ""};
    TVelCompanyDef c{12, 346, "ACME", "Acme", "C01", "One"};
    EXPECT_EQ(ClientUniquePath(a), "PerClientSettings\\12");
    EXPECT_EQ(CompanyUniquePath(a), "PerClientSettings\\12\\PerCompanySettings\\345");
    // Equality and the paths use only the two internal numbers: b differs from a in every text
    // field yet is equal, while c differs only in CoNbr.
    EXPECT_TRUE(VelCompanyDefsAreEqual(a, b));
    EXPECT_FALSE(VelCompanyDefsAreEqual(a, c));
    // A default-built nullable key is empty; {true, x} holds x. Two empty keys are equal, an empty
    // and a held one are not, and held keys compare like the keys themselves.
    TNullableVelCompanyDef none, none2, na{true, a}, nb{true, b}, nc{true, c};
    EXPECT_TRUE(NullableVelCompanyDefsAreEqual(none, none2));
    EXPECT_FALSE(NullableVelCompanyDefsAreEqual(none, na));
    EXPECT_TRUE(NullableVelCompanyDefsAreEqual(na, nb));
    EXPECT_FALSE(NullableVelCompanyDefsAreEqual(na, nc));

    auto stateful = CreateStatefulLogger("root");
    auto logger = CreateCommonLogger(CreateExceptionLogger(stateful));
    // LogVelCompanyDef adds six context items to the latest log state, in the order checked below.
    LogVelCompanyDef(*logger, a);
    std::vector<std::string> items;
    for (const auto& item : stateful->State().Last().Context)
        items.push_back(item.RenderAsString());
    EXPECT_EQ(items, (std::vector<std::string>{"Client# = C01", "Client = One", "Company# = ACME",
                                               "Company = Acme", "Internal Client# = 12",
                                               "Internal Company# = 345"}));
}

}  // namespace
