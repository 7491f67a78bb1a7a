/*
 * Builds the timeclock import-options panel from the labor mapping, numeric mapping, pay-rate
 * option, three check boxes and the employee filter, and moves a TTCImportOptions value in and out
 * of them. The panel starts disabled and uninitialized. Init fills every part from the options and
 * the site context and marks the panel initialized. GetOptions reads the parts back. Any user
 * change in a part is routed to the base class's DoChangeByUser. IsValid and
 * IsInitializedWithParams let the caller decide whether the shown options can be used for a given
 * connection.
 */
#include "gui/timeclock/TCImportOptionsFrm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "gui/timeclock/LaborMappingFrm.h"
#include "gui/timeclock/NumericMappingFrm.h"
#include "gui/timeclock/RateImportOptionFrm.h"
#include "gui/timeclock/SwipeClockEEFilterFrm.h"
#include "payroll/MemTable.h"

// The top layout puts the mapping column and the employee filter side by side with stretch 3 to 2.
// In the column, the numeric mapping shares a row with the rate option and the first two check
// boxes, which are pushed to the top by a stretch.
TTCImportOptionsFrm::TTCImportOptionsFrm(QWidget* parent) : TOptionsBaseFrm(parent) {
    setObjectName("TCImportOptionsFrm");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* left = new QVBoxLayout();
    left->setSpacing(4);
    LaborMapping = new TSwipeclockLaborMappingFrm(this);
    NumericMapping = new TSwipeclockNumericMappingFrm(this);
    RateImport = new TRateImportOptionFrm(this);
    SummarizeCheck = new QCheckBox("Summarize", this);
    SummarizeCheck->setObjectName("SummarizeCheck");
    AutoImportJobCodesCheck = new QCheckBox("Auto import job codes", this);
    AutoImportJobCodesCheck->setObjectName("AutoImportJobCodesCheck");
    AllowImportCheck =
        new QCheckBox("Allow import to batches that already have checks with earnings", this);
    AllowImportCheck->setObjectName("AllowImportCheck");
    auto* middle = new QHBoxLayout();
    middle->addWidget(NumericMapping, 1);
    auto* switches = new QVBoxLayout();
    switches->setSpacing(2);
    switches->addWidget(RateImport);
    switches->addWidget(SummarizeCheck);
    switches->addWidget(AutoImportJobCodesCheck);
    switches->addStretch(1);
    middle->addLayout(switches);
    left->addWidget(LaborMapping);
    left->addLayout(middle, 1);
    left->addWidget(AllowImportCheck);
    EEFilter = new TSwipeClockEEFilterFrm(this);
    layout->addLayout(left, 3);
    layout->addWidget(EEFilter, 2);
    // The check boxes are handed to the base class's Watch; the composite parts raise their own
    // Changed signals, so each is connected to DoChangeByUser below.
    Watch(SummarizeCheck);
    Watch(AutoImportJobCodesCheck);
    Watch(AllowImportCheck);
    connect(LaborMapping, &TSwipeclockLaborMappingFrm::Changed, this,
            &TOptionsBaseFrm::DoChangeByUser);
    connect(NumericMapping, &TSwipeclockNumericMappingFrm::Changed, this,
            &TOptionsBaseFrm::DoChangeByUser);
    connect(RateImport, &TRateImportOptionFrm::Changed, this, &TOptionsBaseFrm::DoChangeByUser);
    connect(EEFilter, &TSwipeClockEEFilterFrm::Changed, this, &TOptionsBaseFrm::DoChangeByUser);
    // Leaves a new panel disabled with initialized_ false, so IsValid and IsInitializedWithParams
    // stay false until Init runs.
    Clear(false);
}

void TTCImportOptionsFrm::Clear(bool enabled) {
    TUpdateScope update(*this);
    setEnabled(enabled);
    initialized_ = false;
    params_ = {};
    SummarizeCheck->setChecked(false);
    AutoImportJobCodesCheck->setChecked(false);
    AllowImportCheck->setChecked(false);
    RateImport->Clear();
    // The labor field definitions are replaced before the mapping is cleared, so the cleared
    // mapping refers to this one-entry list rather than to the previous site's fields.
    LaborMapping->SetFieldDefinitions({"=Nothing"});
    LaborMapping->Clear();
    NumericMapping->Clear();
    EEFilter->Clear();
}

void TTCImportOptionsFrm::Init(const TTCImportOptions& options,
                               const TTCImportOptionsContext& context,
                               std::unique_ptr<TMemTable> edCodes) {
    TUpdateScope update(*this);
    params_ = context.Param;
    setEnabled(true);
    // Employees is passed as a pointer, or nullptr when the context has none. The codes are loaded
    // before SetEEFilter so the filter's chosen codes are shown against the new lists.
    EEFilter->SetBranchAndDepartmentCodes(context.Employees ? &*context.Employees : nullptr);
    EEFilter->SetEEFilter(options.EEFilter);
    SummarizeCheck->setChecked(options.Summarize);
    AutoImportJobCodesCheck->setChecked(options.AutoImportJobCodes);
    AllowImportCheck->setChecked(options.AllowImportToBatchesWithUserEarningLines);
    RateImport->SetValue(options.RateImport);
    // Definitions are set before the mapping that refers to them, as in Clear.
    LaborMapping->SetFieldDefinitions(context.LaborFieldDefinitions);
    LaborMapping->SetLaborMapping(options.LaborMapping);
    NumericMapping->Clear();
    // The E/D code table's ownership moves into the numeric mapping; edCodes is empty afterwards.
    NumericMapping->Init(std::move(edCodes), context.NumericFieldDefinitions);
    NumericMapping->SetNumericMapping(options.NumericMapping);
    // Set last, so the panel only counts as initialized once every part has been filled.
    initialized_ = true;
}

TTCImportOptions TTCImportOptionsFrm::GetOptions() const {
    TTCImportOptions options;
    options.EEFilter = EEFilter->GetEEFilter();
    options.Summarize = SummarizeCheck->isChecked();
    options.RateImport = RateImport->GetValue();
    options.LaborMapping = LaborMapping->GetLaborMapping();
    options.AllowImportToBatchesWithUserEarningLines = AllowImportCheck->isChecked();
    options.NumericMapping = NumericMapping->GetNumericMapping();
    options.AutoImportJobCodes = AutoImportJobCodesCheck->isChecked();
    return options;
}

bool TTCImportOptionsFrm::IsInitializedWithParams(const TSwipeClockConnectionParam& param) const {
    // A disabled panel counts as not initialized, even after Init, so Clear(false) is enough to
    // force a new Init for any connection.
    return isEnabled() && initialized_ && AreConnectionSettingsTheSame(params_, param);
}

bool TTCImportOptionsFrm::IsValid() const {
    return initialized_ && EEFilter->IsValid();
}

// Enables the panel without setting initialized_, so IsValid stays false if Init never ran.
void TTCImportOptionsFrm::UpdateBranchAndDepartmentCodes(const TXMLNewDataSet* employees) {
    setEnabled(true);
    // The current filter is read before the code lists are replaced and applied again afterwards,
    // so the user's choice survives the refresh.
    TSwipeClockEEFilter filter = EEFilter->GetEEFilter();
    EEFilter->SetBranchAndDepartmentCodes(employees);
    EEFilter->SetEEFilter(filter);
}
