/*
 * Presents the rows of an in-memory table as a flat, read-only Qt table model, mapping each shown
 * column to a field index resolved once in SetTable. data serves display text from GridText, a
 * sort key from GridSortValue under Qt::UserRole, and right alignment for numbers. Refresh only
 * resets the views so they re-read the table.
 */
#include "gui/payroll/MemTableModel.h"

#include "common/DateTime.h"
#include "payroll/MemTable.h"

QString GridText(const TVariant& value) {
    switch (value.Kind()) {
        case TVariantKind::Null:
            return {};
        case TVariantKind::DateTime: {
            TDateTime date = value.AsDateTime();
            // A zero date shows as an empty cell.
            if (date.IsZero()) return {};
            try {
                // A value equal to its date part has no time, so only the date is shown, with '-'
                // separators.
                if (DateOf(date) == date) return QString::fromStdString(FormatDate(date, '-'));
                QString text = QString::fromStdString(FormatDateTimeIso(date));
                // The ISO "T" between date and time becomes a space.
                return text.replace('T', ' ');
            } catch (...) {
                // If formatting throws, the variant's own text is shown.
                return QString::fromStdString(value.AsText());
            }
        }
        case TVariantKind::Blob:
            // For example, a 16-byte blob shows "(16 bytes)".
            return QString("(%1 bytes)").arg(value.AsBytes().size());
        default:
            return QString::fromStdString(value.AsText());
    }
}

QVariant GridSortValue(const TVariant& value) {
    switch (value.Kind()) {
        case TVariantKind::Null:
            return QVariant();
        case TVariantKind::Integer:
            return QVariant::fromValue<qlonglong>(value.AsInteger());
        case TVariantKind::Float:
            return value.AsFloat();
        case TVariantKind::DateTime:
            // The raw numeric value, so dates sort chronologically.
            return value.AsDateTime().Value;
        default:
            return GridText(value);
    }
}

void TMemTableModel::SetTable(const TMemTable* table, std::vector<TGridColumn> columns) {
    beginResetModel();
    table_ = table;
    columns_ = std::move(columns);
    fieldIndexes_.clear();
    if (table_) {
        // With no columns given there is one column per field, captioned by the field name.
        if (columns_.empty())
            for (const TFieldDef& field : table_->Fields())
                columns_.push_back({QString::fromStdString(field.Name), field.Name});
        // fieldIndexes_ runs parallel to columns_; data treats a negative index from FindField as
        // an empty cell.
        for (const TGridColumn& column : columns_)
            fieldIndexes_.push_back(table_->FindField(column.Field));
    }
    endResetModel();
}

void TMemTableModel::Refresh() {
    // Resetting with nothing changed makes attached views re-query rows and values.
    beginResetModel();
    endResetModel();
}

int TMemTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: valid parents have no children.
    return parent.isValid() || !table_ ? 0 : table_->RowCount();
}

int TMemTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !table_ ? 0 : static_cast<int>(columns_.size());
}

QVariant TMemTableModel::data(const QModelIndex& index, int role) const {
    // The row check guards against a table that shrank since the last reset.
    if (!table_ || !index.isValid() || index.row() >= table_->RowCount()) return {};
    const int field = fieldIndexes_.at(static_cast<size_t>(index.column()));
    if (field < 0) return {};
    const TVariant& value = table_->Value(index.row(), field);
    if (role == Qt::DisplayRole) return GridText(value);
    if (role == Qt::UserRole) return GridSortValue(value);
    if (role == Qt::TextAlignmentRole) {
        auto kind = value.Kind();
        // Numbers are right-aligned; other kinds keep the default alignment.
        if (kind == TVariantKind::Integer || kind == TVariantKind::Float)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

// A sorting proxy asks for section -1 when it has no rows to map a column through.
QVariant TMemTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < static_cast<int>(columns_.size()))
        return columns_[static_cast<size_t>(section)].Caption;
    // Vertical headers and other roles fall back to the base class.
    return QAbstractTableModel::headerData(section, orientation, role);
}
