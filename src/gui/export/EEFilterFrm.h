#pragma once

#include <QGroupBox>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/app/OptionsBaseFrm.h"
#include "gui/export/CheckGrid.h"
#include "payroll/DBDTTable.h"
#include "payroll/EEFilter.h"

class QCheckBox;
class QComboBox;
class QListWidget;
class QRadioButton;
class QButtonGroup;
class TMemTable;

// A group box with a "Filter" check box and a check list of the codes of a code table.
class TCodesFilterFrm : public TOptionsBaseFrm {
    Q_OBJECT
  public:
    explicit TCodesFilterFrm(QWidget* parent = nullptr);
    // One item per code table entry ("name<TAB>code" lines), showing the name.
    void Configure(const std::string& codeTable, const std::string& caption);
    void SetCodesFilter(const TCodesFilter& filter);
    TCodesFilter GetCodesFilter() const;
    // Raises when "Filter" is ticked and no item is.
    void Check() const;
    void Clear();

    QCheckBox* FilterBox() const { return filter_; }
    QListWidget* List() const { return list_; }

  private:
    void ItemChanged();
    void FilterClicked(bool checked);

    QGroupBox* group_;
    QCheckBox* filter_;
    QListWidget* list_;
    std::string caption_;
    std::vector<std::string> codes_;
};

// "Salary/hourly": "Filter" with the choice "Salary" or "Hourly".
class TEESalaryFilterFrm : public TOptionsBaseFrm {
    Q_OBJECT
  public:
    explicit TEESalaryFilterFrm(QWidget* parent = nullptr);
    void SetFilter(const TEESalaryFilter& filter);
    TEESalaryFilter GetFilter() const;
    void Check() const;
    void Clear();

    QCheckBox* FilterBox() const { return filter_; }
    QRadioButton* SalaryButton() const { return salary_; }
    QRadioButton* HourlyButton() const { return hourly_; }

  private:
    void ClearButtons();

    QCheckBox* filter_;
    QRadioButton* salary_;
    QRadioButton* hourly_;
    QButtonGroup* buttons_;
};

// "D/B/D/T": "Filter", the level list and the check grid of the company's D/B/D/T table. The
// ticked rows of each level are remembered while the operator switches levels.
class TDBDTFilterFrm : public TOptionsBaseFrm {
    Q_OBJECT
  public:
    explicit TDBDTFilterFrm(QWidget* parent = nullptr);
    // clone: the company's CUSTOM_DBDT rows.
    void Init(const TMemTable& clone, const TDBDTFilter& filter);
    TDBDTFilter GetFilter() const;
    void Check() const;
    void Clear();

    QCheckBox* FilterBox() const { return filter_; }
    QComboBox* LevelList() const { return levels_; }
    TCheckGrid* Grid() const { return grid_; }
    // '0' when no level is chosen.
    char ChosenLevel() const;

  private:
    void FilterClicked(bool checked);
    void LevelChanged();
    void RememberSelection();

    QCheckBox* filter_;
    QComboBox* levels_;
    TCheckGrid* grid_;
    TDBDTCheckModel* model_;
    std::unique_ptr<TDBDTTable> table_;
    char tableLevel_ = '0';  // the level applied to the table
    std::map<char, TDBDTFilterItems> remembered_;
};

// "Employee filter": status, position status, salary and D/B/D/T filters.
class TEeFilterFrm : public TOptionsBaseFrm {
    Q_OBJECT
  public:
    explicit TEeFilterFrm(QWidget* parent = nullptr);
    // Configures and sets the four parts in order; when a part fails the parts already set are
    // cleared again and the error passes on.
    void Init(const TMemTable& dbdtClone, const TEEFilter& filter);
    TEEFilter GetFilter() const;
    void Check() const;
    void ClearAndDisable();

    TCodesFilterFrm* StatusFrm() const { return status_; }
    TCodesFilterFrm* PositionStatusFrm() const { return positionStatus_; }
    TEESalaryFilterFrm* SalaryFrm() const { return salary_; }
    TDBDTFilterFrm* DBDTFrm() const { return dbdt_; }

  protected:
    TCodesFilterFrm* status_;
    TCodesFilterFrm* positionStatus_;
    TEESalaryFilterFrm* salary_;
    TDBDTFilterFrm* dbdt_;
};

// The export's variant: the employee status filter is hidden and the position status list
// takes its place.
class TSwipeclockEEExportFilterFrm : public TEeFilterFrm {
    Q_OBJECT
  public:
    explicit TSwipeclockEEExportFilterFrm(QWidget* parent = nullptr);
};
