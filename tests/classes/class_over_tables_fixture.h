// ClassOverTablesTest<Derived>: the fixture of the tests that run a test class (a TestObjectClass
// deriving class) over tables of a new geodatabase: PARCELS (OBJECTID, NAME), a table, and POLES, a
// feature table whose fields the test may choose (OBJECTID and SHAPE here). The classes a test makes
// are held until TearDown, so they go before anything the test's own fixture keeps. The test's thread.
#pragma once

#include <vector>

#include "test_object_class.h"
#include "wendle/object_set.h"
#include "test_support/sqlite_fixture.h"

namespace classes_test {

template <class Derived>
class ClassOverTablesTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    // The test classes are made over the provider's plain tables, their storage.
    CreateTable(u"PARCELS", sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}));
    CreateTable(u"POLES", PoleFields());
    parcels_ = StoredTable(u"PARCELS");
    poles_ = StoredTable(u"POLES");
    ASSERT_TRUE(parcels_ && poles_);
  }
  void TearDown() override { held_.clear(); }

  // The fields of POLES.
  virtual InterfacePtr<IFieldList> PoleFields() {
    return sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}});
  }

  // A new class over PARCELS (a table) or POLES (a feature class of `featureType`), named after its
  // table and holding the table's field list; held by the fixture.
  Derived* NewClass(bool featureClass, LONG featureType = 1) {
    IRowTable* table = featureClass ? poles_.Get() : parcels_.Get();
    auto* made = TestObjectClass::Make<Derived>(table, workspace_.Get(), featureClass ? u"POLES" : u"PARCELS",
                                                featureClass, featureType);
    EXPECT_TRUE(made);
    if (!made) return nullptr;
    held_.emplace_back().Attach(static_cast<IDataset*>(made));
    InterfacePtr<IFieldList> fields;
    EXPECT_EQ(table->Fields(fields.Reset()), S_OK);
    made->HoldFields(fields.Get());
    return made;
  }
  // An interface of a class made by NewClass.
  template <class I>
  static InterfacePtr<I> Face(Derived* made) {
    return sqlite_test::As<I>(static_cast<IDataset*>(made));
  }

  // The stored rows of `table`, in an object set in cursor order.
  static InterfacePtr<IObjectSet> StoredRows(IRowTable* table) {
    auto rows = sqlite_test::Create<IObjectSet>(CLSID_ObjectSet);
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(table->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
    InterfacePtr<IStoredRow> row;
    while (cursor && cursor->NextRow(row.Reset()) == S_OK) rows->Add(row.Get());
    return rows;
  }

  InterfacePtr<IRowTable> parcels_, poles_;
  std::vector<InterfacePtr<IDataset>> held_;
};

}  // namespace classes_test
