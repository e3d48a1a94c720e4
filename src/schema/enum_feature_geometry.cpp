/*
 * Walks the result of a feature search and hands out the shapes. BindSource stores the source and
 * filter and StartSearch opens the cursor that Next draws from. started_ records that Next has
 * drawn on the current cursor, which tells Reset whether a new search is needed. Copying and
 * comparing read the other object through IFeatureShapeSource alone, so it need not be of this
 * class.
 */
#include "schema/enum_feature_geometry.h"

#include "com/error_manager.h"
#include "geometry/geometry.h"
#include "interfaces/rows.h"
#include "wendle/duplicable_helpers.h"

ComObjectBase* CreateEnumFeatureGeometry(IUnknown* outer) { return CreateComObject<EnumFeatureGeometry>(outer); }

HRESULT EnumFeatureGeometry::Next(IImportedGeometry** shape) {
  if (!shape) return E_POINTER;
  *shape = nullptr;
  if (!cursor_) return E_FAIL;
  // Set before the fetch, so a walk that failed or ran to its end is also searched anew by Reset.
  started_ = true;
  InterfacePtr<IFeatureRow> feature;
  const HRESULT hr = cursor_->NextFeature(feature.Reset());
  if (hr != S_OK) return hr;
  if (feature) feature->Shape(shape);  // a feature without a shape hands out null
  return S_OK;
}

// Runs the bound source's search again, as a BindSource with the same source and filter would.
HRESULT EnumFeatureGeometry::Reset() {
  // Nothing has been fetched yet, so the cursor still stands before its first feature and can be
  // kept.
  if (!started_) return S_OK;
  cursor_ = nullptr;
  started_ = false;
  return StartSearch();
}

HRESULT EnumFeatureGeometry::Count(LONG* count) {
  if (!count) return E_POINTER;
  if (featureClass_) return featureClass_->FeatureCount(nullptr, count);
  if (selection_) return selection_->Count(count);
  return E_FAIL;
}

HRESULT EnumFeatureGeometry::BindSource(IRowFilter* filter, IUnknown* source) {
  cursor_ = nullptr;
  featureClass_.QueryFrom(source);
  selection_.QueryFrom(source);
  filter_.Assign(filter);
  started_ = false;
  if (!featureClass_ && !selection_) return E_FAIL;
  return StartSearch();
}

HRESULT EnumFeatureGeometry::StartSearch() {
  // Needs a bound source, since featureClass_ is used unchecked when there is no selection.
  // BindSource tests for one, and Reset gets here only after Next found a cursor.
  if (!selection_) return featureClass_->SearchFeatures(filter_.Get(), VARIANT_FALSE, cursor_.Reset());
  InterfacePtr<IRowCursor> rows;
  const HRESULT hr = selection_->Search(filter_.Get(), VARIANT_FALSE, rows.Reset());
  if (FAILED(hr)) return hr;
  return rows ? cursor_.QueryFrom(rows) : E_FAIL;
}

UnknownRef EnumFeatureGeometry::Source() const noexcept {
  return featureClass_ ? UnknownRef::ConstructQuery(featureClass_) : UnknownRef::ConstructQuery(selection_);
}

HRESULT EnumFeatureGeometry::GetSource(IUnknown** source) {
  if (!source) return E_POINTER;
  *source = Source().Detach();
  return S_OK;
}

HRESULT EnumFeatureGeometry::GetFilter(IRowFilter** filter) {
  if (!filter) return E_POINTER;
  filter_.AddRef();
  *filter = filter_.Get();
  return S_OK;
}

HRESULT EnumFeatureGeometry::Duplicate(IUnknown** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  auto* fresh = NewComObject<EnumFeatureGeometry>(nullptr);
  if (!fresh) return ReportError(E_OUTOFMEMORY, &IID_IDuplicable, nullptr);
  const HRESULT hr = fresh->CopyFrom(static_cast<IFeatureShapeSource*>(this));
  if (FAILED(hr)) {
    fresh->InnerUnknown()->Release();
    return hr;
  }
  *copy = static_cast<IDuplicable*>(fresh);
  return S_OK;
}

HRESULT EnumFeatureGeometry::CopyFrom(IUnknown* other) {
  if (!other) return E_POINTER;
  auto source = InterfacePtr<IFeatureShapeSource>::ConstructQuery(other);
  if (!source) return E_INVALIDARG;
  UnknownRef otherSource;
  InterfacePtr<IRowFilter> otherFilter;
  source->GetSource(otherSource.Reset());
  source->GetFilter(otherFilter.Reset());
  // The local references keep the source and filter alive while BindSource replaces the members,
  // which matters when `other` is this object.
  if (otherSource) return BindSource(otherFilter.Get(), otherSource.Get());
  cursor_ = nullptr;
  featureClass_ = nullptr;
  selection_ = nullptr;
  filter_ = std::move(otherFilter);
  started_ = false;
  return S_OK;
}

HRESULT EnumFeatureGeometry::ContentEquals(IUnknown* other, VARIANT_BOOL* equal) {
  if (!other || !equal) return E_POINTER;
  *equal = VARIANT_FALSE;
  auto source = InterfacePtr<IFeatureShapeSource>::ConstructQuery(other);
  if (!source) return S_FALSE;
  UnknownRef otherSource;
  InterfacePtr<IRowFilter> otherFilter;
  source->GetSource(otherSource.Reset());
  source->GetFilter(otherFilter.Reset());
  const UnknownRef mine = Source();
  // An unbound enumerator equals nothing, not even another unbound one. The identity test comes
  // first because it spares comparing the contents of a shared source.
  const bool same = mine && otherSource &&
                    (mine.EqualIdentity(otherSource) || ValuesEqual(otherSource.Get(), mine.Get())) &&
                    ValuesEqual(otherFilter.Get(), filter_.Get());
  *equal = same ? VARIANT_TRUE : VARIANT_FALSE;
  return same ? S_OK : S_FALSE;
}

HRESULT EnumFeatureGeometry::SameInstance(IUnknown* other, VARIANT_BOOL* same) {
  if (!same) return E_POINTER;
  // Compares identities rather than raw pointers, so a different interface pointer of this same
  // object also matches.
  const bool identical = other && UnknownRef::ConstructQuery(this).EqualIdentity(other);
  *same = identical ? VARIANT_TRUE : VARIANT_FALSE;
  return identical ? S_OK : S_FALSE;
}
