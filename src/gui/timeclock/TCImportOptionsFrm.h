#pragma once

#include <memory>

#include "gui/app/OptionsBaseFrm.h"
#include "timeclock/import/TCImportOptions.h"
#include "timeclock/import/TCImportOptionsContext.h"

class QCheckBox;
class TMemTable;
class TRateImportOptionFrm;
class TSwipeClockEEFilterFrm;
class TSwipeclockLaborMappingFrm;
class TSwipeclockNumericMappingFrm;

// The import options of a company: labor and numeric mapping, pay rates and three switches on
// the left, the employee filter on the right.
class TTCImportOptionsFrm : public TOptionsBaseFrm {
    Q_OBJECT
  public:
    explicit TTCImportOptionsFrm(QWidget* parent = nullptr);
    void Clear(bool enabled);
    // Shows the options with the site's choices; takes the company's E/D codes.
    void Init(const TTCImportOptions& options, const TTCImportOptionsContext& context,
              std::unique_ptr<TMemTable> edCodes);
    TTCImportOptions GetOptions() const;
    bool IsInitializedWithParams(const TSwipeClockConnectionParam& param) const;
    bool IsValid() const;
    void UpdateBranchAndDepartmentCodes(const TXMLNewDataSet* employees);

    TSwipeclockLaborMappingFrm* LaborMapping;
    TSwipeclockNumericMappingFrm* NumericMapping;
    TRateImportOptionFrm* RateImport;
    TSwipeClockEEFilterFrm* EEFilter;
    QCheckBox* SummarizeCheck;
    QCheckBox* AutoImportJobCodesCheck;
    QCheckBox* AllowImportCheck;

  private:
    TSwipeClockConnectionParam params_;
    bool initialized_ = false;
};
