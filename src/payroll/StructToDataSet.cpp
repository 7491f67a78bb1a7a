/*
 * Turns an XML-RPC answer shaped as a DATASET struct, with a meta member describing the columns
 * and a val member holding the rows, into a TMemTable. TDataSetBuilder is used in a fixed order.
 * FromMeta reads the columns and maps each meta key to a column index. AddRow converts one row's
 * members through that map and appends the row, and Finish moves to the first row and hands the
 * table over. Cells convert by their column's declared type: nil, and for non-string columns an
 * empty string, gives null.
 */
#include <unordered_map>

#include "common/TextUtils.h"
#include "payroll/DataSetBuilder.h"
#include "payroll/VelAPIConnection.h"

namespace {

// Maps the meta "tp" code to a column type; a code not listed gives Unknown, whose cells then take
// their type from each value.
TFieldType FieldTypeOfCode(int64_t code) {
    switch (code) {
        case 2:
            return TFieldType::Float;
        case 4:
            return TFieldType::Integer;
        case 12:
            return TFieldType::String;
        case 16:
            return TFieldType::Boolean;
        case 91:
            return TFieldType::Date;
        case 93:
            return TFieldType::DateTime;
        case 2004:
            return TFieldType::Blob;
    }
    return TFieldType::Unknown;
}

bool IsEmptyString(const TXmlRpcValue& value) {
    return value.Type() == TXmlRpcType::String && value.AsString().empty();
}

// Keeps the value's own XML-RPC type; any type not listed here cannot be a cell and throws, naming
// the type.
TVariant AnyValue(const TXmlRpcValue& value) {
    switch (value.Type()) {
        case TXmlRpcType::Int:
            return TVariant(value.AsInt());
        case TXmlRpcType::Boolean:
            return TVariant(value.AsBoolean());
        case TXmlRpcType::String:
            return TVariant(value.AsString());
        case TXmlRpcType::Double:
            return TVariant(value.AsDouble());
        case TXmlRpcType::DateTime:
            return TVariant(value.AsDateTime());
        case TXmlRpcType::Base64:
            return TVariant(TBytes(value.AsBytes().begin(), value.AsBytes().end()));
        default:
            break;
    }
    throw EqzException(Format("a %s is not a field value", TXmlRpcValue::TypeName(value.Type())));
}

// An empty string reads as null in every column type but String, where it stays an empty text.
TVariant FieldValue(const TFieldDef& field, const TXmlRpcValue& value) {
    if (value.IsNil()) return {};
    switch (field.Type) {
        case TFieldType::String:
            return TVariant(value.AsString());
        case TFieldType::Integer:
            if (IsEmptyString(value)) return {};
            return TVariant(value.AsInt());
        case TFieldType::Float:
            if (IsEmptyString(value)) return {};
            return TVariant(value.AsDouble());
        case TFieldType::Date:
        case TFieldType::DateTime:
            if (IsEmptyString(value)) return {};
            return TVariant(value.AsDateTime());
        case TFieldType::Boolean:
            if (IsEmptyString(value)) return {};
            return TVariant(value.AsBoolean());
        case TFieldType::Blob: {
            if (IsEmptyString(value)) return {};
            const std::string& bytes = value.AsBytes();
            return TVariant(TBytes(bytes.begin(), bytes.end()));
        }
        case TFieldType::Unknown:
            return AnyValue(value);
    }
    return {};
}

}  // namespace

// Each meta member is one column, in member order, keyed by the member's name. An empty tb or nm
// text makes the whole meta unusable and returns null. Other problems, such as a repeated key,
// throw with the key named.
std::unique_ptr<TDataSetBuilder> TDataSetBuilder::FromMeta(const TXmlRpcValue& meta) {
    if (meta.Type() != TXmlRpcType::Struct) throw EqzException("DATASET meta is not a struct");
    auto builder = std::unique_ptr<TDataSetBuilder>(new TDataSetBuilder());
    for (const auto& [key, column] : meta.Members()) {
        try {
            TFieldDef field;
            field.Table = column.Member("tb").AsString();
            field.Name = column.Member("nm").AsString();
            if (field.Table.empty() || field.Name.empty()) return nullptr;
            field.Type = FieldTypeOfCode(column.Member("tp").AsInt());
            if (const TXmlRpcValue* size = column.Find("sz"))
                field.Size = static_cast<int>(size->AsInt());
            // A column is required only when nl is present and 0; without nl it allows nulls.
            if (const TXmlRpcValue* nullable = column.Find("nl"))
                field.Required = nullable->AsInt() == 0;
            if (!builder->columnOfKey_.emplace(key, static_cast<int>(builder->fields_.size()))
                     .second)
                throw EqzException("the key appears twice");
            builder->fields_.push_back(field);
        } catch (const EqzException& e) {
            throw EqzException(Format("DATASET meta column \"%s\" is wrong: %s", key, e.Message()));
        }
    }
    // The table is made only after every column was read, with the columns in meta order.
    builder->table_ = std::make_unique<TMemTable>(builder->fields_);
    return builder;
}

// rowNumber_ counts rows from 1 for messages. Members absent from the row stay null, and a member
// whose key is not in the meta throws. column follows the key, then the field name, so an error
// reads like "DATASET row 3, column NAME: ...".
void TDataSetBuilder::AddRow(const TXmlRpcValue& row) {
    ++rowNumber_;
    std::vector<TVariant> values(fields_.size());
    std::vector<TUnreadableValue> unreadable;
    std::string column;
    try {
        for (const auto& [key, fieldValue] : row.Members()) {
            column = key;
            auto it = columnOfKey_.find(key);
            if (it == columnOfKey_.end())
                throw EqzException("the column is not in the DATASET meta");
            column = fields_[it->second].Name;
            const TFieldType type = fields_[it->second].Type;
            // An unreadable Date or DateTime value does not fail the row: it is set aside and
            // marked once the row has its storage number.
            if (fieldValue.IsUnreadable() &&
                (type == TFieldType::Date || type == TFieldType::DateTime)) {
                unreadable.push_back({it->second, fieldValue.UnreadableText()});
                continue;  // the cell stays null; the row says why
            }
            values[it->second] = FieldValue(fields_[it->second], fieldValue);
        }
        // Cleared so that an error from AppendRow, such as a null in a required column, names the
        // row but no column.
        column.clear();
        const size_t stored = table_->AppendRow(std::move(values));
        for (TUnreadableValue& value : unreadable)
            table_->MarkUnreadable(stored, value.Column, std::move(value.Text));
    } catch (const EqzException& e) {
        throw EqzException(Format("DATASET row %d%s: %s", rowNumber_,
                                  column.empty() ? std::string() : ", column " + column,
                                  e.Message()));
    }
}

// Call once: table_ is moved out.
TDataSetPtr TDataSetBuilder::Finish() {
    table_->First();
    return std::move(table_);
}

// Null when the value is not a data set: DATASET must be the first member, and meta and val must
// be its first two members, in that order. A val that is not a struct gives a table with no rows.
TDataSetPtr StructToDataSet(const TXmlRpcValue& value) {
    if (value.Type() != TXmlRpcType::Struct || value.Members().empty() ||
        value.Members()[0].first != "DATASET")
        return nullptr;
    const TXmlRpcValue& dataset = value.Members()[0].second;
    if (dataset.Type() != TXmlRpcType::Struct || dataset.Members().size() < 2 ||
        dataset.Members()[0].first != "meta" || dataset.Members()[1].first != "val")
        return nullptr;
    const TXmlRpcValue& meta = dataset.Members()[0].second;
    const TXmlRpcValue& val = dataset.Members()[1].second;
    std::unique_ptr<TDataSetBuilder> builder = TDataSetBuilder::FromMeta(meta);
    if (!builder) return nullptr;
    if (val.Type() == TXmlRpcType::Struct)
        for (const auto& member : val.Members()) builder->AddRow(member.second);
    return builder->Finish();
}
