#pragma once

#include <memory>

#include "gui/app/VelAPIClientMainFm.h"
#include "payroll/VelData.h"

class QAction;
class QPushButton;
class TVelmoraCompanySelectorFrm;
class TVelmoraPrPrBatchFrm;

// Adds the payroll data: the company panel with "Get data" and the company selector, the
// "Company settings" tab and the payroll-and-batch frame of the "Timeclock data import" tab.
class TVelTCImportMainNewFm : public TVelAPIClientMainFm {
    Q_OBJECT
  public:
    explicit TVelTCImportMainNewFm(TMainFmEnvironment environment, QWidget* parent = nullptr);
    ~TVelTCImportMainNewFm() override;

    TVelData& VelData() const { return *velData_; }
    QAction* ConnectToVel() const { return connectToVel_; }
    TVelmoraCompanySelectorFrm* CompanySelector() const { return companySelector_; }
    TVelmoraPrPrBatchFrm* PrPrBatchFrame() const { return prBatchFrm_; }
    QWidget* CompanyTab() const { return companyTab_; }
    QWidget* ImportTab() const { return importTab_; }

    void ConnectToVelExecute();
    void UpdateActions() override;

  private:
    std::unique_ptr<TVelData> velData_;
    QAction* connectToVel_;
    QPushButton* connectButton_;
    TVelmoraCompanySelectorFrm* companySelector_;
    TVelmoraPrPrBatchFrm* prBatchFrm_;
    QWidget* companyTab_;
    QWidget* importTab_;
};
