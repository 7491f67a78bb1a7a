#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/ConnectionSettings.h"
#include "common/UserInteraction.h"
#include "log/Logger.h"
#include "payroll/VelAPIConnection.h"
#include "payroll/VelEEData.h"
#include "payroll/VelTypes.h"

// A payroll table and how it is fetched.
struct TVelDSDesc {
    std::string Name;          // also the query file's base name
    bool PerClient = false;    // fetched per client after opening that client's database
    std::string MasterName;    // the table whose current row restricts this one; empty for none
    std::string MasterFields;  // key fields shared with the master, separated by ";"
};

class TVelData;
using TCompanyChangedEvent =
    std::function<void(TVelData& sender, const TNullableVelCompanyDef& oldCompany,
                       const TNullableVelCompanyDef& newCompany)>;
using TVelConnectionFactory = std::function<IVelAPIConnectionPtr(
    const TVelAPIConnectionParam&, const ICommonLoggerPtr&, const TVelServerEnvironment&)>;

// The payroll server's lists the operator chooses from, as named tables, with the selection of
// client and company and the records of the selected company, payroll and batch.
class TVelData {
  public:
    // Registers TMP_CL and TMP_CO.
    TVelData(ICommonLoggerPtr logger, TVelServerEnvironment environment,
             IWaitIndicator& wait = NoWaitIndicator(),
             TVelConnectionFactory factory = CreateVelAPIConnection);
    ~TVelData();
    TVelData(const TVelData&) = delete;
    TVelData& operator=(const TVelData&) = delete;

    void AddDS(const TVelDSDesc& desc);  // only while not connected
    void Connect(const TVelAPIConnectionParam& param);
    void Disconnect() { ClearTables(); }
    void ClearTables();

    bool Connected() const;
    bool CanGetClCo() const;
    TVelCompanyDef GetClCo() const;
    TNullableVelCompanyDef GetNullableClCo() const;
    void SetClCo(const TVelCompanyDef& company);
    bool CanGetPr() const;
    TVelPayrollDef GetPr() const;
    bool CanGetPrBatch() const;
    TVelPayrollBatchDef GetPrBatch() const;

    TMemTable& GetDS(const std::string& name) const;
    IVelAPIConnectionPtr Connection() const;
    std::unique_ptr<TVelEEData> CreateEEData();
    // A table over the rows of a registered table, restricted to one company; the caller owns it.
    std::unique_ptr<TMemTable> CloneCompanyTable(const TVelCompanyDef& company,
                                                 const std::string& name);

    // Company-changed handlers, one per owner; the owner removes its handler before it dies.
    void Advise(const void* owner, TCompanyChangedEvent handler);
    void Unadvise(const void* owner);

    void DisableClCoEvents();
    void EnableClCoEvents();

    // The D/B/D/T level ("0" to "4") of a clone of CUSTOM_DBDT; "0" for no rows.
    static char GetVelDBDTLevel(const TMemTable& table);

    const TNullableVelCompanyDef& LastCompany() const { return lastCompany_; }

  private:
    struct TVelDS {
        TVelDSDesc Desc;
        TDataSetPtr Table;
        bool Attached = false;  // linked to its master and followed by grids
    };

    TVelDS* Find(const std::string& name);
    const TVelDS* Find(const std::string& name) const;
    bool HasRows(const std::string& name) const;
    TDataSetPtr Fetch(IVelAPIConnection& connection, const TVelDS& ds, int32_t clNbr);
    // The client selected after a connect: the last company's, else the first.
    std::optional<int32_t> ClientToSelect(const TMemTable& clients) const;
    void DoIt(TVelDS& ds, int32_t clNbr);
    void AppendData(TVelDS& ds, TDataSetPtr fetched);
    void Attach(TVelDS& ds);
    void HookClCo(bool hook);
    void CLdsDataChange();
    void COdsDataChange();
    void ClientDataRequired(int32_t clNbr);
    void FireCompanyChanged();

    ICommonLoggerPtr logger_;
    TVelServerEnvironment environment_;
    IWaitIndicator& wait_;
    TVelConnectionFactory factory_;
    IVelAPIConnectionPtr connection_;
    std::vector<TVelDS> tables_;
    std::vector<int32_t> fetchedClients_;
    std::vector<std::pair<const void*, TCompanyChangedEvent>> handlers_;
    TNullableVelCompanyDef currentCompany_;
    TNullableVelCompanyDef lastCompany_;
    bool hooked_ = false;
    bool clCoEventsEnabled_ = true;
};
