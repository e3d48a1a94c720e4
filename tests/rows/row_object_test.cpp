// RowObject's values, binding and change state, on rows created by class ID and bound to the cells
// that a class of a real geodatabase file builds from its field list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "classes/object_class_base.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "geometry/geometry_classes.h"
#include "interfaces/classes.h"
#include "ole/error_info.h"
#include "ole/task_memory.h"
#include "rows/row_object.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/memory_blob_stream.h"

namespace rows_test {
namespace {

using namespace sqlite_test;

// Field positions of the test class.
constexpr LONG kOid = 0, kWhole = 1, kNote = 2, kShape = 3, kData = 4;

// A RowObject whose deleted flag a test can set (the deletion itself is the class's business).
class DeletableRow final : public RowObject {
 public:
  using RowObject::RowObject;
  void MarkAsDeleted() { deleted_ = 1; }
};

// An object aggregating a Feature: it answers the row's event hooks itself and passes every other
// query to the inner row, counting them.
class OuterObject final : public ComObject<IRowEventHooks> {
 public:
  explicit OuterObject(IUnknown*) noexcept : ComObjectOn(nullptr) {}
  HRESULT OnChanged() override { return S_OK; }
  HRESULT OnDelete() override { return S_OK; }
  HRESULT OnReservedHook3() override { return S_OK; }
  HRESULT OnCreated() override { return S_OK; }
  HRESULT OnReservedHook5() override { return S_OK; }
  HRESULT Aggregate() { return inner.CreateInstance(CLSID_Feature, OuterUnknown(), CLSCTX_INPROC_SERVER); }
  InterfacePtr<IUnknown> inner;
  int forwarded = 0;

 protected:
  HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override {
    ++forwarded;
    return inner ? inner->QueryInterface(iid, out) : E_NOINTERFACE;
  }
};

InterfacePtr<IUnknown> BlobOf(const std::string& bytes) {
  auto blob = Create<IStream>(CLSID_MemoryBlobStream);
  ULONG written = 0;
  EXPECT_EQ(blob->Write(bytes.data(), ULONG(bytes.size()), &written), S_OK);
  return As<IUnknown>(blob);
}

// A field list without a cell layout: no row can be bound to it.
class ListWithoutLayout final : public ComObject<IFieldList> {
 public:
  explicit ListWithoutLayout(IUnknown*) noexcept : ComObjectOn(nullptr) {}
  HRESULT FieldCount(LONG* count) override {
    *count = 5;
    return S_OK;
  }
  HRESULT FieldAt(LONG, IFieldDefinition**) override { return E_FAIL; }
  HRESULT FindField(BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT FindFieldByAliasName(BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT FindFieldByColumnName(ISqlNameRules*, BSTR, LONG*) override { return E_NOTIMPL; }
};

Variant UnknownValue(IUnknown* object) { return Variant(object); }

// The baseline value at `position`.
Variant BaselineOf(IValueChangeInfo* changes, LONG position) {
  Variant value;
  EXPECT_EQ(changes->GetBaselineValue(position, &value), S_OK);
  return value;
}

class RowObjectTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    table_ = CreateTable(u"PARCELS", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                {u"WHOLE", kFieldTypeInteger, 0, false},
                                                {u"NOTE", kFieldTypeString, 20, true},
                                                {u"SHAPE", kFieldTypeGeometry, 0, true},
                                                {u"DATA", kFieldTypeBlob, 0, true}}));
    ASSERT_TRUE(table_);
    objectClass_ = dynamic_cast<ObjectClassBase*>(table_.Get());
    ASSERT_NE(objectClass_, nullptr);
  }

  // A new row of `classId` bound by the class to its cells.
  InterfacePtr<IRowValues> NewRow(REFCLSID classId = CLSID_Object) {
    auto row = Create<IRowValues>(classId);
    EXPECT_EQ(objectClass_->InitRowValueCells(row.Get()), S_OK);
    return row;
  }

  // A row of `kind` bound to the class's fields with the cell map `map` (-1: no cell), its cells
  // allocated as the class allocates them.
  InterfacePtr<RowObject> RowWithMap(const std::vector<LONG>& map, bool deletable = false) {
    InterfacePtr<IFieldList> classFields;
    EXPECT_EQ(table_->Fields(classFields.Reset()), S_OK);
    auto copy = Create<IFieldListEdit>(CLSID_Fields);
    LONG count = 0;
    classFields->FieldCount(&count);
    for (LONG i = 0; i < count; ++i) {
      InterfacePtr<IFieldDefinition> field;
      classFields->FieldAt(i, field.Reset());
      copy->AddField(field.Get());
    }
    auto layout = As<IFieldCellLayout>(copy);
    LONG* cellMap = nullptr;
    EXPECT_EQ(layout->FieldIndexMap(&cellMap), S_OK);
    for (size_t i = 0; i < map.size(); ++i) cellMap[i] = map[i];
    auto* cells = static_cast<ValueCell*>(CoTaskMemAlloc(size_t(count) * sizeof(ValueCell)));
    std::memset(cells, 0, size_t(count) * sizeof(ValueCell));
    auto carrier = Create<IMemoryBlobStream>(CLSID_MemoryBlobStream);
    EXPECT_EQ(carrier->AttachBuffer(cells, uint32_t(count * sizeof(ValueCell)), 0), S_OK);
    InterfacePtr<RowObject> row;
    row.Attach(deletable ? NewComObject<DeletableRow>(nullptr, LONG(kRowKindFeature))
                         : NewComObject<RowObject>(nullptr, LONG(kRowKindFeature)));
    EXPECT_EQ(row->BindRow(table_.Get(), -1, carrier.Get(), As<IFieldList>(copy).Get()), S_OK);
    return row;
  }

  InterfacePtr<IRowTable> table_;
  ObjectClassBase* objectClass_ = nullptr;
};

// The interfaces each kind answers, in the row's list; the rest answer E_NOINTERFACE.
TEST_F(RowObjectTest, EachKindAnswersItsInterfaces) {
  struct Expected {
    const IID* iid;
    bool row, object, feature;
  };
  const std::vector<Expected> table = {
      {&IID_IFeatureRow, false, false, true},         {&IID_IRowAuxiliary, false, false, true},
      {&IID_IFeatureSupport, false, false, true},     {&IID_IRowEditState, false, false, true},
      {&IID_IRowValues, true, true, true},            {&IID_IStoredRow, true, true, true},
      {&IID_IRowSetup, true, true, true},             {&IID_IRowEventHooks, true, true, true},
      {&IID_IRowDirectValues, true, true, true},      {&IID_IFeatureStoreHook, true, true, true},
      {&IID_IObjectRow, false, true, true},           {&IID_IRelatedObjectNotify, true, true, true},
      {&IID_IRowStorage, true, true, true},           {&IID_IValueChangeInfo, true, true, true},
      {&IID_IBaselineValueControl, true, true, true}, {&IID_ISubtypedRow, true, true, true},
      {&IID_IFeatureEditActions, true, true, true},   {&IID_IRowValidation, true, true, true},
      {&IID_IShapeMeasureUpdate, false, false, true}, {&IID_IShapeChangeInfo, false, false, true},
      {&IID_IBaselineShapeControl, false, false, true}, {&IID_IRowSplitHooks, false, false, true},
      {&IID_IRowShapeBinding, false, false, true},    {&IID_IFeatureShapeEdits, false, false, true},
      {&IID_IShapeTypeCheck, false, false, true},     {&IID_IFieldChangeMarks, true, true, true},
      {&IID_IUnknown, true, true, true},              {&IID_ISupportErrorInfo, true, true, true},
      {&IID_IFieldList, false, false, false},
  };
  const CLSID* classes[] = {&CLSID_Row, &CLSID_Object, &CLSID_Feature};
  for (int kind = 0; kind < 3; ++kind) {
    auto row = Create<IUnknown>(*classes[kind]);
    for (const Expected& entry : table) {
      const bool expected = kind == 0 ? entry.row : kind == 1 ? entry.object : entry.feature;
      InterfacePtr<IUnknown> answer;
      EXPECT_EQ(row->QueryInterface(*entry.iid, reinterpret_cast<void**>(answer.Reset())),
                expected ? S_OK : E_NOINTERFACE)
          << "kind " << kind << " entry " << (&entry - table.data());
    }
    // One table for the row, object and feature operations.
    auto values = As<IRowValues>(row);
    InterfacePtr<IStoredRow> stored;
    ASSERT_EQ(row->QueryInterface(IID_IStoredRow, reinterpret_cast<void**>(stored.Reset())), S_OK);
    EXPECT_EQ(static_cast<IRowValues*>(stored.Get()), values.Get());
  }
}

// An unbound row has no fields, table or class.
TEST_F(RowObjectTest, UnboundRowAnswersFailure) {
  auto row = Create<IObjectRow>(CLSID_Object);
  InterfacePtr<IFieldList> fields;
  InterfacePtr<IRowTable> table;
  InterfacePtr<IObjectClassSchema> objectClass;
  Variant value;
  EXPECT_EQ(row->Fields(fields.Reset()), E_FAIL);
  EXPECT_EQ(row->Table(table.Reset()), E_FAIL);
  EXPECT_EQ(row->Class(objectClass.Reset()), E_FAIL);
  EXPECT_EQ(As<IRowSetup>(row)->GetBoundFields(fields.Reset()), E_FAIL);
  EXPECT_EQ(row->GetValue(0, &value), E_FAIL);
  LONG oid = 0;
  EXPECT_EQ(row->OID(&oid), E_FAIL);
  EXPECT_EQ(oid, -1);
}

// Bound by the class: its fields, table and class, the OID cell found through the table.
TEST_F(RowObjectTest, BoundRowReadsItsCellsAndClass) {
  auto row = NewRow();
  auto object = As<IObjectRow>(row);
  InterfacePtr<IFieldList> fields;
  InterfacePtr<IFieldList> classFields;
  ASSERT_EQ(row->Fields(fields.Reset()), S_OK);
  ASSERT_EQ(table_->Fields(classFields.Reset()), S_OK);
  EXPECT_EQ(fields.Get(), classFields.Get());
  InterfacePtr<IRowTable> table;
  ASSERT_EQ(object->Table(table.Reset()), S_OK);
  EXPECT_TRUE(table.EqualIdentity(table_));
  InterfacePtr<IObjectClassSchema> objectClass;
  EXPECT_EQ(object->Class(objectClass.Reset()), S_OK);
  EXPECT_EQ(ValueOf(row.Get(), kWhole), Variant(0));
  EXPECT_EQ(ValueOf(row.Get(), kNote).vt, VT_NULL);
  EXPECT_EQ(As<IRowDirectValues>(row)->SetObjectID(41), S_OK);
  LONG oid = 0;
  EXPECT_EQ(object->OID(&oid), S_OK);
  EXPECT_EQ(oid, 41);
  VARIANT_BOOL has = VARIANT_FALSE;
  EXPECT_EQ(object->HasOID(&has), S_OK);
  EXPECT_EQ(has, VARIANT_TRUE);
}

// A binding that cannot read the field list changes nothing: the row keeps its cells, values and
// fields, and the block it was offered stays the caller's (freed here: had the row taken it, the
// sanitizer would see it freed twice).
TEST_F(RowObjectTest, FailedBindingTakesNoCellsAndLeavesTheRow) {
  auto row = NewRow();
  ASSERT_EQ(row->PutValue(kWhole, Variant(7)), S_OK);
  InterfacePtr<IFieldList> classFields;
  ASSERT_EQ(table_->Fields(classFields.Reset()), S_OK);
  InterfacePtr<IFieldList> withoutLayout;
  withoutLayout.Attach(NewComObject<ListWithoutLayout>(nullptr));
  for (IFieldList* unreadable : {static_cast<IFieldList*>(nullptr), withoutLayout.Get()}) {
    auto* cells = static_cast<ValueCell*>(CoTaskMemAlloc(5 * sizeof(ValueCell)));
    std::memset(cells, 0, 5 * sizeof(ValueCell));
    auto carrier = Create<IMemoryBlobStream>(CLSID_MemoryBlobStream);
    ASSERT_EQ(carrier->AttachBuffer(cells, 5 * sizeof(ValueCell), 0), S_OK);
    EXPECT_EQ(As<IRowSetup>(row)->BindRow(table_.Get(), -1, carrier.Get(), unreadable), E_FAIL);
    carrier->AttachBuffer(nullptr, 0, 0);
    CoTaskMemFree(cells);
    EXPECT_EQ(ValueOf(row.Get(), kWhole), Variant(7));
    InterfacePtr<IFieldList> fields;
    ASSERT_EQ(row->Fields(fields.Reset()), S_OK);
    EXPECT_EQ(fields.Get(), classFields.Get());
  }
}

// PutValue converts to the field's type; a failed conversion or a refused NULL or field leaves the
// cell, its mark and baseline as they were.
TEST_F(RowObjectTest, PutValueConvertsAndRefuses) {
  auto row = NewRow();
  auto marks = As<IFieldChangeMarks>(row);
  auto changes = As<IValueChangeInfo>(row);
  EXPECT_EQ(row->PutValue(kWhole, Variant(u"12")), S_OK);
  EXPECT_EQ(ValueOf(row.Get(), kWhole).vt, VT_I4);
  EXPECT_EQ(ValueOf(row.Get(), kWhole), Variant(12));

  struct Refusal {
    LONG position;
    Variant value;
    HRESULT code;
    std::u16string message;
  };
  Variant null;
  null.vt = VT_NULL;
  const std::vector<Refusal> refusals = {
      {kWhole, Variant(u"abc"), kValueTypeIncompatible, u"The value type is incompatible with the field type."},
      {kWhole, null, kFieldNotNullable, u"The field is not nullable."},
      {kOid, Variant(5), kFieldNotEditable, u"Field is not editable."},
      {kShape, Variant(5), E_INVALIDARG, u""},  // no shape field bound: a geometry field takes objects only
      {-1, Variant(5), E_FAIL, u""},
      {5, Variant(5), E_FAIL, u""},
  };
  for (const Refusal& refusal : refusals) {
    const HRESULT hr = row->PutValue(refusal.position, refusal.value);
    EXPECT_EQ(hr, refusal.code) << refusal.position;
    EXPECT_EQ(PendingError(), refusal.message) << refusal.position;
  }
  EXPECT_EQ(ValueOf(row.Get(), kWhole), Variant(12));
  EXPECT_EQ(BaselineOf(changes.Get(), kWhole), Variant(0));
  LONG mark = 0;
  EXPECT_EQ(marks->GetChangeMark(kNote, &mark), S_OK);
  EXPECT_EQ(mark, 0);

  EXPECT_EQ(row->PutValue(kNote, null), S_OK);
  EXPECT_EQ(ValueOf(row.Get(), kNote).vt, VT_NULL);
  EXPECT_EQ(marks->GetChangeMark(kNote, &mark), S_OK);
  EXPECT_EQ(mark, 1);
}

// The OID is written by SetObjectID only, without a baseline; SetValueDirect leaves it alone.
TEST_F(RowObjectTest, ObjectIdWrittenOnlyBySetObjectID) {
  auto row = NewRow();
  auto direct = As<IRowDirectValues>(row);
  EXPECT_EQ(direct->SetValueDirect(kOid, Variant(9)), S_FALSE);
  EXPECT_EQ(ValueOf(row.Get(), kOid), Variant(-1));
  EXPECT_EQ(direct->SetObjectID(9), S_OK);
  EXPECT_EQ(ValueOf(row.Get(), kOid), Variant(9));
  VARIANT_BOOL changed = VARIANT_TRUE;
  EXPECT_EQ(As<IValueChangeInfo>(row)->ValueChanged(kOid, &changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);
  LONG mark = 0;
  EXPECT_EQ(As<IFieldChangeMarks>(row)->GetChangeMark(kOid, &mark), S_OK);
  EXPECT_EQ(mark, 1);
}

// The first baseline stays across changes; dropping the baselines keeps the change marks.
TEST_F(RowObjectTest, FirstBaselineKeptAndDroppedWhileMarksStay) {
  auto row = NewRow();
  auto changes = As<IValueChangeInfo>(row);
  auto control = As<IBaselineValueControl>(row);
  auto marks = As<IFieldChangeMarks>(row);
  EXPECT_EQ(row->PutValue(kWhole, Variant(5)), S_OK);
  EXPECT_EQ(row->PutValue(kWhole, Variant(6)), S_OK);
  EXPECT_EQ(row->PutValue(kNote, Variant(u"first")), S_OK);
  EXPECT_EQ(BaselineOf(changes.Get(), kWhole), Variant(0));
  EXPECT_EQ(BaselineOf(changes.Get(), kNote).vt, VT_NULL);

  EXPECT_EQ(control->KeepBaselineValue(kNote, VARIANT_FALSE), S_OK);
  VARIANT_BOOL changed = VARIANT_FALSE;
  EXPECT_EQ(changes->ValueChanged(kNote, &changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);
  EXPECT_EQ(BaselineOf(changes.Get(), kNote), Variant(u"first"));  // unchanged: the current value

  EXPECT_EQ(control->KeepAllBaselineValues(VARIANT_FALSE), S_OK);
  EXPECT_EQ(changes->ValueChanged(kWhole, &changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);
  LONG mark = 0;
  EXPECT_EQ(marks->GetChangeMark(kWhole, &mark), S_OK);
  EXPECT_EQ(mark, 1);

  EXPECT_EQ(control->KeepAllBaselineValues(VARIANT_TRUE), S_OK);  // now measured from here
  EXPECT_EQ(row->PutValue(kWhole, Variant(7)), S_OK);
  EXPECT_EQ(BaselineOf(changes.Get(), kWhole), Variant(6));
  EXPECT_EQ(changes->ValueChanged(99, &changed), E_INVALIDARG);
  EXPECT_EQ(marks->ClearChangeMarks(), S_OK);
  EXPECT_EQ(marks->GetChangeMark(kWhole, &mark), S_OK);
  EXPECT_EQ(mark, 0);
  EXPECT_EQ(marks->SetChangeMark(kWhole, 3), S_OK);
  EXPECT_EQ(marks->GetChangeMark(kWhole, &mark), S_OK);
  EXPECT_EQ(mark, 3);
  EXPECT_EQ(marks->SetChangeMark(5, 1), kIndexOutOfRange);
  EXPECT_EQ(PendingError(), u"The index passed was not within the valid range.");
}

// A field without a cell reads empty and refuses writes; the cell array lent out is the whole array.
TEST_F(RowObjectTest, FieldWithoutCell) {
  auto row = RowWithMap({0, 1, -1, 3, 4});
  Variant value(5);
  EXPECT_EQ(row->GetValue(kNote, &value), S_OK);
  EXPECT_EQ(value.vt, VT_EMPTY);
  EXPECT_EQ(row->PutValue(kNote, Variant(u"x")), E_FAIL);
  EXPECT_EQ(row->SetValueDirect(kNote, Variant(u"x")), E_FAIL);
  VARIANT_BOOL changed = VARIANT_TRUE;
  EXPECT_EQ(row->ValueChanged(kNote, &changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);
  EXPECT_EQ(row->SetChangeMark(kNote, 1), S_FALSE);
  LONG mark = 7;
  EXPECT_EQ(row->GetChangeMark(kNote, &mark), S_FALSE);
  EXPECT_EQ(mark, 0);
  EXPECT_EQ(row->KeepBaselineValue(kNote, VARIANT_TRUE), S_FALSE);
  // The OID field found through the table.
  EXPECT_EQ(row->SetObjectID(3), S_OK);
  LONG oid = 0;
  EXPECT_EQ(row->OID(&oid), S_OK);
  EXPECT_EQ(oid, 3);

  auto lent = Create<IMemoryBlobStream>(CLSID_MemoryBlobStream);
  EXPECT_EQ(row->AttachCells(lent.Get()), S_OK);
  void* block = nullptr;
  uint32_t bytes = 0;
  EXPECT_EQ(lent->GetBuffer(&block, &bytes), S_OK);
  EXPECT_EQ(bytes, 5 * sizeof(ValueCell));
  EXPECT_EQ(static_cast<ValueCell*>(block)[0].value.lVal, 3);
}

// A deleted row refuses reads and writes with the deleted-row code.
TEST_F(RowObjectTest, DeletedRowRefusesReadsAndWrites) {
  auto row = RowWithMap({0, 1, 2, 3, 4}, true);
  static_cast<DeletableRow*>(row.Get())->MarkAsDeleted();
  Variant value;
  EXPECT_EQ(row->GetValue(kWhole, &value), kRowDeleted);
  EXPECT_EQ(PendingError(), u"The feature is deleted.");
  EXPECT_EQ(row->SetValueDirect(kWhole, Variant(1)), kRowDeleted);
  EXPECT_EQ(row->PutValue(kWhole, Variant(1)), kRowDeleted);
  EXPECT_EQ(row->SetObjectID(1), kRowDeleted);
  VARIANT_BOOL deleted = VARIANT_FALSE;
  EXPECT_EQ(row->IsDeleted(&deleted), S_OK);
  EXPECT_EQ(deleted, VARIANT_TRUE);
}

// ValuesEqual compares geometries and blobs by content, and tells NULL from empty; a feature answers
// it as IRowComparison too.
TEST_F(RowObjectTest, ValuesEqualComparesGeometriesAndBlobsByContent) {
  auto first = RowWithMap({0, 1, 2, 3, 4});
  auto second = RowWithMap({0, 1, 2, 3, 4});
  auto noNote = RowWithMap({0, 1, -1, 3, 4});
  Variant null;
  null.vt = VT_NULL;
  for (RowObject* row : {first.Get(), second.Get(), noNote.Get()}) {
    ASSERT_EQ(row->SetValueDirect(kShape, UnknownValue(Point(1, 2).Get())), S_OK);
    ASSERT_EQ(row->SetValueDirect(kData, UnknownValue(BlobOf("abc").Get())), S_OK);
    row->SetValueDirect(kNote, null);
  }
  VARIANT_BOOL equal = VARIANT_FALSE;
  EXPECT_EQ(first->ValuesEqual(first->InnerUnknown(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
  EXPECT_EQ(first->ValuesEqual(second->InnerUnknown(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
  EXPECT_EQ(first->ValuesEqual(noNote->InnerUnknown(), &equal), S_OK);  // NULL against empty
  EXPECT_EQ(equal, VARIANT_FALSE);

  ASSERT_EQ(second->SetValueDirect(kData, UnknownValue(BlobOf("abd").Get())), S_OK);
  EXPECT_EQ(first->ValuesEqual(second->InnerUnknown(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_FALSE);
  ASSERT_EQ(second->SetValueDirect(kData, UnknownValue(BlobOf("abc").Get())), S_OK);
  ASSERT_EQ(second->SetValueDirect(kShape, UnknownValue(Point(1, 3).Get())), S_OK);
  EXPECT_EQ(first->ValuesEqual(second->InnerUnknown(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_FALSE);
  EXPECT_EQ(first->ValuesEqual(nullptr, &equal), E_POINTER);
  EXPECT_EQ(first->SetValueDirect(kShape, Variant(5)), E_INVALIDARG);

  // A feature answers the same comparison through IRowComparison; objects do not answer it.
  auto comparison = As<IRowComparison>(InterfacePtr<IUnknown>(first->InnerUnknown()));
  ASSERT_TRUE(comparison);
  EXPECT_EQ(comparison->IsEqual(second->InnerUnknown(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_FALSE);  // the shapes differ
  EXPECT_EQ(comparison->IsEqual(first->InnerUnknown(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
  EXPECT_EQ(comparison->IsEqual(first->InnerUnknown(), nullptr), E_POINTER);
  IRowComparison* ofObject = nullptr;
  EXPECT_EQ(NewRow(CLSID_Object)->QueryInterface(IID_IRowComparison, reinterpret_cast<void**>(&ofObject)),
            E_NOINTERFACE);
}

// An aggregated Feature sends every query and count to its outer object, and a creator that
// aggregates must ask for IUnknown.
TEST_F(RowObjectTest, AggregatedRowDelegatesToOuterObject) {
  InterfacePtr<OuterObject> outer;
  outer.Attach(NewComObject<OuterObject>(nullptr));
  ASSERT_EQ(outer->Aggregate(), S_OK);
  InterfacePtr<IRowValues> values;
  ASSERT_EQ(outer->InnerUnknown()->QueryInterface(IID_IRowValues, reinterpret_cast<void**>(values.Reset())), S_OK);
  const int before = outer->forwarded;
  InterfacePtr<IRowSetup> setup;
  EXPECT_EQ(values->QueryInterface(IID_IRowSetup, reinterpret_cast<void**>(setup.Reset())), S_OK);
  EXPECT_EQ(outer->forwarded, before + 1);
  EXPECT_TRUE(setup.EqualIdentity(outer.Get()));
  InterfacePtr<IRowEventHooks> hooks;  // the outer object's own, not the row's
  EXPECT_EQ(values->QueryInterface(IID_IRowEventHooks, reinterpret_cast<void**>(hooks.Reset())), S_OK);
  EXPECT_EQ(hooks.Get(), static_cast<IRowEventHooks*>(outer.Get()));
  hooks = nullptr;
  const LONG count = outer->RefCount();
  values->AddRef();
  EXPECT_EQ(outer->RefCount(), count + 1);
  values->Release();

  InterfacePtr<IRowValues> refused;
  EXPECT_TRUE(FAILED(refused.CreateInstance(CLSID_Feature, outer->OuterUnknown(), CLSCTX_INPROC_SERVER)));
  setup = nullptr;
  values = nullptr;
  outer->inner = nullptr;
}

}  // namespace
}  // namespace rows_test
