// WritesTestClass: the test class of the row-write tests (object_class_writes_test.cpp,
// object_class_batch_test.cpp), over a table of the SQLite provider. It records the update and
// insert cursors the base opens through the derived class (where clause and sub-fields of each),
// can make them fail or hand out the stored rows in reverse order, and puts the base's write state
// (modes, behaviour, object-ID and shape fields, topology, handler, caches, pending lists) in the
// test's reach; WritesTest, the fixture of those tests, makes one over PARCELS. ReversedCursor: an update cursor over rows read ahead, handed out last first, each
// row writing itself. The test's thread.
#pragma once

#include <string>
#include <vector>

#include "class_over_tables_fixture.h"
#include "com/object_base.h"
#include "com/weak_link.h"
#include "test_object_class.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"

namespace classes_test {

// An update cursor that hands out `rows` last first; UpdateRow stores the row, DeleteRow deletes the
// current one.
class ReversedCursor final : public ComObject<IRowCursor> {
 public:
  explicit ReversedCursor(std::vector<InterfacePtr<IStoredRow>> rows) : ComObjectOn(nullptr), rows_(std::move(rows)) {}

  HRESULT NextRow(IStoredRow** row) override {
    *row = nullptr;
    if (rows_.empty()) return S_FALSE;
    current_ = std::move(rows_.back());
    rows_.pop_back();
    *row = current_.Get();
    (*row)->AddRef();
    return S_OK;
  }
  HRESULT UpdateRow(IStoredRow* row) override { return row->Store(); }
  HRESULT DeleteRow() override { return current_->Delete(); }
  HRESULT FindField(BSTR name, LONG* position) override { return ReturnNotImplemented(name, position); }
  HRESULT Fields(IFieldList** fields) override { return ReturnNotImplemented(fields); }
  HRESULT InsertRow(IRowValues* buffer, VARIANT* newId) override { return ReturnNotImplemented(buffer, newId); }
  HRESULT Flush() override { return ReturnNotImplemented(); }

 private:
  std::vector<InterfacePtr<IStoredRow>> rows_;
  InterfacePtr<IStoredRow> current_;
};

class WritesTestClass : public TestObjectClass {
 public:
  using TestObjectClass::TestObjectClass;

  struct Opened {
    std::u16string where, subFields;
  };
  std::vector<Opened> updates;  // every StorageUpdate, in order
  int inserts = 0;              // StorageInsert calls
  HRESULT updateFailure = S_OK;  // answered by StorageUpdate instead of a cursor
  bool reversed = false;         // StorageUpdate hands out its rows last first
  bool ignoreWhere = false;      // ... and every row of the table, whatever the filter
  std::vector<std::string>* log = nullptr;  // "write" for every StorageUpdate

  void SetModes(bool cached, bool writeCache) {
    cachedMode = cached;
    writeCacheOn = writeCache;
  }
  void SetOid(const char16_t* fieldName, LONG index) {
    oidFieldName = fieldName;
    oidFieldIndex = index;
  }
  void SetShapeField(LONG index) { shapeFieldIndex = index; }
  void SetTopologyObject(IUnknown* member) { WeakLinkTo(member, topologyLink.Reset()); }
  void SetHandler(IClassSetOperations* handler) { rowWriteHandler.Assign(handler); }
  void SetSpatialCache(ISpatialCache* cache) { spatialCache.Assign(cache); }
  void SetReference(ISpatialReference* reference, bool projectForeign) {
    spatialReference.Assign(reference);
    projectForeignShapes = projectForeign;
  }
  bool WriteCacheOn() const { return writeCacheOn; }
  int32_t PendingNew() const { return pendingNewRows.count; }
  int32_t PendingChanged() const { return pendingChangedRows.count; }
  int32_t PendingDeleted() const { return pendingDeletedRows.count; }
  void AddBeingStored(LONG oid, IUnknown* row) { rowsBeingStored->Add(oid, row); }

  HRESULT StorageUpdate(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    BString where, subFields;
    if (filter) {
      filter->WhereClause(&where);
      filter->SubFields(&subFields);
    }
    updates.push_back({std::u16string(where.Length() ? static_cast<BSTR>(where) : u""),
                       std::u16string(subFields.Length() ? static_cast<BSTR>(subFields) : u"")});
    if (log) log->push_back("write");
    if (FAILED(updateFailure)) return updateFailure;
    if (!reversed) return TestObjectClass::StorageUpdate(filter, recycling, cursor);
    InterfacePtr<IRowCursor> inner;
    if (HRESULT hr = table_->Update(ignoreWhere ? nullptr : filter, VARIANT_FALSE, inner.Reset()); FAILED(hr)) return hr;
    std::vector<InterfacePtr<IStoredRow>> rows;
    InterfacePtr<IStoredRow> row;
    while (inner->NextRow(row.Reset()) == S_OK) rows.push_back(row);
    *cursor = NewComObject<ReversedCursor>(std::move(rows));
    return S_OK;
  }
  HRESULT StorageInsert(VARIANT_BOOL useBuffering, IRowCursor** cursor) override {
    ++inserts;
    return TestObjectClass::StorageInsert(useBuffering, cursor);
  }
};

// `count` rows of PARCELS (OBJECTID, NAME) named `name`, through one buffered insert cursor.
inline void FillParcels(IRowTable* table, int count, const char16_t* name) {
  InterfacePtr<IRowValues> buffer;
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
  ASSERT_EQ(table->Insert(VARIANT_TRUE, cursor.Reset()), S_OK);
  ASSERT_EQ(buffer->PutValue(1, Variant(name)), S_OK);
  for (int i = 0; i < count; ++i) ASSERT_EQ(cursor->InsertRow(buffer.Get(), nullptr), S_OK);
  ASSERT_EQ(cursor->Flush(), S_OK);
}

// The stored rows of `table` that `where` selects (all for null), each a row object of its own, in
// ID order.
inline std::vector<InterfacePtr<IStoredRow>> RowsOf(IRowTable* table, const char16_t* where = nullptr) {
  std::vector<InterfacePtr<IStoredRow>> rows;
  InterfacePtr<IRowCursor> cursor;
  EXPECT_EQ(table->Search(where ? sqlite_test::Filter(where).Get() : nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
  InterfacePtr<IStoredRow> row;
  while (cursor && cursor->NextRow(row.Reset()) == S_OK) rows.push_back(row);
  return rows;
}

// A new row of `owner` as the class's own rows are: an Object, or a Feature with its shape field
// bound when the class's fields hold one, bound to the class's fields (InitRowValueCells).
inline InterfacePtr<IStoredRow> NewClassRow(TestObjectClass* owner) {
  InterfacePtr<IFieldList> fields;
  EXPECT_EQ(owner->Fields(fields.Reset()), S_OK);
  LONG count = 0, shapeField = -1;
  fields->FieldCount(&count);
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> field;
    LONG type = -1;
    if (SUCCEEDED(fields->FieldAt(i, field.Reset())) && SUCCEEDED(field->Type(&type)) && type == kFieldTypeGeometry)
      shapeField = i;
  }
  auto row = sqlite_test::Create<IStoredRow>(shapeField >= 0 ? CLSID_Feature : CLSID_Object);
  EXPECT_EQ(owner->InitRowValueCells(row.Get()), S_OK);
  if (shapeField >= 0) {
    EXPECT_EQ(sqlite_test::As<IRowShapeBinding>(row)->BindShapeField(shapeField, 0), S_OK);
  }
  return row;
}

// The stored rows of `table` that `where` selects as rows of `owner` (NewClassRow), in ID order,
// holding the stored values and object IDs as a class's fetched rows do: no change marks, no
// baselines.
inline std::vector<InterfacePtr<IStoredRow>> ClassRowsOf(TestObjectClass* owner, IRowTable* table,
                                                         const char16_t* where = nullptr) {
  std::vector<InterfacePtr<IStoredRow>> rows;
  for (const InterfacePtr<IStoredRow>& stored : RowsOf(table, where)) {
    auto row = NewClassRow(owner);
    auto direct = sqlite_test::As<IRowDirectValues>(row);
    InterfacePtr<IFieldList> fields;
    LONG count = 0, oid = -1;
    EXPECT_EQ(stored->Fields(fields.Reset()), S_OK);
    fields->FieldCount(&count);
    for (LONG i = 0; i < count; ++i) {
      Variant value;
      EXPECT_EQ(stored->GetValue(i, &value), S_OK);
      if (i != owner->OidFieldIndex()) {
        EXPECT_EQ(direct->SetValueDirect(i, value), S_OK);
      }
    }
    EXPECT_EQ(stored->OID(&oid), S_OK);
    EXPECT_EQ(direct->SetObjectID(oid), S_OK);
    EXPECT_EQ(sqlite_test::As<IBaselineValueControl>(row)->KeepAllBaselineValues(VARIANT_FALSE), S_OK);
    EXPECT_EQ(sqlite_test::As<IFieldChangeMarks>(row)->ClearChangeMarks(), S_OK);
    rows.push_back(row);
  }
  return rows;
}

// How many rows of `table` `where` selects.
inline LONG CountOf(IRowTable* table, const char16_t* where) {
  LONG count = -1;
  EXPECT_EQ(table->RowCount(sqlite_test::Filter(where).Get(), &count), S_OK);
  return count;
}

inline LONG IdOf(IStoredRow* row) {
  LONG id = -1;
  if (row) row->OID(&id);
  return id;
}

// A spatial cache that is filled and logs which features it adds, records and removes, and when it
// is emptied.
class CacheDouble final : public ComObject<ISpatialCache> {
 public:
  CacheDouble() : ComObjectOn(nullptr) {}
  std::vector<std::string> log;
  HRESULT IsFilled(VARIANT_BOOL* filled) override {
    *filled = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT AddFeature(IFeatureRow* f) override { return Note("add", f); }
  HRESULT UpdateFeature(IFeatureRow* f) override { return Note("record", f); }
  HRESULT RemoveFeature(IFeatureRow* f) override { return Note("remove", f); }
  HRESULT Empty() override {
    log.push_back("empty");
    return S_OK;
  }
  HRESULT SetFeatureClass(IGeometryClass* c) override { return ReturnNotImplemented(c); }
  HRESULT GetExtent(IImportedShape* e) override { return ReturnNotImplemented(e); }
  HRESULT SetExtent(IImportedShape* e) override { return ReturnNotImplemented(e); }
  HRESULT SetExtentFromFilter(ISpatialRowFilter* f) override { return ReturnNotImplemented(f); }
  HRESULT IsFilterInside(ISpatialRowFilter* f, VARIANT_BOOL* i) override { return ReturnNotImplemented(f, i); }
  HRESULT Fill() override { return ReturnNotImplemented(); }
  HRESULT Search(IRowFilter* f, VARIANT_BOOL e, IRowCursor** c) override { return ReturnNotImplemented(f, e, c); }

 private:
  HRESULT Note(const char* what, IFeatureRow* feature) {
    log.push_back(std::string(what) + " " + std::to_string(IdOf(feature)));
    return S_OK;
  }
};

// The fixture of the row-write tests: a class over PARCELS (OBJECTID 0, NAME 1) holding `rows` rows
// named "old", its object-ID field set.
class WritesTest : public ClassOverTablesTest<WritesTestClass> {
 protected:
  WritesTestClass* Parcels(int rows) {
    FillParcels(parcels_.Get(), rows, u"old");
    WritesTestClass* made = NewClass(false);
    made->SetOid(u"OBJECTID", 0);
    return made;
  }
};

}  // namespace classes_test
