/*
 * Holds the criteria of a row query and, in the derived SpatialFilter, a geometry with its
 * relation and field. The values sit in one state struct per class, query_ and spatial_, which
 * accessors, copying, comparing and streaming share. Copying writes through the target's
 * interfaces, comparing reads through the other object's, and SpatialFilter runs the QueryFilter
 * step before its own. Saving and loading are paired routines whose field order must agree;
 * loading fills a separate state and moves it in after the whole stream has been read.
 */
#include "schema/query_filter.h"

#include <new>
#include <utility>

#include "com/class_ids.h"
#include "wendle/duplicable_helpers.h"
#include "wendle/hand_out.h"
#include "com/out_of_memory_guard.h"
#include "schema/persisted_classes.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/delimited_list.h"
#include "wendle/persistence.h"

namespace {

// Written at the start of both filters' streams; a SpatialFilter stream holds it twice, once for
// itself and once in its query part.
constexpr int16_t kQueryFilterVersion = 1;
// SaveObject's argument for the objects a filter writes.
constexpr BOOL kClearDirty = TRUE;

// Reads the int16 version that starts a filter stream. S_OK; the read failure; E_FAIL above 1.
HRESULT ReadVersion(IStream* stream) {
  int16_t version = 0;
  const HRESULT hr = ReadValue(stream, &version);
  if (FAILED(hr)) return hr;
  // Just a newer version is refused; 0 or a negative number passes and is read with the same
  // layout.
  return version > kQueryFilterVersion ? E_FAIL : S_OK;
}

// Loads one object element into `object`, creating only a class of `allowed`.
template <class I>
HRESULT ReadObject(IStream* stream, std::span<const CLSID> allowed, InterfacePtr<I>* object) {
  return LoadObject(reinterpret_cast<void**>(object->Reset()), uuidof<I>(), stream, nullptr, allowed);
}

// Whether two objects are equal by the first one's IDuplicable: S_OK or S_FALSE with *equal; the
// comparison's failure; E_FAIL when the first cannot compare.
HRESULT ContentsEqual(IUnknown* first, IUnknown* second, VARIANT_BOOL* equal) {
  InterfacePtr<IDuplicable> duplicable;
  if (FAILED(duplicable.QueryFrom(first))) return E_FAIL;
  return duplicable->ContentEquals(second, equal);
}

// *out = a new reference to the object `held` holds, or null. S_OK; E_POINTER.
template <class I>
HRESULT HandOutReference(const InterfacePtr<I>& held, I** out) {
  if (!out) return E_POINTER;
  InterfacePtr<I> copy = held;
  *out = copy.Detach();
  return S_OK;
}

// The text of a BSTR handed out by another filter, compared exactly with ours.
bool SameText(const String& mine, BSTR theirs) { return mine == TextOf(theirs); }

}  // namespace

// ---------------------------------------------------------------- QueryFilter

ComObjectBase* CreateQueryFilter(IUnknown* outer) { return NewComObject<QueryFilter>(outer); }

QueryFilter::QueryFilter(IUnknown* outer) : DuplicableValue(outer) {}

const CLSID& QueryFilter::DuplicableClassId() const noexcept { return CLSID_QueryFilter; }

HRESULT QueryFilter::SubFields(BSTR* subFields) { return HandOutText(query_.subFields, subFields); }

HRESULT QueryFilter::SetSubFields(BSTR subFields) {
  return GuardOutOfMemory(IID_IRowFilter, [&] {
    query_.subFields = TextOf(subFields);
    return S_OK;
  });
}

// Appends a field unless the list already covers it: a list of "*" is left alone, and names are
// matched without regard to case. With "OBJECTID", adding "Shape" gives "OBJECTID, Shape", while
// adding "objectid" answers S_OK and changes nothing.
HRESULT QueryFilter::AddSubField(BSTR name) {
  if (SysStringLen(name) == 0) return S_FALSE;
  if (query_.subFields == String(u"*")) return S_OK;
  return GuardOutOfMemory(IID_IRowFilter, [&] {
    const String added = TextOf(name);
    // The new list is built in a copy and moved in at the end, so running out of memory midway
    // leaves the old list intact.
    String subFields = query_.subFields;
    if (!subFields.IsEmpty()) {
      const DelimitedList items(subFields, u',', TRUE);
      for (LONG i = 0; i < items.Count(); ++i)
        if (items.Item(i).CompareNoCase(added.View()) == 0) return S_OK;
      subFields += u", ";
    }
    subFields += added;
    query_.subFields = std::move(subFields);
    return S_OK;
  });
}

HRESULT QueryFilter::WhereClause(BSTR* whereClause) { return HandOutText(query_.whereClause, whereClause); }

HRESULT QueryFilter::SetWhereClause(BSTR whereClause) {
  return GuardOutOfMemory(IID_IRowFilter, [&] {
    query_.whereClause = TextOf(whereClause);
    return S_OK;
  });
}

// The filter keeps one output reference, for one field. A name that matches outputFieldName
// without regard to case gets it; another name gets S_OK with a null reference.
HRESULT QueryFilter::OutputSpatialReference(BSTR fieldName, ISpatialReference** reference) {
  const std::u16string_view name(fieldName ? fieldName : u"", SysStringLen(fieldName));
  const bool isOutputField = CompareNoCase(name, query_.outputFieldName.View()) == 0;
  return HandOutReference(isOutputField ? query_.outputSpatialReference : nullptr, reference);
}

HRESULT QueryFilter::SetOutputSpatialReference(BSTR fieldName, ISpatialReference* reference) {
  // A reference needs a field to belong to; a null reference with an empty name is accepted and
  // clears the pair.
  if (reference && SysStringLen(fieldName) == 0) return E_INVALIDARG;
  return GuardOutOfMemory(IID_IRowFilter, [&] {
    // The name goes first because its allocation can fail; the old reference is replaced after
    // that, so the two stay a pair.
    query_.outputFieldName = TextOf(fieldName);
    query_.outputSpatialReference.Assign(reference);
    return S_OK;
  });
}

HRESULT QueryFilter::NumericParameter(double* value) { return HandOutValue(query_.numericParameter, value); }

HRESULT QueryFilter::SetNumericParameter(double value) {
  query_.numericParameter = value;
  return S_OK;
}

HRESULT QueryFilter::IdSet(IObjectIdSet** ids) { return HandOutReference(query_.idSet, ids); }

HRESULT QueryFilter::SetIdSet(IObjectIdSet* ids) {
  query_.idSet.Assign(ids);
  return S_OK;
}

// --- IDuplicable

QueryFilter* QueryFilter::FilterBehind(IUnknown* other) noexcept {
  // The class ID alone does not give the members behind the interfaces (the output field name has
  // no getter), so a copy reads them from the C++ object, which must be one of ours.
  InterfacePtr<IRowFilter> filter;
  if (FAILED(filter.QueryFrom(other))) return nullptr;
  // The result carries no reference of its own: `filter` is released on return, so the pointer is
  // good as long as the caller keeps `other` alive. Another implementation of IRowFilter fails the
  // cast and gives null.
  return dynamic_cast<QueryFilter*>(filter.Get());
}

HRESULT QueryFilter::CopyFrom(IUnknown* other) {
  if (!other) return E_INVALIDARG;
  return DuplicableValue::CopyFrom(other);
}

HRESULT QueryFilter::TakeContentFrom(IUnknown* source) noexcept {
  QueryFilter* filter = FilterBehind(source);
  // The source pushes the copy: its CopyInto calls the setters of this object.
  return filter ? filter->CopyInto(static_cast<IRowFilter2*>(this)) : E_FAIL;
}

HRESULT QueryFilter::CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept {
  return CompareWith(other, equal);
}

// Hands this filter's values to `target` through its setters, stopping at the first failure;
// setters already run keep their effect, and the failure code is reduced to E_FAIL. Empty texts
// and an absent spatial reference cause no call.
HRESULT QueryFilter::CopyInto(IUnknown* target) {
  InterfacePtr<IRowFilter2> filter;
  InterfacePtr<IQueryFilterIdSet> idFilter;
  if (FAILED(filter.QueryFrom(target)) || FAILED(idFilter.QueryFrom(target))) return E_FAIL;
  HRESULT hr = S_OK;
  if (!query_.subFields.IsEmpty()) hr = filter->SetSubFields(BString(query_.subFields));
  if (SUCCEEDED(hr) && !query_.whereClause.IsEmpty()) hr = filter->SetWhereClause(BString(query_.whereClause));
  if (SUCCEEDED(hr) && query_.outputSpatialReference) {
    InterfacePtr<ISpatialReference> reference;
    // The target gets its own duplicate, so a later change to one filter's spatial reference does
    // not reach the other.
    hr = DuplicateAs(query_.outputSpatialReference.Get(), reference.Reset());
    if (SUCCEEDED(hr)) hr = filter->SetOutputSpatialReference(BString(query_.outputFieldName), reference.Get());
  }
  if (SUCCEEDED(hr)) hr = filter->SetNumericParameter(query_.numericParameter);
  InterfacePtr<IObjectIdSet> ids;
  if (SUCCEEDED(hr) && query_.idSet) hr = DuplicateAs(query_.idSet.Get(), ids.Reset());
  // Runs with a null `ids` too, when this filter has no ID set, to replace one the target held.
  if (SUCCEEDED(hr)) hr = idFilter->SetIdSet(ids.Get());
  return FAILED(hr) ? E_FAIL : S_OK;
}

// Checks in turn the field list, the where clause, the numeric parameter, the ID sets and the
// output reference. S_FALSE stands for a difference and a failure code for a comparison that could
// not be made, which lets SpatialFilter::CompareWith tell the two apart.
HRESULT QueryFilter::CompareWith(IUnknown* other, VARIANT_BOOL* equal) {
  *equal = VARIANT_FALSE;
  InterfacePtr<IRowFilter2> filter;
  InterfacePtr<IQueryFilterIdSet> idFilter;
  if (FAILED(filter.QueryFrom(other)) || FAILED(idFilter.QueryFrom(other))) return E_FAIL;
  BString subFields, whereClause;
  double numericParameter = 0.0;
  HRESULT hr = filter->SubFields(&subFields);
  // Texts are compared exactly here, so "NAME" and "Name" differ although AddSubField treats them
  // as one field.
  if (FAILED(hr) || !SameText(query_.subFields, subFields)) return FAILED(hr) ? hr : S_FALSE;
  hr = filter->WhereClause(&whereClause);
  if (FAILED(hr) || !SameText(query_.whereClause, whereClause)) return FAILED(hr) ? hr : S_FALSE;
  hr = filter->NumericParameter(&numericParameter);
  if (FAILED(hr) || numericParameter != query_.numericParameter) return FAILED(hr) ? hr : S_FALSE;

  // ID sets count only when both filters have one.
  InterfacePtr<IObjectIdSet> theirIds;
  if (FAILED(hr = idFilter->IdSet(theirIds.Reset()))) return hr;
  if (query_.idSet && theirIds) {
    if (FAILED(hr = ContentsEqual(theirIds.Get(), query_.idSet.Get(), equal)) || *equal != VARIANT_TRUE)
      return FAILED(hr) ? hr : (*equal = VARIANT_FALSE, S_FALSE);
  }

  InterfacePtr<ISpatialReference> theirReference;
  // Asks for the reference of our own output field, since the other's field name has no getter. A
  // QueryFilter whose output field has another name answers null, which differs from a reference
  // held here.
  if (FAILED(hr = filter->OutputSpatialReference(BString(query_.outputFieldName), theirReference.Reset()))) return hr;
  if (!query_.outputSpatialReference || !theirReference)
    return EqualityAnswer(!query_.outputSpatialReference && !theirReference, equal);
  return ContentsEqual(query_.outputSpatialReference.Get(), theirReference.Get(), equal);
}

// --- IPersistStream

HRESULT QueryFilter::IsDirty() { return S_OK; }

HRESULT QueryFilter::GetSizeMax(ULARGE_INTEGER*) { return S_OK; }

// The field order is the stream format and must match ReadQueryPart. SaveObject is called for a
// null reference or ID set too, because the reader expects an object element at that place.
HRESULT QueryFilter::WriteQueryPart(IStream* stream) const {
  HRESULT hr = WriteValue(stream, kQueryFilterVersion);
  if (SUCCEEDED(hr)) hr = query_.subFields.Write(stream);
  if (SUCCEEDED(hr)) hr = query_.whereClause.Write(stream);
  if (SUCCEEDED(hr)) hr = query_.outputFieldName.Write(stream);
  if (SUCCEEDED(hr)) hr = SaveObject(query_.outputSpatialReference.Get(), stream, kClearDirty);
  if (SUCCEEDED(hr)) hr = WriteValue(stream, query_.numericParameter);
  if (SUCCEEDED(hr)) hr = SaveObject(query_.idSet.Get(), stream, kClearDirty);
  return hr;
}

// Fills `state`, not query_, so the caller decides when the values take effect; on failure `state`
// may be partly filled. The class lists limit which objects a stream may create.
HRESULT QueryFilter::ReadQueryPart(IStream* stream, QueryState* state) {
  HRESULT hr = ReadVersion(stream);
  if (SUCCEEDED(hr)) hr = state->subFields.Read(stream);
  if (SUCCEEDED(hr)) hr = state->whereClause.Read(stream);
  if (SUCCEEDED(hr)) hr = state->outputFieldName.Read(stream);
  if (SUCCEEDED(hr)) hr = ReadObject(stream, SpatialReferenceClasses(), &state->outputSpatialReference);
  if (SUCCEEDED(hr)) hr = ReadValue(stream, &state->numericParameter);
  if (SUCCEEDED(hr)) hr = ReadObject(stream, IdSetClasses(), &state->idSet);
  return hr;
}

// The clearDirty argument is ignored: objects inside are saved with kClearDirty, and IsDirty
// answers S_OK whether or not a save took place.
HRESULT QueryFilter::Save(IStream* stream, BOOL) {
  if (!stream) return E_POINTER;
  return WriteQueryPart(stream);
}

HRESULT QueryFilter::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  return GuardOutOfMemory(IID_IPersistStream, [&] {
    QueryState loaded;
    const HRESULT hr = ReadQueryPart(stream, &loaded);
    if (SUCCEEDED(hr)) query_ = std::move(loaded);
    return hr;
  });
}

// ---------------------------------------------------------------- SpatialFilter

ComObjectBase* CreateSpatialFilter(IUnknown* outer) { return NewComObject<SpatialFilter>(outer); }

SpatialFilter::SpatialFilter(IUnknown* outer) : ComObjectOn(outer) {}

const CLSID& SpatialFilter::DuplicableClassId() const noexcept { return CLSID_SpatialFilter; }

HRESULT SpatialFilter::SearchOrder(LONG* order) { return HandOutValue(spatial_.searchOrder, order); }

HRESULT SpatialFilter::SetSearchOrder(LONG order) {
  spatial_.searchOrder = order;
  return S_OK;
}

HRESULT SpatialFilter::SpatialRelation(LONG* relation) { return HandOutValue(spatial_.spatialRelation, relation); }

HRESULT SpatialFilter::SetSpatialRelation(LONG relation) {
  spatial_.spatialRelation = relation;
  return S_OK;
}

HRESULT SpatialFilter::Geometry(IImportedGeometry** geometry) { return HandOutReference(spatial_.geometry, geometry); }

// Replacing the geometry this way also resets the ownership flag to 0, so a flag set for the
// previous geometry does not carry over.
HRESULT SpatialFilter::SetGeometry(IImportedGeometry* geometry) { return SetGeometryWithOwnership(geometry, 0); }

HRESULT SpatialFilter::SetGeometryWithOwnership(IImportedGeometry* geometry, SHORT owns) {
  spatial_.geometry.Assign(geometry);
  spatial_.ownsGeometry = owns;
  return S_OK;
}

HRESULT SpatialFilter::OwnsGeometry(SHORT* owns) { return HandOutValue(spatial_.ownsGeometry, owns); }

HRESULT SpatialFilter::GeometryField(BSTR* fieldName) { return HandOutText(spatial_.geometryField, fieldName); }

HRESULT SpatialFilter::SetGeometryField(BSTR fieldName) {
  return GuardOutOfMemory(IID_ISpatialRowFilter, [&] {
    spatial_.geometryField = TextOf(fieldName);
    return S_OK;
  });
}

HRESULT SpatialFilter::SpatialRelationText(BSTR* text) { return HandOutText(spatial_.spatialRelationText, text); }

HRESULT SpatialFilter::SetSpatialRelationText(BSTR text) {
  return GuardOutOfMemory(IID_ISpatialRowFilter, [&] {
    spatial_.spatialRelationText = TextOf(text);
    return S_OK;
  });
}

// The query part goes first, through the base class; a target without ISpatialRowFilter fails
// after it has taken that part.
HRESULT SpatialFilter::CopyInto(IUnknown* target) {
  if (FAILED(QueryFilter::CopyInto(target))) return E_FAIL;
  InterfacePtr<ISpatialRowFilter> filter;
  if (FAILED(filter.QueryFrom(target))) return E_FAIL;
  HRESULT hr = filter->SetSpatialRelation(spatial_.spatialRelation);
  if (SUCCEEDED(hr)) hr = filter->SetSpatialRelationText(BString(spatial_.spatialRelationText));
  // Passes the same geometry object together with its flag, not a duplicate as for the spatial
  // reference and the ID set.
  if (SUCCEEDED(hr)) hr = filter->SetGeometryWithOwnership(spatial_.geometry.Get(), spatial_.ownsGeometry);
  if (SUCCEEDED(hr)) hr = filter->SetGeometryField(BString(spatial_.geometryField));
  return FAILED(hr) ? E_FAIL : S_OK;
}

// Goes on where the base comparison ends: relation code, geometry, geometry field. Failures become
// E_FAIL, and the base's S_FALSE becomes the answer "not equal" through EqualityAnswer.
HRESULT SpatialFilter::CompareWith(IUnknown* other, VARIANT_BOOL* equal) {
  HRESULT hr = QueryFilter::CompareWith(other, equal);
  if (FAILED(hr)) return E_FAIL;
  if (hr != S_OK) return EqualityAnswer(false, equal);
  InterfacePtr<ISpatialRowFilter> filter;
  LONG relation = 0;
  if (FAILED(filter.QueryFrom(other)) || FAILED(filter->SpatialRelation(&relation))) return E_FAIL;
  if (relation != spatial_.spatialRelation) return EqualityAnswer(false, equal);

  InterfacePtr<IImportedGeometry> theirGeometry;
  if (FAILED(filter->Geometry(theirGeometry.Reset()))) return E_FAIL;
  // Two absent geometries count as equal and the check moves on to the field; one absent geometry
  // settles it as unequal. ContentsEqual is thus reached with two non-null objects.
  if (!spatial_.geometry || !theirGeometry) {
    if (spatial_.geometry || theirGeometry) return EqualityAnswer(false, equal);
  } else {
    if (FAILED(hr = ContentsEqual(spatial_.geometry.Get(), theirGeometry.Get(), equal))) return E_FAIL;
    if (*equal != VARIANT_TRUE) return EqualityAnswer(false, equal);
  }

  BString geometryField;
  if (FAILED(filter->GeometryField(&geometryField))) return E_FAIL;
  return EqualityAnswer(SameText(spatial_.geometryField, geometryField), equal);
}

HRESULT SpatialFilter::Save(IStream* stream, BOOL) {
  if (!stream) return E_POINTER;
  // This is the spatial stream's own version; WriteQueryPart adds a second one, so the stream
  // starts with the int16 values 1 and 1, followed by the field list.
  HRESULT hr = WriteValue(stream, kQueryFilterVersion);
  if (SUCCEEDED(hr)) hr = WriteQueryPart(stream);
  if (SUCCEEDED(hr)) hr = WriteValue<int32_t>(stream, spatial_.searchOrder);
  if (SUCCEEDED(hr)) hr = WriteValue<int32_t>(stream, spatial_.spatialRelation);
  if (SUCCEEDED(hr)) hr = spatial_.spatialRelationText.Write(stream);
  if (SUCCEEDED(hr)) hr = SaveObject(spatial_.geometry.Get(), stream, kClearDirty);
  if (SUCCEEDED(hr)) hr = spatial_.geometryField.Write(stream);
  if (SUCCEEDED(hr)) hr = WriteValue<int16_t>(stream, spatial_.ownsGeometry);
  return hr;
}

// Mirrors the second half of Save, from searchOrder to ownsGeometry, and reads no version: Load
// has taken both before.
HRESULT SpatialFilter::ReadSpatialPart(IStream* stream, SpatialState* state) {
  HRESULT hr = ReadValue<int32_t>(stream, &state->searchOrder);
  if (SUCCEEDED(hr)) hr = ReadValue<int32_t>(stream, &state->spatialRelation);
  if (SUCCEEDED(hr)) hr = state->spatialRelationText.Read(stream);
  if (SUCCEEDED(hr)) hr = ReadObject(stream, GeometryClasses(), &state->geometry);
  if (SUCCEEDED(hr)) hr = state->geometryField.Read(stream);
  if (SUCCEEDED(hr)) hr = ReadValue<int16_t>(stream, &state->ownsGeometry);
  return hr;
}

HRESULT SpatialFilter::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  return GuardOutOfMemory(IID_IPersistStream, [&] {
    QueryState query;
    SpatialState spatial;
    // First of two versions: this one belongs to the spatial stream, the next is read by
    // ReadQueryPart. A plain QueryFilter stream has just one, so the two formats are not
    // interchangeable.
    HRESULT hr = ReadVersion(stream);
    if (SUCCEEDED(hr)) hr = ReadQueryPart(stream, &query);
    if (SUCCEEDED(hr)) hr = ReadSpatialPart(stream, &spatial);
    if (SUCCEEDED(hr)) {
      // Both halves are replaced together, after the last read has succeeded; a failure in the
      // spatial half therefore does not leave a new query beside an old geometry.
      query_ = std::move(query);
      spatial_ = std::move(spatial);
    }
    return hr;
  });
}
