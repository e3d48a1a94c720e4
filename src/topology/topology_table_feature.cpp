/*
 * Wraps an aggregated inner feature so that clients can read a row of a topology table but not
 * change it. Reads go straight to the inner row, while the public edit methods answer an error
 * without touching it. Changes pass through the separate writer interface, which calls the inner
 * row directly and so gets round the refusals. FinalConstruct must succeed before any row method
 * is called, because it sets the inner pointers that they use unchecked. Derived classes read and
 * write columns by name through the helpers, which remember the positions they found.
 */
#include "topology/topology_table_feature.h"

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/geometry.h"
#include "interfaces/fields.h"
#include "ole/variant.h"
#include "rows/inner_feature.h"
#include "wendle/bstring.h"
#include "wendle/object_set.h"
#include "wendle/variant.h"

namespace topology_table_feature {

HRESULT RefuseEdit(const IID& iid) noexcept { return ReportError(kTopologyRowReadOnly, &iid, nullptr); }

template <class T>
HRESULT RefuseOperation(const IID& iid, T** out) noexcept {
  // COM callers may release an out-pointer even after a failure, so it must not keep a stale
  // value.
  if (out) *out = nullptr;
  return ReportError(kTopologyFeatureOperation, &iid, nullptr);
}

}  // namespace topology_table_feature

using topology_table_feature::RefuseEdit;
using topology_table_feature::RefuseOperation;

TopologyTableFeature::TopologyTableFeature(IUnknown* outer, bool isErrorFeature) noexcept
    : ComObjectOn(outer), isErrorFeature_(isErrorFeature) {}

TopologyTableFeature::~TopologyTableFeature() = default;

HRESULT TopologyTableFeature::FinalConstruct() noexcept {
  HRESULT hr = AggregateInnerFeature(OuterUnknown(), &inner_, &innerRow_);
  if (FAILED(hr)) return hr;
  // Kept uncounted as the row pointer is: a counted one would count the controlling object.
  if (FAILED(hr = inner_->QueryInterface(IID_IRowSetup, reinterpret_cast<void**>(&innerSetup_)))) return hr;
  // An aggregated object counts its references on the controlling object, so the QueryInterface
  // above raised this object's own count. Giving that reference back avoids a cycle that would
  // keep the object alive for good. The failure path above returns earlier because it has no
  // reference to give back.
  OuterUnknown()->Release();
  return S_OK;
}

void* TopologyTableFeature::FindInterface(REFIID iid) noexcept {
  // The writer is a member object and not a base class, so its address is handed out here
  // explicitly.
  if (iid == IID_ITopologyRowWriter) return static_cast<ITopologyRowWriter*>(&writer_);
  return ComObjectOn::FindInterface(iid);
}

HRESULT TopologyTableFeature::QueryOtherInterface(REFIID iid, void** out) noexcept {
  // Until FinalConstruct has created the inner feature there is nothing to forward to, and the
  // base class answers.
  if (!inner_) return ComObjectOn::QueryOtherInterface(iid, out);
  return inner_->QueryInterface(iid, out);
}

// ---- Row table: reads forwarded, changes refused.

HRESULT TopologyTableFeature::GetValue(LONG position, VARIANT* value) { return innerRow_->GetValue(position, value); }
HRESULT TopologyTableFeature::PutValue(LONG, VARIANT) { return RefuseEdit(IID_IRowValues); }
HRESULT TopologyTableFeature::Fields(IFieldList** fields) { return innerRow_->Fields(fields); }
HRESULT TopologyTableFeature::HasOID(VARIANT_BOOL* has) { return innerRow_->HasOID(has); }
HRESULT TopologyTableFeature::OID(LONG* oid) { return innerRow_->OID(oid); }
// Refused here although it is a read; the real table is available through the writer's Table, and
// Class works the same way.
HRESULT TopologyTableFeature::Table(IRowTable** table) { return RefuseOperation(IID_IStoredRow, table); }
HRESULT TopologyTableFeature::Store() { return RefuseEdit(IID_IStoredRow); }
HRESULT TopologyTableFeature::Delete() { return RefuseEdit(IID_IStoredRow); }
HRESULT TopologyTableFeature::Class(IObjectClassSchema** objectClass) {
  return RefuseOperation(IID_IObjectRow, objectClass);
}
HRESULT TopologyTableFeature::ShapeCopy(IImportedGeometry** shape) { return innerRow_->ShapeCopy(shape); }
HRESULT TopologyTableFeature::Shape(IImportedGeometry** shape) { return innerRow_->Shape(shape); }
HRESULT TopologyTableFeature::SetShape(IImportedGeometry*) { return RefuseEdit(IID_IFeatureRow); }
HRESULT TopologyTableFeature::Extent(IImportedShape** extent) { return innerRow_->Extent(extent); }
HRESULT TopologyTableFeature::FeatureType(LONG* type) {
  if (!type) return E_POINTER;
  *type = 1;  // a simple feature
  return S_OK;
}

// ---- Edit actions: all refused.

HRESULT TopologyTableFeature::DeleteObjectSet(IObjectSet*) { return RefuseEdit(IID_IFeatureShapeEdits); }
HRESULT TopologyTableFeature::RemoveFromObjectSet(IObjectSet*, IUnknown*, IUnknown** removed) {
  if (removed) *removed = nullptr;
  return RefuseEdit(IID_IFeatureShapeEdits);
}
HRESULT TopologyTableFeature::MoveObjectSet(IObjectSet*, IImportedGeometry*) {
  return RefuseEdit(IID_IFeatureShapeEdits);
}
HRESULT TopologyTableFeature::RotateObjectSet(IObjectSet*, IPointCoords*, double) {
  return RefuseEdit(IID_IFeatureShapeEdits);
}
HRESULT TopologyTableFeature::Split(IImportedGeometry*, IObjectSet** pieces) {
  if (pieces) *pieces = nullptr;
  return RefuseEdit(IID_IFeatureShapeEdits);
}
HRESULT TopologyTableFeature::CopyValuesInto(IUnknown*) { return RefuseEdit(IID_IFeatureShapeEdits); }

// ---- Column access for the read interfaces of the derived classes.

HRESULT TopologyTableFeature::InnerIsDeleted(VARIANT_BOOL* deleted) noexcept {
  *deleted = VARIANT_FALSE;
  return innerSetup_->IsDeleted(deleted);
}

HRESULT TopologyTableFeature::FindColumn(const OLECHAR* name, LONG* position) noexcept {
  InterfacePtr<IFieldList> fields;
  HRESULT hr = innerRow_->Fields(fields.Reset());
  if (FAILED(hr)) return hr;
  if (!fields) return E_FAIL;
  // The lists are compared by address, so remembered positions last only while the inner row keeps
  // returning the same field list object.
  if (fields.Get() != columnFields_.Get()) {
    columnFields_ = fields;  // another field list: what was found before does not hold
    knownColumnCount_ = 0;
  }
  for (int i = 0; i < knownColumnCount_; ++i) {
    if (knownColumns_[i].name != name) continue;
    *position = knownColumns_[i].position;
    return S_OK;
  }
  *position = -1;
  // Building the BString can throw, and an exception leaving this noexcept method would end the
  // process.
  try {
    hr = fields->FindField(BString(name), position);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (FAILED(hr)) return hr;
  // A lookup can succeed and still leave the position at -1, which becomes an error that carries
  // the column name.
  if (*position < 0) return ReportError(kFieldNotFound, &IID_IStoredRow, name);
  // Only successful lookups are remembered. Once the cache is full, further columns are still
  // found, but searched for on each call.
  if (knownColumnCount_ < kKnownColumns) knownColumns_[knownColumnCount_++] = {name, *position};
  return S_OK;
}

// Reports only a failed column lookup; a failed read of the value still returns S_OK.
HRESULT TopologyTableFeature::ReadColumn(const OLECHAR* name, VARIANT* value) noexcept {
  LONG position = -1;
  const HRESULT hr = FindColumn(name, &position);
  if (FAILED(hr)) return hr;
  innerRow_->GetValue(position, value);  // a failed read leaves VT_EMPTY, which reads as 0
  return S_OK;
}

HRESULT TopologyTableFeature::ReadIntegerColumn(const OLECHAR* name, LONG* value) noexcept {
  Variant read;
  HRESULT hr = ReadColumn(name, &read);
  if (FAILED(hr)) return hr;
  if (read.vt == VT_I4) {
    *value = read.lVal;
    return S_OK;
  }
  // Other types are converted, so the text "12" gives 12 and an empty value gives 0, while a NULL
  // fails and leaves *value unchanged. The result is a plain integer that owns nothing, so it
  // needs no VariantClear.
  VARIANT converted;
  VariantInit(&converted);
  hr = VariantChangeType(&converted, &read, 0, VT_I4);
  if (FAILED(hr)) return hr;
  *value = converted.lVal;
  return S_OK;
}

HRESULT TopologyTableFeature::WriteIntegerColumn(const OLECHAR* name, LONG value) noexcept {
  LONG position = -1;
  const HRESULT hr = FindColumn(name, &position);
  if (FAILED(hr)) return hr;
  VARIANT put;
  VariantInit(&put);
  put.vt = VT_I4;
  put.lVal = value;
  // Goes through the writer because this class's own PutValue refuses. The row is not stored here;
  // that takes a separate Store.
  return writer_.PutValue(position, put);
}

// ---- ITopologyRowWriter: the inner feature's own operations.

HRESULT TopologyTableFeature::RowWriter::QueryInterface(REFIID iid, void** out) {
  // The writer shares the identity and reference count of the whole object, so a client that holds
  // only the writer keeps its owner alive.
  return owner_.OuterUnknown()->QueryInterface(iid, out);
}
ULONG TopologyTableFeature::RowWriter::AddRef() { return owner_.OuterUnknown()->AddRef(); }
ULONG TopologyTableFeature::RowWriter::Release() { return owner_.OuterUnknown()->Release(); }

HRESULT TopologyTableFeature::RowWriter::PutValue(LONG position, VARIANT value) {
  if (value.vt == VT_UNKNOWN && value.punkVal) {
    InterfacePtr<IImportedGeometry> geometry;
    // A geometry is set as the row's shape and the position is ignored. Other objects, and a null
    // one, take the ordinary path below.
    if (SUCCEEDED(geometry.QueryFrom(value.punkVal))) return owner_.innerRow_->SetShape(geometry.Get());
  }
  return owner_.innerRow_->PutValue(position, value);
}
HRESULT TopologyTableFeature::RowWriter::PutShape(IImportedGeometry* shape) {
  return owner_.innerRow_->SetShape(shape);
}
HRESULT TopologyTableFeature::RowWriter::Store() { return owner_.innerRow_->Store(); }
HRESULT TopologyTableFeature::RowWriter::Delete() { return owner_.innerRow_->Delete(); }
HRESULT TopologyTableFeature::RowWriter::EditAction(IUnknown* object) {
  InterfacePtr<IFeatureEditActions> actions;
  HRESULT hr = actions.QueryFrom(owner_.inner_.Get());
  if (FAILED(hr)) return hr;
  InterfacePtr<IObjectSet> objects;  // the operation takes an object set: anything else is refused
  // A null object is let through and reaches the inner feature as a null set.
  if (object && FAILED(hr = objects.QueryFrom(object))) return E_INVALIDARG;
  // Called on the inner feature, since the owner's own DeleteObjectSet refuses.
  return actions->DeleteObjectSet(objects.Get());
}
HRESULT TopologyTableFeature::RowWriter::Table(IRowTable** table) { return owner_.innerRow_->Table(table); }
HRESULT TopologyTableFeature::RowWriter::Class(IObjectClassSchema** objectClass) {
  return owner_.innerRow_->Class(objectClass);
}
