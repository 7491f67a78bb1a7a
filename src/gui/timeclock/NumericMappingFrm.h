#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "timeclock/import/LaborMapping.h"

class QTableWidget;
class TMemTable;

// The group "Numeric mapping": one row per numeric prompt ("Prompt") with the E/D code that
// receives its value ("E/D", chosen from the company's E/D codes shown as code and
// description).
class TSwipeclockNumericMappingFrm : public QWidget {
    Q_OBJECT
  public:
    explicit TSwipeclockNumericMappingFrm(QWidget* parent = nullptr);
    ~TSwipeclockNumericMappingFrm() override;
    // Takes the company's E/D codes; initialising twice without Clear is a programming error.
    void Init(std::unique_ptr<TMemTable> edCodes, const std::vector<std::string>& definitions);
    void SetNumericMapping(const TSwipeClockNumericMapping& mapping);
    // VARIABLE=EDCODE for every row with a code, in row order.
    TSwipeClockNumericMapping GetNumericMapping() const;
    void Clear();
    static TSwipeClockNumericMapping EmptyNumericMapping() { return {}; }
    QTableWidget* Grid() const { return grid_; }
    // Chooses the E/D code of a row (as the operator does in its drop-down).
    void SetRowCode(int row, const std::string& edCode);

  signals:
    void Changed();

  private:
    struct TRow {
        std::string Variable, Caption, EDCode;
    };
    void Rebuild();

    QTableWidget* grid_;
    std::unique_ptr<TMemTable> edCodes_;
    std::vector<std::string> definitions_;
    std::vector<TRow> rows_;
    // The drop-down's choices: code and its "code and description" text.
    std::vector<std::pair<std::string, QString>> choices_;
};
