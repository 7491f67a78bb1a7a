#include <gtest/gtest.h>

#include "common/Exceptions.h"
#include "payroll/VelAPIConnection.h"

namespace {

TXmlRpcValue Column(const std::string& name, int64_t type, int64_t nullable = -1,
                    const std::string& table = "T") {
    TXmlRpcValue c = TXmlRpcValue::Struct();
    c.Add("tb", TXmlRpcValue::String(table));
    c.Add("nm", TXmlRpcValue::String(name));
    c.Add("tp", TXmlRpcValue::Int(type));
    c.Add("sz", TXmlRpcValue::Int(20));
    if (nullable >= 0) c.Add("nl", TXmlRpcValue::Int(nullable));
    return c;
}

TXmlRpcValue Meta() {
    TXmlRpcValue meta = TXmlRpcValue::Struct();
    meta.Add("f0", Column("ID", 4, 0));
    meta.Add("f1", Column("AMOUNT", 2));
    meta.Add("f2", Column("NAME", 12, 1));
    meta.Add("f3", Column("DAY", 91));
    meta.Add("f4", Column("OK", 16));
    meta.Add("f5", Column("DATA", 2004));
    meta.Add("f6", Column("ODD", 1111));
    return meta;
}

TXmlRpcValue DataSet(const TXmlRpcValue& meta, const TXmlRpcValue& val) {
    TXmlRpcValue inner = TXmlRpcValue::Struct();
    inner.Add("meta", meta);
    inner.Add("val", val);
    TXmlRpcValue outer = TXmlRpcValue::Struct();
    outer.Add("DATASET", inner);
    return outer;
}

TXmlRpcValue Row(std::vector<std::pair<std::string, TXmlRpcValue>> members) {
    TXmlRpcValue row = TXmlRpcValue::Struct();
    for (auto& [k, v] : members) row.Add(k, v);
    return row;
}

}  // namespace

TEST(StructToDataSet, ShapesThatGiveNoTable) {
    TXmlRpcValue wrongFirstKey = TXmlRpcValue::Struct();
    wrongFirstKey.Add("RESULT", TXmlRpcValue::Int(1));
    wrongFirstKey.Add("DATASET", DataSet(Meta(), TXmlRpcValue::Struct()).Member("DATASET"));
    TXmlRpcValue swapped = TXmlRpcValue::Struct();
    TXmlRpcValue inner = TXmlRpcValue::Struct();
    inner.Add("val", TXmlRpcValue::Struct());
    inner.Add("meta", Meta());
    swapped.Add("DATASET", inner);
    TXmlRpcValue emptyName = TXmlRpcValue::Struct();
    emptyName.Add("f0", Column("ID", 4));
    emptyName.Add("f1", Column("", 4));
    TXmlRpcValue emptyTable = TXmlRpcValue::Struct();
    emptyTable.Add("f0", Column("ID", 4, 1, ""));

    EXPECT_EQ(StructToDataSet(TXmlRpcValue::String("x")), nullptr);
    EXPECT_EQ(StructToDataSet(TXmlRpcValue::Struct()), nullptr);
    EXPECT_EQ(StructToDataSet(wrongFirstKey), nullptr);
    EXPECT_EQ(StructToDataSet(swapped), nullptr);
    EXPECT_EQ(StructToDataSet(DataSet(emptyName, TXmlRpcValue::Struct())), nullptr);
    EXPECT_EQ(StructToDataSet(DataSet(emptyTable, TXmlRpcValue::Struct())), nullptr);
}

TEST(StructToDataSet, ValNotAStructGivesAnEmptyTableWithTheColumns) {
    TDataSetPtr table = StructToDataSet(DataSet(Meta(), TXmlRpcValue::String("")));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->RowCount(), 0);
    ASSERT_EQ(table->FieldCount(), 7);
    EXPECT_EQ(table->Fields()[0].Name, "ID");
    EXPECT_EQ(table->Fields()[0].Type, TFieldType::Integer);
    EXPECT_TRUE(table->Fields()[0].Required);
    EXPECT_FALSE(table->Fields()[1].Required);  // "nl" absent
    EXPECT_FALSE(table->Fields()[2].Required);
    EXPECT_EQ(table->Fields()[3].Type, TFieldType::Date);
    EXPECT_EQ(table->Fields()[5].Type, TFieldType::Blob);
    EXPECT_EQ(table->Fields()[6].Type, TFieldType::Unknown);
}

TEST(StructToDataSet, RowsWithValuesAndNulls) {
    TXmlRpcValue val = TXmlRpcValue::Struct();
    val.Add("r0", Row({{"f0", TXmlRpcValue::Int(1)},
                       {"f1", TXmlRpcValue::Double(2.5)},
                       {"f2", TXmlRpcValue::String("")},
                       {"f3", TXmlRpcValue::DateTime(EncodeDate(2026, 12, 18))},
                       {"f4", TXmlRpcValue::Boolean(true)},
                       {"f5", TXmlRpcValue::Base64("\x01\x02")},
                       {"f6", TXmlRpcValue::String("free")}}));
    // Empty strings null the typed fields; missing members are null.
    val.Add("r1", Row({{"f6", TXmlRpcValue::Int(3)},
                       {"f0", TXmlRpcValue::Int(2)},
                       {"f1", TXmlRpcValue::String("")},
                       {"f3", TXmlRpcValue::String("")},
                       {"f5", TXmlRpcValue::String("")}}));
    TDataSetPtr t = StructToDataSet(DataSet(Meta(), val));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->RowCount(), 2);
    EXPECT_EQ(t->Value(0, "ID").AsInteger(), 1);
    EXPECT_DOUBLE_EQ(t->Value(0, "AMOUNT").AsFloat(), 2.5);
    EXPECT_EQ(t->Value(0, "NAME").AsText(), "");  // an empty string stays a string
    EXPECT_FALSE(t->Value(0, "NAME").IsNull());
    EXPECT_EQ(t->Value(0, "DAY").AsDateTime(), EncodeDate(2026, 12, 18));
    EXPECT_TRUE(t->Value(0, "OK").AsBoolean());
    EXPECT_EQ(t->Value(0, "DATA").AsBytes(), (TBytes{1, 2}));
    EXPECT_EQ(t->Value(0, "ODD").AsText(), "free");
    EXPECT_EQ(t->Value(1, "ODD").AsInteger(), 3);
    for (const char* column : {"AMOUNT", "NAME", "DAY", "OK", "DATA"})
        EXPECT_TRUE(t->Value(1, column).IsNull()) << column;
    EXPECT_EQ(t->RecNo(), 0);
}

TEST(StructToDataSet, RowsThatDoNotFitTheMetaAreErrors) {
    struct Case {
        TXmlRpcValue Row;
        const char* Expected;
    } cases[] = {
        {Row({{"f0", TXmlRpcValue::String("12")}}),
         "DATASET row 1, column ID: Unexpected XML-RPC value: int expected, string received"},
        {Row({{"f1", TXmlRpcValue::Double(1)}}), "DATASET row 1: Field 'ID' must have a value"},
        {Row({{"f0", TXmlRpcValue::Int(1)}, {"f9", TXmlRpcValue::Int(1)}}),
         "DATASET row 1, column f9: the column is not in the DATASET meta"},
        {Row({{"f0", TXmlRpcValue::Int(1)}, {"f2", TXmlRpcValue::Int(5)}}),
         "column NAME: Unexpected XML-RPC value: string expected"},
        {TXmlRpcValue::Int(5),
         "DATASET row 1: Unexpected XML-RPC value: struct expected, int received"},
    };
    for (const Case& c : cases) {
        TXmlRpcValue val = TXmlRpcValue::Struct();
        val.Add("r0", c.Row);
        try {
            StructToDataSet(DataSet(Meta(), val));
            ADD_FAILURE() << c.Expected;
        } catch (const EqzException& e) {
            EXPECT_NE(e.Message().find(c.Expected), std::string::npos) << e.Message();
        }
    }
    TXmlRpcValue badMeta = TXmlRpcValue::Struct();
    TXmlRpcValue column = TXmlRpcValue::Struct();
    column.Add("tb", TXmlRpcValue::String("T"));
    column.Add("nm", TXmlRpcValue::String("X"));
    badMeta.Add("f0", column);  // no "tp"
    EXPECT_THROW(StructToDataSet(DataSet(badMeta, TXmlRpcValue::Struct())), EqzException);
}
