/*
 * Tests StructToDataSet, which turns a {DATASET: {meta, val}} XML-RPC value into a TMemTable. It
 * covers shapes that give no table, column metadata, cell values and nulls, and error messages for
 * rows that do not fit. It also checks that ReadDataSetAnswer, the row-by-row reader working on
 * response text, matches the tree reading or defers to it, and how it handles an unreadable date.
 * Column, Meta, DataSet and Row build the values, and Answer turns a value into response text.
 */
#include <gtest/gtest.h>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "payroll/DataSetReader.h"
#include "payroll/VelAPIConnection.h"
#include "support/TestSupport.h"

namespace {

// Each column is a struct of tb, nm, tp and sz. nl is added only for nullable >= 0, so the default
// -1 leaves it out; the tests show nl 0 gives a required field while 1 or a missing nl do not.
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

// Seven columns f0 to f6. The tests expect ID to be a required Integer, DAY a Date, DATA a Blob
// and ODD Unknown.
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

// Builds the one-member outer struct with meta before val; the tests below show that other orders
// are refused.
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
    // DATASET is present but is not the first member.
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

    // None of these shapes throws; each simply yields no table.
    EXPECT_EQ(StructToDataSet(TXmlRpcValue::String("x")), nullptr);
    EXPECT_EQ(StructToDataSet(TXmlRpcValue::Struct()), nullptr);
    EXPECT_EQ(StructToDataSet(wrongFirstKey), nullptr);
    EXPECT_EQ(StructToDataSet(swapped), nullptr);
    EXPECT_EQ(StructToDataSet(DataSet(emptyName, TXmlRpcValue::Struct())), nullptr);
    EXPECT_EQ(StructToDataSet(DataSet(emptyTable, TXmlRpcValue::Struct())), nullptr);
}

TEST(StructToDataSet, ValNotAStructGivesAnEmptyTableWithTheColumns) {
    // A val that is not a struct gives zero rows but keeps all seven columns.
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
    // NAME is a string column, so an empty string is kept as a value rather than turned into null.
    EXPECT_EQ(t->Value(0, "NAME").AsText(), "");  // an empty string stays a string
    EXPECT_FALSE(t->Value(0, "NAME").IsNull());
    EXPECT_EQ(t->Value(0, "DAY").AsDateTime(), EncodeDate(2026, 12, 18));
    EXPECT_TRUE(t->Value(0, "OK").AsBoolean());
    EXPECT_EQ(t->Value(0, "DATA").AsBytes(), (TBytes{1, 2}));
    EXPECT_EQ(t->Value(0, "ODD").AsText(), "free");
    // ODD is Unknown, so it keeps whatever XML-RPC type each row sends: a string in r0 and an int
    // in r1.
    EXPECT_EQ(t->Value(1, "ODD").AsInteger(), 3);
    for (const char* column : {"AMOUNT", "NAME", "DAY", "OK", "DATA"})
        EXPECT_TRUE(t->Value(1, column).IsNull()) << column;
    // After reading, the cursor sits on the first row.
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
    // A column without "tp" makes the whole meta an error rather than an Unknown column.
    EXPECT_THROW(StructToDataSet(DataSet(badMeta, TXmlRpcValue::Struct())), EqzException);
}

// The row-by-row reader of large answers gives exactly the table of the whole-tree reading, or
// leaves the answer to it (nullopt); it never succeeds where the tree reading fails.
namespace {

// Reuses the request builder and rewrites its wrapper into a methodResponse carrying the same
// single parameter.
std::string Answer(const TXmlRpcValue& value) {
    std::string text = BuildXmlRpcRequest("m", {value});
    text = ReplaceAll(text, "<methodCall><methodName>m</methodName>", "<methodResponse>");
    return ReplaceAll(text, "</methodCall>", "</methodResponse>");
}

// "plain": the reader must take this answer itself.
void ExpectSameTable(const std::string& document, bool plain) {
    SCOPED_TRACE(document.substr(0, 300));
    TDataSetPtr tree;
    bool treeFailed = false;
    try {
        TXmlRpcResponse response = ParseXmlRpcResponse(document);
        if (response.IsFault) throw EqzException("fault");
        tree = StructToDataSet(response.Value);
    } catch (const EqzException&) {
        treeFailed = true;
    }
    std::optional<TDataSetPtr> streamed = ReadDataSetAnswer(document);
    if (plain) {
        ASSERT_TRUE(streamed.has_value());
    }
    if (treeFailed) {
        EXPECT_FALSE(streamed.has_value());
    }
    // A deferred or failed document leaves nothing to compare.
    if (!streamed || treeFailed) return;
    ASSERT_EQ(*streamed == nullptr, tree == nullptr);
    if (!tree) return;
    const TMemTable& a = **streamed;
    ASSERT_EQ(a.FieldCount(), tree->FieldCount());
    for (int c = 0; c < a.FieldCount(); ++c) {
        EXPECT_EQ(a.Fields()[c].Name, tree->Fields()[c].Name);
        EXPECT_EQ(a.Fields()[c].Type, tree->Fields()[c].Type);
        EXPECT_EQ(a.Fields()[c].Required, tree->Fields()[c].Required);
    }
    ASSERT_EQ(a.RowCount(), tree->RowCount());
    for (int r = 0; r < a.RowCount(); ++r)
        for (int c = 0; c < a.FieldCount(); ++c) EXPECT_EQ(a.Value(r, c), tree->Value(r, c));
}

}  // namespace

TEST(DataSetReader, ReadsRowByRowWhatTheTreeReads) {
    TXmlRpcValue rows = TXmlRpcValue::Struct();
    rows.Add("r0", Row({{"f0", TXmlRpcValue::Int(1)},
                        {"f1", TXmlRpcValue::Double(2.5)},
                        {"f2", TXmlRpcValue::String("  ")},
                        {"f3", TXmlRpcValue::DateTime(EncodeDate(2026, 12, 1))},
                        {"f4", TXmlRpcValue::Boolean(true)},
                        {"f5", TXmlRpcValue::Base64("\x01\x02")},
                        {"f6", TXmlRpcValue::String("x")}}));
    rows.Add("r1", Row({{"f0", TXmlRpcValue::Int(2)}, {"f1", TXmlRpcValue::String("")}}));
    TXmlRpcValue wrongFirst = TXmlRpcValue::Struct();
    wrongFirst.Add("OTHER", TXmlRpcValue::Int(1));
    TXmlRpcValue swapped = TXmlRpcValue::Struct();
    TXmlRpcValue inner = TXmlRpcValue::Struct();
    inner.Add("val", rows);
    inner.Add("meta", Meta());
    swapped.Add("DATASET", inner);
    TXmlRpcValue noName = TXmlRpcValue::Struct();
    noName.Add("f0", Column("", 4));
    TXmlRpcValue badRows = TXmlRpcValue::Struct();
    badRows.Add("r0", Row({{"f0", TXmlRpcValue::String("not a number")}}));
    TXmlRpcValue unknownKey = TXmlRpcValue::Struct();
    unknownKey.Add("r0", Row({{"f9", TXmlRpcValue::Int(1)}}));
    TXmlRpcValue nullInRequired = TXmlRpcValue::Struct();
    nullInRequired.Add("r0", Row({{"f1", TXmlRpcValue::Double(1)}}));

    const std::string plain = Answer(DataSet(Meta(), rows));
    ExpectSameTable(plain, true);
    ExpectSameTable(Answer(DataSet(Meta(), TXmlRpcValue::String("none"))), true);
    ExpectSameTable(Answer(DataSet(Meta(), TXmlRpcValue::Struct())), true);
    ExpectSameTable(Answer(DataSet(noName, rows)), true);
    ExpectSameTable(Answer(wrongFirst), true);
    ExpectSameTable(Answer(swapped), true);
    ExpectSameTable(Answer(TXmlRpcValue::String("x")), true);
    // These rows make the tree reading throw, so the streaming reader may only defer; plain is
    // false because deferring is allowed.
    for (const TXmlRpcValue& val : {badRows, unknownKey, nullInRequired})
        ExpectSameTable(Answer(DataSet(Meta(), val)), false);
    ExpectSameTable(Answer(DataSet(TXmlRpcValue::String("meta"), rows)), false);

    // Text shapes the writer does not make: comments, CDATA, untyped and extension values.
    const std::string tail =
        "</struct></value></member></struct></value></member></struct>"
        "</value></param></params></methodResponse>";
    // head ends just before the r0 member, so head + RowText + tail replaces all rows with one
    // hand-written row. The tail closes the row struct, val, the DATASET struct and the response.
    const std::string head = plain.substr(0, plain.find("<member><name>r0</name>"));
    struct Shape {
        std::string RowText;
        bool Plain;
    };
    // Comments, CDATA, an untyped value and ex: extension values must be read the same way by both
    // readers. Non-numeric int text or an element nested in an int need only be deferred.
    for (const Shape& shape : std::vector<Shape>{
             {"<member><name>r0</name><value><struct><member><name>f0</name><value><i4>1</i4>"
              "</value></member><member><name>f2</name><value><string>a<!-- "
              "c -->b<![CDATA[<&>]]></string></value></member></struct></value></member>",
              true},
             {"<member><name>r0</name><value><struct><member><name>f2</name><value> untyped "
              "</value></member><member><name>f0</name><value><ex:i8>7</ex:i8></value></member>"
              "<member><name>f1</name><value><ex:nil/></value></member></struct></value></member>",
              true},
             {"<member><name>r0</name><value><struct><member><name>f0</name><value><int>x</int>"
              "</value></member></struct></value></member>",
              false},
             {"<member><name>r0</name><value><struct><member><name>f0</name><value><int>1<b/>"
              "</int></value></member></struct></value></member>",
              false},
         })
        ExpectSameTable(head + shape.RowText + tail, shape.Plain);
    // A document type declaration with an entity may be deferred, but the two readings must still
    // agree.
    ExpectSameTable("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"b\">]>" +
                        plain.substr(plain.find("<methodResponse>")),
                    false);
    // Cutting the document in half leaves malformed XML, which both readings must fail or the
    // streaming reader must defer.
    ExpectSameTable(plain.substr(0, plain.size() / 2), false);
    // Corpus files only need to give consistent results; they are not required to be plain.
    ExpectSameTable(testing_support::ReadFileText(testing_support::SourceDir() / "tests" / "fuzz" /
                                                  "corpus" / "xmlrpc_response" / "fault.xml"),
                    false);
    ExpectSameTable(testing_support::ReadFileText(testing_support::SourceDir() / "tests" / "fuzz" /
                                                  "corpus" / "xmlrpc_response" / "dataset.xml"),
                    false);
}

// One date that is no date in one row of a large answer: the table is read, the cell is null
// and the row names the text, so that the reader can skip that one record. Anywhere else it
// fails the answer as before.
TEST(DataSetReader, AnUnreadableDateOfARowIsNamedNotFatal) {
    TXmlRpcValue rows = TXmlRpcValue::Struct();
    rows.Add("r0", Row({{"f0", TXmlRpcValue::Int(1)},
                        {"f3", TXmlRpcValue::DateTime(EncodeDate(2026, 12, 1))}}));
    rows.Add("r1", Row({{"f0", TXmlRpcValue::Int(2)},
                        {"f3", TXmlRpcValue::DateTime(EncodeDate(2026, 12, 2))}}));
    const std::string good = Answer(DataSet(Meta(), rows));
    const std::string second = "<dateTime.iso8601>20261202T00:00:00</dateTime.iso8601>";
    // The assertion makes sure the replacement below really changes the second row's date.
    ASSERT_NE(good.find(second), std::string::npos);
    const std::string bad =
        ReplaceAll(good, second, "<dateTime.iso8601>00000000T00:00:00</dateTime.iso8601>");

    // The streaming reader keeps the table. The bad cell reads null, and UnreadableValues(1) names
    // its column and raw text, while row 0 has none.
    std::optional<TDataSetPtr> table = ReadDataSetAnswer(bad);
    ASSERT_TRUE(table.has_value() && *table);
    const TMemTable& t = **table;
    ASSERT_EQ(t.RowCount(), 2);
    EXPECT_FALSE(t.Value(0, "DAY").IsNull());
    EXPECT_TRUE(t.UnreadableValues(0).empty());
    EXPECT_TRUE(t.Value(1, "DAY").IsNull());
    const std::vector<TUnreadableValue> unread = t.UnreadableValues(1);
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_EQ(t.Fields()[static_cast<size_t>(unread[0].Column)].Name, "DAY");
    EXPECT_EQ(unread[0].Text, "00000000T00:00:00");
    EXPECT_EQ(t.Value(1, "ID").AsInteger(), 2);

    // Outside the rows it is an error of the whole answer.
    EXPECT_NE(testing_support::ErrorOf([&] {
                  ParseXmlRpcResponse(
                      "<methodResponse><params><param><value><dateTime.iso8601>"
                      "0000</dateTime.iso8601></value></param></params>"
                      "</methodResponse>");
              }).find("Invalid dateTime.iso8601 value"),
              std::string::npos);
}
