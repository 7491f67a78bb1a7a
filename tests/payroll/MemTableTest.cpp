/*
 * Tests TMemTable: converting values to column types on append and refusing bad rows whole,
 * master/detail views, Locate and SetFilter over the current view, clones that share rows, and
 * tables destroyed in either order. Companies builds five rows over clients 1 and 2, the last with
 * a null NAME. Names lists NAME over the current view, with "-" standing for null.
 */
#include <gtest/gtest.h>

#include "common/Exceptions.h"
#include "payroll/MemTable.h"

namespace {

std::unique_ptr<TMemTable> Companies() {
    auto t =
        std::make_unique<TMemTable>(std::vector<TFieldDef>{{"CL_NBR", TFieldType::Integer, 0, true},
                                                           {"CO_NBR", TFieldType::Integer, 0, true},
                                                           {"NAME", TFieldType::String, 40}});
    t->AppendRow({1, 11, "A1"});
    t->AppendRow({2, 21, "B1"});
    t->AppendRow({1, 12, "A2"});
    t->AppendRow({2, 22, "B2"});
    t->AppendRow({1, 13, TVariant()});
    return t;
}

std::vector<std::string> Names(const TMemTable& t) {
    std::vector<std::string> names;
    for (int row = 0; row < t.RowCount(); ++row)
        names.push_back(t.Value(row, "NAME").IsNull() ? "-" : t.Value(row, "NAME").AsText());
    return names;
}

}  // namespace

TEST(MemTable, ConvertsValuesToColumnTypesAndRefusesBadRowsWhole) {
    TMemTable t({{"N", TFieldType::Integer, 0, true},
                 {"F", TFieldType::Float},
                 {"S", TFieldType::String},
                 {"D", TFieldType::Date}});
    // "42" becomes an integer, int64 2 becomes a float and 7 becomes the text "7". D gets no value
    // and stays null, so a row may be shorter than the column list.
    t.AppendRow({TVariant("42"), TVariant(int64_t(2)), TVariant(int64_t(7))});
    EXPECT_EQ(t.Value(0, "N").Kind(), TVariantKind::Integer);
    EXPECT_EQ(t.Value(0, "F").Kind(), TVariantKind::Float);
    EXPECT_EQ(t.Value(0, "s").AsText(), "7");  // names compare without regard to case
    EXPECT_TRUE(t.Value(0, "D").IsNull());
    // N is marked required by the fourth TFieldDef member, so a null N is refused.
    EXPECT_THROW(t.AppendRow({TVariant()}), EqzException);                  // required column
    EXPECT_THROW(t.AppendRow({TVariant("x12")}), EqzException);             // not a number
    EXPECT_THROW(t.AppendRow({1, 2.0, "s", TVariant(), 5}), EqzException);  // too many values
    EXPECT_EQ(t.TotalRowCount(), 1u);
    // The third row fails, so none of the three is added and the count stays 1.
    EXPECT_THROW(t.AppendRows({{2}, {3}, {TVariant()}}), EqzException);  // all or nothing
    EXPECT_EQ(t.TotalRowCount(), 1u);
    t.AppendRows({{2}, {3}});
    EXPECT_EQ(t.TotalRowCount(), 3u);
    EXPECT_THROW(t.FieldIndex("MISSING"), EqzException);
}

TEST(MemTable, DetailFollowsMasterAndKeepsRowOrder) {
    TMemTable clients({{"CL_NBR", TFieldType::Integer}, {"NAME", TFieldType::String}});
    clients.AppendRow({1, "A"});
    clients.AppendRow({2, "B"});
    auto companies = Companies();
    int detailChanges = 0;
    companies->OnCurrentChanged = [&] { ++detailChanges; };
    // The detail now shows only rows whose CL_NBR equals the master's current row, here client 1,
    // in their append order.
    companies->SetMaster(&clients, {"CL_NBR"});
    EXPECT_EQ(Names(*companies), (std::vector<std::string>{"A1", "A2", "-"}));
    companies->MoveTo(1);
    detailChanges = 0;
    clients.Next();
    // Moving the master rebuilt the detail view and raised OnCurrentChanged once; the cursor went
    // back to the first row, not row 1.
    EXPECT_EQ(detailChanges, 1);  // the detail's view changed under it
    EXPECT_EQ(companies->RecNo(), 0);
    EXPECT_EQ(Names(*companies), (std::vector<std::string>{"B1", "B2"}));
    // Appended rows show in the view they belong to.
    companies->AppendRow({2, 23, "B3"});
    EXPECT_EQ(Names(*companies), (std::vector<std::string>{"B1", "B2", "B3"}));
    // With the master past its end there is no key, so the detail is empty and reading a field
    // throws.
    clients.Next();  // past the end: no master row, no detail rows
    EXPECT_TRUE(companies->IsEmpty());
    EXPECT_THROW(companies->FieldByName("NAME"), EqzException);
}

TEST(MemTable, LocateAndFilterUseTheViewAndClonesShareRows) {
    auto t = Companies();
    EXPECT_TRUE(t->Locate({"CO_NBR"}, {22}));
    EXPECT_EQ(t->FieldByName("NAME").AsText(), "B2");
    // Values are converted to the column type before comparing, so "1" matches CL_NBR 1.
    EXPECT_TRUE(t->Locate({"CL_NBR", "CO_NBR"},
                          {TVariant("1"), TVariant(int64_t(12))}));  // converted to the column type
    EXPECT_EQ(t->FieldByName("NAME").AsText(), "A2");
    EXPECT_FALSE(t->Locate({"CO_NBR"}, {99}));
    // A value that cannot be converted means no match, not an exception.
    EXPECT_FALSE(t->Locate({"CO_NBR"}, {TVariant("not a number")}));
    EXPECT_EQ(t->FieldByName("NAME").AsText(), "A2");  // a failed locate keeps the position

    t->SetFilter({{"CL_NBR", 2}});
    EXPECT_EQ(Names(*t), (std::vector<std::string>{"B1", "B2"}));
    // CO_NBR 11 belongs to client 1, which the filter hides, so it cannot be located.
    EXPECT_FALSE(t->Locate({"CO_NBR"}, {11}));  // filtered out
    // Two conditions on the same field must both hold, so no row passes.
    t->SetFilter({{"CL_NBR", 2}, {"CL_NBR", 1}});
    EXPECT_TRUE(t->IsEmpty());
    t->ClearFilter();
    EXPECT_EQ(t->RowCount(), 5);

    // The clone shares row storage but has its own filter, so a row appended through t also
    // appears in the clone's view.
    auto clone = t->CloneShared();
    clone->SetFilter({{"CL_NBR", 1}, {"CO_NBR", 13}});
    EXPECT_EQ(Names(*clone), (std::vector<std::string>{"-"}));
    t->AppendRow({1, 13, "A3 again"});
    EXPECT_EQ(Names(*clone), (std::vector<std::string>{"-", "A3 again"}));
    EXPECT_EQ(t->RowCount(), 6);
}

TEST(MemTable, TablesMayDieInAnyOrder) {
    auto master = Companies();
    auto detail = Companies();
    detail->SetMaster(master.get(), {"CL_NBR"});
    master.reset();
    // Destroying the master detaches the detail, leaving Master() null.
    EXPECT_EQ(detail->Master(), nullptr);
    auto master2 = Companies();
    detail->SetMaster(master2.get(), {"CL_NBR"});
    detail.reset();
    // Moving master2 after the detail is gone must not notify the destroyed detail.
    master2->Next();  // no dangling detail is notified
}
