// EnumFeatureGeometry: hands out, one by one, the shapes of the features a search returns. Creatable
// (CLSID_EnumFeatureGeometry); a client binds it to a source (a feature class, or a selection set
// over one, searched as a selection when it is both) and an optional filter through
// IFeatureShapeSource, then walks it through IEnumFeatureShape. It holds the source, the filter and
// the running search, and hands out each feature's own shape object (not a copy). It names an error
// source of its own, so it answers ISupportErrorInfo, but records no error information itself. Used
// by one thread at a time.
#pragma once

#include "com/interface_ptr.h"
#include "interfaces/classes.h"
#include "interfaces/cursors.h"
#include "interfaces/filters.h"
#include "interfaces/selections.h"
#include "interfaces/tables.h"
#include "wendle/duplicable.h"

class EnumFeatureGeometry final : public ComObject<IEnumFeatureShape, IFeatureShapeSource, IDuplicable> {
 public:
  // Unbound: no source, no filter, no search.
  explicit EnumFeatureGeometry(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // IEnumFeatureShape (interfaces/cursors.h). Next passes a failure of the search cursor on.
  HRESULT Next(IImportedGeometry** shape) override;
  HRESULT Reset() override;
  // The feature class's FeatureCount without a filter, else the selection's Count.
  HRESULT Count(LONG* count) override;

  // IFeatureShapeSource (interfaces/cursors.h). BindSource keeps the source and the filter whatever
  // the search answers; a selection whose cursor does not answer IFeatureRowCursor gives
  // E_NOINTERFACE. GetSource hands out the feature class, else the selection.
  HRESULT BindSource(IRowFilter* filter, IUnknown* source) override;
  HRESULT GetSource(IUnknown** source) override;
  HRESULT GetFilter(IRowFilter** filter) override;

  // IDuplicable. Duplicate: a new enumerator over the same source and filter with a fresh search
  // (E_OUTOFMEMORY; the search's failure). CopyFrom: E_POINTER; E_INVALIDARG for an object that
  // is not an IFeatureShapeSource; binds this one to its source and filter (an unbound one leaves
  // this one unbound), answering as BindSource. ContentEquals: equal sources (the same object, or
  // one whose IDuplicable reports equal contents) and equal filters (both null, or equal contents).
  // SameInstance: the same object (by IUnknown identity). Both answer S_OK with VARIANT_TRUE, or
  // S_FALSE with VARIANT_FALSE; E_POINTER.
  HRESULT Duplicate(IUnknown** copy) override;
  HRESULT CopyFrom(IUnknown* other) override;
  HRESULT ContentEquals(IUnknown* other, VARIANT_BOOL* equal) override;
  HRESULT SameInstance(IUnknown* other, VARIANT_BOOL* same) override;

  const OLECHAR* ErrorSource() const noexcept override { return u"\"vorn.EnumFeatureGeometry\""; }
  const OLECHAR* HelpFile() const noexcept override { return u"\"Kestrum.hlp\""; }

 private:
  // The bound source's identity: the feature class, else the selection; empty when unbound.
  UnknownRef Source() const noexcept;
  // Starts the search of the bound source with the bound filter.
  HRESULT StartSearch();

  InterfacePtr<IGeometryClass> featureClass_;
  InterfacePtr<IObjectIdSelection> selection_;
  InterfacePtr<IFeatureRowCursor> cursor_;
  InterfacePtr<IRowFilter> filter_;
  bool started_ = false;
};

// The object map's creation function: a new EnumFeatureGeometry with one reference; null when memory
// runs out.
ComObjectBase* CreateEnumFeatureGeometry(IUnknown* outer);
