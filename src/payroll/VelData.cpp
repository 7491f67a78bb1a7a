/*
 * Keeps a list of named in-memory tables read from the payroll server, with TMP_CL and TMP_CO
 * always registered first and further tables added by AddDS, each either read once or read per
 * client and optionally linked to a master. Connect opens a session through the factory, reads
 * everything for one chosen client into locals, and only then replaces the current session and
 * rows. While hooked, moving the current client or company row fetches that client's per-client
 * tables once and calls the advised handlers when the selected company changes. The last non-null
 * company is remembered and reselected on the next Connect, and the GetClCo, GetPr and GetPrBatch
 * getters read the current rows after asserting their Can checks.
 */
#include "payroll/VelData.h"

#include <algorithm>

#include "common/Cancellation.h"
#include "common/TextUtils.h"
#include "payroll/VelQueries.h"

namespace {

const char kUnit[] = "VelData";

// A null field reads as 0, empty text or a default date, so rows with missing values still
// convert.
int32_t IntOf(const TVariant& value) {
    return value.IsNull() ? 0 : static_cast<int32_t>(value.AsInteger());
}
std::string TextOf(const TVariant& value) {
    return value.IsNull() ? std::string() : value.AsText();
}
TDateTime DateOf(const TVariant& value) {
    return value.IsNull() ? TDateTime() : value.AsDateTime();
}

}  // namespace

// TMP_CL is registered first because Connect treats fetched[0] as the client list; TMP_CO is its
// detail, linked by CL_NBR.
TVelData::TVelData(ICommonLoggerPtr logger, TVelServerEnvironment environment, IWaitIndicator& wait,
                   TVelConnectionFactory factory)
    : logger_(std::move(logger)),
      environment_(std::move(environment)),
      wait_(wait),
      factory_(std::move(factory)) {
    QZ_ASSERT(kUnit, logger_ != nullptr);
    AddDS({"TMP_CL", false, "", ""});
    AddDS({"TMP_CO", false, "TMP_CL", "CL_NBR"});
}

// The cleared callbacks capture this, so they are removed before the handlers and tables go.
TVelData::~TVelData() {
    HookClCo(false);
    handlers_.clear();
    // Details before masters: the tables were registered masters first.
    while (!tables_.empty()) tables_.pop_back();
}

// Linear search returning the first match, or null when no table has that name.
TVelData::TVelDS* TVelData::Find(const std::string& name) {
    for (TVelDS& ds : tables_)
        if (SameText(ds.Desc.Name, name)) return &ds;
    return nullptr;
}

const TVelData::TVelDS* TVelData::Find(const std::string& name) const {
    return const_cast<TVelData*>(this)->Find(name);
}

// Only allowed before any connection, with a unique name and an already registered master, so
// tables_ always lists masters before their details; reverse walks rely on that order.
void TVelData::AddDS(const TVelDSDesc& desc) {
    QZ_ASSERT(kUnit, !connection_);
    QZ_ASSERT(kUnit, Find(desc.Name) == nullptr);
    QZ_ASSERT(kUnit, desc.MasterName.empty() || Find(desc.MasterName) != nullptr);
    tables_.push_back({desc, nullptr, false});
}

// True only when the table was fetched, is not empty and its cursor is not past the end.
bool TVelData::HasRows(const std::string& name) const {
    const TVelDS* ds = Find(name);
    return ds != nullptr && ds->Table && !ds->Table->IsEmpty() && !ds->Table->Eof();
}

// Find is not null-checked here because the constructor always registers both tables.
bool TVelData::Connected() const {
    const TVelDS* cl = Find("TMP_CL");
    const TVelDS* co = Find("TMP_CO");
    return connection_ && cl->Table && co->Table;
}

bool TVelData::CanGetClCo() const {
    return Connected() && HasRows("TMP_CL") && HasRows("TMP_CO");
}

TVelCompanyDef TVelData::GetClCo() const {
    QZ_ASSERT(kUnit, CanGetClCo());
    const TMemTable& cl = GetDS("TMP_CL");
    const TMemTable& co = GetDS("TMP_CO");
    TVelCompanyDef company;
    company.ClNbr = IntOf(co.FieldByName("CL_NBR"));
    company.CoNbr = IntOf(co.FieldByName("CO_NBR"));
    company.CustomCompanyNumber = TextOf(co.FieldByName("CUSTOM_COMPANY_NUMBER"));
    company.Name = TextOf(co.FieldByName("NAME"));
    company.CustomClientNumber = TextOf(cl.FieldByName("CUSTOM_CLIENT_NUMBER"));
    company.ClientName = TextOf(cl.FieldByName("NAME"));
    return company;
}

TNullableVelCompanyDef TVelData::GetNullableClCo() const {
    TNullableVelCompanyDef result;
    result.HasValue = CanGetClCo();
    if (result.HasValue) result.Value = GetClCo();
    return result;
}

// The client is located first; when the company is then missing, the exception is thrown with the
// client row already moved.
void TVelData::SetClCo(const TVelCompanyDef& company) {
    QZ_ASSERT(kUnit, Connected());
    if (!GetDS("TMP_CL").Locate({"CL_NBR"}, {TVariant(company.ClNbr)}))
        throw EqzException(Format("Client with internal number %d not found", company.ClNbr));
    if (!GetDS("TMP_CO").Locate({"CO_NBR"}, {TVariant(company.CoNbr)}))
        throw EqzException(Format("Company with internal number %d not found", company.CoNbr));
}

bool TVelData::CanGetPr() const {
    return CanGetClCo() && HasRows("TMP_PR");
}

// CheckDate stays a default date when the field is null.
TVelPayrollDef TVelData::GetPr() const {
    QZ_ASSERT(kUnit, CanGetPr());
    const TMemTable& pr = GetDS("TMP_PR");
    TVelPayrollDef payroll;
    payroll.Company = GetClCo();
    payroll.PrNbr = IntOf(pr.FieldByName("PR_NBR"));
    payroll.RunNumber = IntOf(pr.FieldByName("RUN_NUMBER"));
    payroll.CheckDate = DateOf(pr.FieldByName("CHECK_DATE"));
    return payroll;
}

bool TVelData::CanGetPrBatch() const {
    return CanGetClCo() && HasRows("PR_BATCH");
}

// The payroll fields come from GetPr, whose assertion also needs a current TMP_PR row.
TVelPayrollBatchDef TVelData::GetPrBatch() const {
    QZ_ASSERT(kUnit, CanGetPrBatch());
    TVelPayrollDef payroll = GetPr();
    const TMemTable& batch = GetDS("PR_BATCH");
    TVelPayrollBatchDef result;
    result.Company = payroll.Company;
    result.CheckDate = payroll.CheckDate;
    result.RunNumber = payroll.RunNumber;
    result.PrNbr = payroll.PrNbr;
    result.PrBatchNbr = IntOf(batch.FieldByName("PR_BATCH_NBR"));
    result.PeriodBeginDate = DateOf(batch.FieldByName("PERIOD_BEGIN_DATE"));
    result.PeriodEndDate = DateOf(batch.FieldByName("PERIOD_END_DATE"));
    // A null count reads as 0, so the flag is false.
    result.HasChecks = IntOf(batch.FieldByName("ChecksCount")) > 0;
    result.HasEarnings = IntOf(batch.FieldByName("EarningsCount")) > 0;
    return result;
}

// An unknown name is an assertion; a registered table that has not been fetched yet throws
// EAssertionFailed naming it.
TMemTable& TVelData::GetDS(const std::string& name) const {
    const TVelDS* ds = Find(name);
    QZ_ASSERT(kUnit, ds != nullptr);
    if (!ds->Table)
        throw EAssertionFailed(kUnit, "Dataset \"" + name + "\" is not found", __LINE__);
    return *ds->Table;
}

IVelAPIConnectionPtr TVelData::Connection() const {
    QZ_ASSERT(kUnit, connection_ != nullptr);
    return connection_;
}

std::unique_ptr<TVelEEData> TVelData::CreateEEData() {
    QZ_ASSERT(kUnit, CanGetClCo());
    return std::make_unique<TVelEEData>(Connection(), GetClCo(), logger_, wait_);
}

// The client's per-client tables are fetched first if needed; the clone keeps only rows matching
// both the client and the company number.
std::unique_ptr<TMemTable> TVelData::CloneCompanyTable(const TVelCompanyDef& company,
                                                       const std::string& name) {
    ClientDataRequired(company.ClNbr);
    std::unique_ptr<TMemTable> clone = GetDS(name).CloneShared();
    clone->SetFilter({{"CL_NBR", TVariant(company.ClNbr)}, {"CO_NBR", TVariant(company.CoNbr)}});
    return clone;
}

// At most one handler per owner; Unadvise asserts that the owner is present.
void TVelData::Advise(const void* owner, TCompanyChangedEvent handler) {
    QZ_ASSERT(kUnit, handler != nullptr);
    for (const auto& entry : handlers_) QZ_ASSERT(kUnit, entry.first != owner);
    handlers_.emplace_back(owner, std::move(handler));
}

void TVelData::Unadvise(const void* owner) {
    auto it = std::find_if(handlers_.begin(), handlers_.end(),
                           [&](const auto& entry) { return entry.first == owner; });
    QZ_ASSERT(kUnit, it != handlers_.end());
    handlers_.erase(it);
}

// Disable and Enable must strictly alternate; the assertions reject nesting.
void TVelData::DisableClCoEvents() {
    QZ_ASSERT(kUnit, clCoEventsEnabled_);
    clCoEventsEnabled_ = false;
}

// Row changes made while events were off are acted on now by replaying both change handlers.
void TVelData::EnableClCoEvents() {
    QZ_ASSERT(kUnit, !clCoEventsEnabled_);
    clCoEventsEnabled_ = true;
    if (hooked_) {
        CLdsDataChange();
        COdsDataChange();
    }
}

// An empty table gives '0'; otherwise the first row's DBDT_LEVEL must be one character from '0' to
// '4'.
char TVelData::GetVelDBDTLevel(const TMemTable& table) {
    if (table.RowCount() == 0) return '0';
    std::string level = TextOf(table.Value(0, "DBDT_LEVEL"));
    QZ_ASSERT(kUnit, level.size() == 1 && level[0] >= '0' && level[0] <= '4');
    return level[0];
}

void TVelData::ClearTables() {
    // With the session gone Connected() is false, so FireCompanyChanged reports a null company
    // while lastCompany_ keeps the old one for the next Connect.
    connection_.reset();  // logs out
    FireCompanyChanged();
    fetchedClients_.clear();
    HookClCo(false);
    // Details are unlinked and emptied before their masters; the table objects stay, so later
    // fetches append into them.
    for (auto it = tables_.rbegin(); it != tables_.rend(); ++it) {
        if (!it->Table) continue;
        it->Table->SetMaster(nullptr, {});
        it->Attached = false;
        it->Table->Clear();
    }
}

void TVelData::Connect(const TVelAPIConnectionParam& param) {
    TWaitScope wait(wait_, "Getting data from Velmora");
    // Everything the lists show is read before the old lists go: a cancelled refresh leaves
    // them as they were; a failed one leaves nothing, as a failed first connect does.
    IVelAPIConnectionPtr connection;
    std::vector<TDataSetPtr> fetched(tables_.size());
    std::optional<int32_t> client;
    try {
        connection = factory_(param, logger_, environment_);
        for (size_t i = 0; i < tables_.size(); ++i)
            if (!tables_[i].Desc.PerClient) fetched[i] = Fetch(*connection, tables_[i], 0);
        // fetched[0] is never null here: TMP_CL is not per-client, and Fetch throws when such a
        // query returns no table.
        client = ClientToSelect(*fetched[0]);  // TMP_CL comes first
        if (client)
            for (size_t i = 0; i < tables_.size(); ++i)
                if (tables_[i].Desc.PerClient) fetched[i] = Fetch(*connection, tables_[i], *client);
    } catch (const ECancelledByOperator&) {
        throw;
    } catch (...) {
        ClearTables();
        throw;
    }

    Disconnect();
    try {
        connection_ = std::move(connection);
        for (size_t i = 0; i < tables_.size(); ++i) {
            if (!fetched[i]) continue;
            AppendData(tables_[i], std::move(fetched[i]));
            Attach(tables_[i]);
            tables_[i].Table->First();
        }
        // Recording the client stops the change handlers run below from fetching its tables again.
        if (client) fetchedClients_.push_back(*client);
        if (lastCompany_.HasValue) {
            // The company may be gone since; then the first rows stay selected.
            if (GetDS("TMP_CL").Locate({"CL_NBR"}, {TVariant(lastCompany_.Value.ClNbr)}))
                GetDS("TMP_CO").Locate({"CO_NBR"}, {TVariant(lastCompany_.Value.CoNbr)});
        }
        // Hooking first and then calling both handlers fires the company event once for the
        // reselected company.
        HookClCo(true);
        CLdsDataChange();
        COdsDataChange();
    } catch (...) {
        ClearTables();
        throw;
    }
}

// Picks the remembered client when it is still listed, else the first row; with lastCompany_
// client 7, rows 3,7 give 7 and rows 3,5 give 3. Gives no client when the list is empty or has no
// CL_NBR column.
std::optional<int32_t> TVelData::ClientToSelect(const TMemTable& clients) const {
    if (clients.RowCount() == 0) return std::nullopt;
    const int column = clients.FindField("CL_NBR");
    if (column < 0) return std::nullopt;
    if (lastCompany_.HasValue)
        for (int row = 0; row < clients.RowCount(); ++row)
            if (IntOf(clients.Value(row, column)) == lastCompany_.Value.ClNbr)
                return lastCompany_.Value.ClNbr;
    return IntOf(clients.Value(0, column));
}

// The query file is the table name plus ".rwq"; per-client tables go through ExecClQuery for the
// given client, the others run the stored query once with no parameters.
TDataSetPtr TVelData::Fetch(IVelAPIConnection& connection, const TVelDS& ds, int32_t clNbr) {
    const std::string fileName = ds.Desc.Name + ".rwq";
    TDataSetPtr fetched;
    if (ds.Desc.PerClient) {
        fetched =
            ExecClQuery(connection, *logger_, wait_, clNbr, "Fetching " + ds.Desc.Name, fileName);
    } else {
        fetched = connection.RunQuery(VelQueryPath(connection, fileName));
        if (!fetched) throw EqzException("The query " + fileName + " returned no table");
    }
    return fetched;
}

void TVelData::DoIt(TVelDS& ds, int32_t clNbr) {
    AppendData(ds, Fetch(*connection_, ds, clNbr));
    Attach(ds);
    ds.Table->First();
}

// The first fetch is adopted as it is; later fetches are mapped by column name onto the existing
// columns. For columns A,B and fetched B,C the map is [-1,0], so each row becomes [null, B] and C
// is dropped.
void TVelData::AppendData(TVelDS& ds, TDataSetPtr fetched) {
    if (!ds.Table) {
        ds.Table = std::move(fetched);
        return;
    }
    // Every row is checked before any is added: a failure leaves the table as it was.
    std::vector<int> columns;
    for (const TFieldDef& field : ds.Table->Fields())
        columns.push_back(fetched->FindField(field.Name));
    std::vector<std::vector<TVariant>> rows(fetched->RowCount());
    for (int r = 0; r < fetched->RowCount(); ++r)
        for (int column : columns)
            rows[r].push_back(column < 0 ? TVariant() : fetched->Value(r, column));
    ds.Table->AppendRows(std::move(rows));
}

// Tables without a master are only marked. MasterFields " CL_NBR ; ;CO_NBR" gives [CL_NBR,
// CO_NBR]; the master is already loaded because masters precede details.
void TVelData::Attach(TVelDS& ds) {
    if (ds.Attached || ds.Desc.MasterName.empty()) {
        ds.Attached = true;
        return;
    }
    QZ_ASSERT(kUnit, !ds.Desc.MasterFields.empty());
    TVelDS* master = Find(ds.Desc.MasterName);
    QZ_ASSERT(kUnit, master != nullptr && master->Table);
    std::vector<std::string> fields;
    for (const std::string& field : SplitString(ds.Desc.MasterFields, ';'))
        if (!Trim(field).empty()) fields.push_back(Trim(field));
    ds.Table->SetMaster(master->Table.get(), fields);
    ds.Attached = true;
}

void TVelData::HookClCo(bool hook) {
    TVelDS* cl = Find("TMP_CL");
    TVelDS* co = Find("TMP_CO");
    // Hooked only when both tables are loaded; otherwise any callbacks set earlier are cleared.
    hooked_ = hook && cl->Table && co->Table;
    if (cl->Table)
        cl->Table->OnCurrentChanged =
            hooked_ ? std::function<void()>([this] { CLdsDataChange(); }) : nullptr;
    if (co->Table)
        co->Table->OnCurrentChanged =
            hooked_ ? std::function<void()>([this] { COdsDataChange(); }) : nullptr;
}

void TVelData::CLdsDataChange() {
    if (!clCoEventsEnabled_ || !hooked_) return;
    if (HasRows("TMP_CL")) ClientDataRequired(IntOf(GetDS("TMP_CL").FieldByName("CL_NBR")));
}

void TVelData::COdsDataChange() {
    if (!clCoEventsEnabled_ || !hooked_) return;
    // The company row's own CL_NBR is used, so the company's client data is present before
    // handlers run.
    if (HasRows("TMP_CO")) ClientDataRequired(IntOf(GetDS("TMP_CO").FieldByName("CL_NBR")));
    FireCompanyChanged();
}

// Does nothing without per-client tables or a session, and fetches each client at most once per
// connect.
void TVelData::ClientDataRequired(int32_t clNbr) {
    bool anyPerClient = std::any_of(tables_.begin(), tables_.end(),
                                    [](const TVelDS& ds) { return ds.Desc.PerClient; });
    if (!anyPerClient || !connection_) return;
    if (std::find(fetchedClients_.begin(), fetchedClients_.end(), clNbr) != fetchedClients_.end())
        return;
    fetchedClients_.push_back(
        clNbr);  // before fetching: a failure is not retried until the next connect
    // DoIt moves table cursors; with events off, any row change it causes does not re-enter here.
    // Re-enabling replays the handlers, which now find the client recorded and only fire the
    // company event.
    DisableClCoEvents();
    try {
        TWaitScope wait(wait_, "Getting client data from Velmora");
        for (TVelDS& ds : tables_)
            if (ds.Desc.PerClient) DoIt(ds, clNbr);
    } catch (const ECancelledByOperator&) {
        // Not a failure: read again when the client is chosen again.
        fetchedClients_.erase(std::find(fetchedClients_.begin(), fetchedClients_.end(), clNbr));
        EnableClCoEvents();
        throw;
    } catch (...) {
        EnableClCoEvents();
        throw;
    }
    EnableClCoEvents();
}

// Handlers run when the company changes, and also on every call while a client with no companies
// is current. Only a non-null company updates lastCompany_, so a cleared selection keeps the
// earlier one for reselection.
void TVelData::FireCompanyChanged() {
    if (handlers_.empty()) return;
    TNullableVelCompanyDef oldCompany = currentCompany_;
    currentCompany_ = GetNullableClCo();
    bool clientWithoutCompanies = Connected() && HasRows("TMP_CL") && !HasRows("TMP_CO");
    if (!NullableVelCompanyDefsAreEqual(oldCompany, currentCompany_) || clientWithoutCompanies) {
        auto handlers = handlers_;  // a handler may unadvise
        for (auto& [owner, handler] : handlers) handler(*this, oldCompany, currentCompany_);
    }
    if (currentCompany_.HasValue) lastCompany_ = currentCompany_;
}
