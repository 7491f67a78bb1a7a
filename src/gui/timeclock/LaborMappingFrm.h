#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "timeclock/import/LaborMapping.h"

class QComboBox;
class QLabel;

// One labor field: its caption and a fixed drop-down list of the field definitions
// (identifier=caption lines). Starts with the single choice "=Nothing".
class TSwipeclockLaborMappingItemFrm : public QWidget {
    Q_OBJECT
  public:
    TSwipeclockLaborMappingItemFrm(const QString& caption, QWidget* parent = nullptr);
    std::string GetSwField() const;
    // Chooses the line whose identifier equals the trimmed spec ignoring case, else Nothing.
    void SetSwField(const std::string& spec);
    void SetFieldDefinitions(const std::vector<std::string>& definitions);
    QComboBox* cbFields;

  signals:
    void Changed();

  private:
    std::vector<std::string> identifiers_;
};

// The group "Labor mapping": eight item frames from Division to W/C Code.
class TSwipeclockLaborMappingFrm : public QWidget {
    Q_OBJECT
  public:
    explicit TSwipeclockLaborMappingFrm(QWidget* parent = nullptr);
    void Clear();
    void SetFieldDefinitions(const std::vector<std::string>& definitions);
    void SetLaborMapping(const TSwipeClockLaborMapping& mapping);
    TSwipeClockLaborMapping GetLaborMapping() const;
    TSwipeclockLaborMappingItemFrm* Item(int index) const { return items_.at(index); }

  signals:
    void Changed();

  private:
    std::vector<TSwipeclockLaborMappingItemFrm*> items_;  // Division ... WorkComp
    int databaseType_ = 0;
};

// identifier=caption: the identifier (text before the first "=") and the caption.
std::pair<std::string, std::string> SplitDefinition(const std::string& line);
