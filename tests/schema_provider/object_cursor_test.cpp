// ObjectCursor over tables of the SQLite provider: the update walk storing and deleting the current
// row, the insert mode copying buffers into new rows, the calls each mode refuses, and the feature
// cursor over a feature class.
#include "schema/object_cursor.h"

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "interfaces/classes.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

constexpr char16_t kWrongModeMessage[] =
    u"This type of cursor does not support this operation. For example, calling UpdateRow on a read-only cursor.";

class ObjectCursorTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    // OBJECTID, NAME, VALUE (default 5).
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}, {u"VALUE"}});
    InterfacePtr<IFieldDefinition> value;
    ASSERT_EQ(fields->FieldAt(2, value.Reset()), S_OK);
    ASSERT_EQ(As<IFieldDefinitionEdit>(value)->SetDefaultValue(Variant(5)), S_OK);
    table_ = CreatePlainTable(u"Parcels", fields);
    for (int i = 1; i <= 4; ++i) Insert(table_.Get(), {Variant(), Variant(u"p"), Variant(i)});
    PendingError();  // the tests read the error information their own calls leave
  }

  InterfacePtr<IRowCursor> Bind(IRowTable* table, bool readMode, IRowFilter* filter = nullptr) {
    auto init = Create<IObjectCursorInit>(CLSID_ObjectCursor);
    EXPECT_EQ(init->Init(table, readMode ? VARIANT_TRUE : VARIANT_FALSE, filter), S_OK) << Utf16ToUtf8(PendingError());
    return As<IRowCursor>(init);
  }

  std::vector<LONG> Values() {
    std::vector<LONG> values;
    for (const Variant& value : Column(table_.Get(), nullptr, 2)) values.push_back(value.vt == VT_I4 ? value.lVal : -1);
    return values;
  }

  InterfacePtr<IRowTable> table_;
};

TEST_F(ObjectCursorTest, UpdateModeStoresAndDeletesTheCurrentRow) {
  auto cursor = Bind(table_.Get(), true, Filter(u"VALUE > 1").Get());
  LONG position = -1;
  EXPECT_EQ(cursor->FindField(BString(u"value"), &position), S_OK);
  EXPECT_EQ(position, 2);
  EXPECT_FALSE(InterfacePtr<IFeatureRowCursor>::ConstructQuery(cursor));  // a table without geometry

  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);  // VALUE 2
  ASSERT_EQ(row->PutValue(2, Variant(20)), S_OK);
  EXPECT_EQ(cursor->UpdateRow(row.Get()), S_OK);
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);  // VALUE 3
  EXPECT_EQ(cursor->DeleteRow(), S_OK);
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);  // VALUE 4, left alone
  EXPECT_EQ(cursor->NextRow(row.Reset()), S_FALSE);
  EXPECT_FALSE(row);
  EXPECT_EQ(Values(), (std::vector<LONG>{1, 20, 4}));
}

// Only the object the last NextRow handed out is accepted, not another object of the same row.
TEST_F(ObjectCursorTest, UpdateRowAcceptsOnlyTheCurrentRowObject) {
  auto cursor = Bind(table_.Get(), true);
  InterfacePtr<IStoredRow> row, sameRow;
  EXPECT_EQ(cursor->DeleteRow(), E_FAIL);  // no current row yet
  ASSERT_EQ(table_->GetRow(1, sameRow.Reset()), S_OK);
  EXPECT_EQ(cursor->UpdateRow(sameRow.Get()), E_FAIL);
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  EXPECT_EQ(cursor->UpdateRow(sameRow.Get()), E_FAIL);
  EXPECT_EQ(cursor->UpdateRow(nullptr), E_POINTER);
  EXPECT_EQ(cursor->NextRow(nullptr), E_POINTER);
  EXPECT_EQ(cursor->UpdateRow(As<IStoredRow>(As<IRowValues>(row)).Get()), S_OK);  // any interface of it
}

TEST_F(ObjectCursorTest, EachModeRefusesTheOtherModesCallsWithTheCursorMessage) {
  auto reader = Bind(table_.Get(), true);
  auto inserter = Bind(table_.Get(), false);
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(table_->CreateRowBuffer(buffer.Reset()), S_OK);
  InterfacePtr<IStoredRow> row;
  struct Case {
    const char* call;
    HRESULT answer;
  } cases[] = {
      {"NextRow on an insert cursor", inserter->NextRow(row.Reset())},
      {"UpdateRow on an insert cursor", inserter->UpdateRow(nullptr)},
      {"DeleteRow on an insert cursor", inserter->DeleteRow()},
      {"InsertRow on an update cursor", reader->InsertRow(buffer.Get(), nullptr)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.answer, kCursorWrongMode) << c.call;
  }
  EXPECT_NE(PendingError().find(kWrongModeMessage), std::u16string::npos);
  EXPECT_EQ(reader->Flush(), S_OK);
  EXPECT_EQ(Values(), (std::vector<LONG>{1, 2, 3, 4}));
}

TEST_F(ObjectCursorTest, InsertCopiesTheBuffersValuesButNotItsEmptyOrReadOnlyOnes) {
  auto cursor = Bind(table_.Get(), false);
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(table_->CreateRowBuffer(buffer.Reset()), S_OK);
  ASSERT_EQ(buffer->PutValue(1, Variant(u"new")), S_OK);  // VALUE stays VT_EMPTY: the default 5 stays
  Variant id;
  ASSERT_EQ(cursor->InsertRow(buffer.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(id.vt, VT_I4);
  InterfacePtr<IStoredRow> inserted;
  ASSERT_EQ(table_->GetRow(id.lVal, inserted.Reset()), S_OK);
  EXPECT_EQ(std::u16string(ValueOf(inserted.Get(), 1).bstrVal), u"new");
  EXPECT_EQ(ValueOf(inserted.Get(), 2).lVal, 5);

  // A stored row as the buffer: its object ID is refused by the new row and passed over.
  InterfacePtr<IStoredRow> source;
  ASSERT_EQ(table_->GetRow(3, source.Reset()), S_OK);
  ASSERT_EQ(cursor->InsertRow(source.Get(), nullptr), S_OK);
  EXPECT_EQ(Values(), (std::vector<LONG>{1, 2, 3, 4, 5, 3}));
  EXPECT_EQ(cursor->InsertRow(nullptr, nullptr), E_POINTER);
}

// A value the new row refuses for another reason than editability fails the insert, and nothing is
// stored: here the buffer is a row of another table whose third field holds text.
TEST_F(ObjectCursorTest, AFailingValueStoresNothing) {
  auto labels = CreateTable(u"Labels", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString},
                                                   {u"LABEL", kFieldTypeString}}));
  InterfacePtr<IStoredRow> buffer;
  ASSERT_EQ(labels->GetRow(Insert(labels.Get(), {Variant(), Variant(u"x"), Variant(u"not a number")}), buffer.Reset()),
            S_OK);
  auto cursor = Bind(table_.Get(), false);
  EXPECT_TRUE(FAILED(cursor->InsertRow(buffer.Get(), nullptr)));
  PendingError();
  EXPECT_EQ(Values(), (std::vector<LONG>{1, 2, 3, 4}));
}

// A failed Init leaves the cursor as it was bound before; calls before any Init fail cleanly.
TEST_F(ObjectCursorTest, AFailedInitKeepsTheFormerBinding) {
  auto init = Create<IObjectCursorInit>(CLSID_ObjectCursor);
  auto cursor = As<IRowCursor>(init);
  LONG position = 0;
  EXPECT_EQ(cursor->FindField(BString(u"NAME"), &position), E_FAIL);
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(table_->CreateRowBuffer(buffer.Reset()), S_OK);
  EXPECT_EQ(cursor->InsertRow(buffer.Get(), nullptr), E_FAIL);
  EXPECT_EQ(init->Init(nullptr, VARIANT_TRUE, nullptr), E_POINTER);

  ASSERT_EQ(init->Init(table_.Get(), VARIANT_TRUE, Filter(u"VALUE >= 3").Get()), S_OK);
  EXPECT_TRUE(FAILED(init->Init(table_.Get(), VARIANT_TRUE, Filter(u"NOSUCHFIELD = 1").Get())));
  PendingError();
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  EXPECT_EQ(ValueOf(row.Get(), 2).lVal, 3);
}

TEST_F(ObjectCursorTest, OverAFeatureClassItIsAFeatureCursor) {
  // The provider's feature class.
  auto featureClass =
      CreateTable(u"Wells", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}, {u"DEPTH"}}));
  Insert(featureClass.Get(), {Variant(), Variant(Point(1, 1).Get()), Variant(10)});

  auto reader = As<IFeatureRowCursor>(Bind(featureClass.Get(), true));
  InterfacePtr<IFeatureRow> feature;
  ASSERT_EQ(reader->NextFeature(feature.Reset()), S_OK);
  ASSERT_EQ(feature->SetShape(Point(7, 8).Get()), S_OK);
  EXPECT_EQ(reader->UpdateFeature(feature.Get()), S_OK);
  EXPECT_EQ(reader->NextFeature(feature.Reset()), S_FALSE);
  EXPECT_EQ(reader->InsertFeature(nullptr, nullptr), kCursorWrongMode);
  EXPECT_NE(PendingError().find(kWrongModeMessage), std::u16string::npos);

  auto inserter = As<IFeatureRowCursor>(Bind(featureClass.Get(), false));
  InterfacePtr<IRowValues> bufferRow;
  ASSERT_EQ(featureClass->CreateRowBuffer(bufferRow.Reset()), S_OK);  // an unstored feature serves as the buffer
  auto buffer = As<IFeatureRow>(bufferRow);
  ASSERT_EQ(buffer->SetShape(Point(2, 3).Get()), S_OK);
  Variant id;
  ASSERT_EQ(inserter->InsertFeature(buffer.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(inserter->DeleteFeature(), kCursorWrongMode);
  PendingError();

  std::vector<double> xs;
  InterfacePtr<IFeatureRowCursor> all;
  ASSERT_EQ(As<IGeometryClass>(featureClass)->SearchFeatures(nullptr, VARIANT_FALSE, all.Reset()), S_OK);
  while (all->NextFeature(feature.Reset()) == S_OK) {
    InterfacePtr<IImportedGeometry> shape;
    ASSERT_EQ(feature->Shape(shape.Reset()), S_OK);
    double x = 0, y = 0;
    ASSERT_EQ(As<IPointCoords>(shape)->QueryCoords(&x, &y), S_OK);
    xs.push_back(x * 10 + y);
  }
  EXPECT_EQ(xs, (std::vector<double>{78, 23}));
}

}  // namespace
}  // namespace sqlite_test
