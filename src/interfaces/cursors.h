// The interfaces of the library's own walkers over a table's rows and shapes: IObjectCursorInit
// sets up an ObjectCursor, the update or insert cursor an object class hands out when its writes
// must go through its row objects; IEnumFeatureShape and IFeatureShapeSource are the enumerator
// of the shapes a feature search returns (EnumFeatureGeometry), bound to a feature class or a
// selection over one. The object classes and clients call them; src/schema answers them. A walker
// is used by one thread at a time. Declarations only.
#pragma once

#include "ole/unknown.h"

struct IRowTable;          // interfaces/tables.h
struct IRowFilter;         // interfaces/filters.h
struct IImportedGeometry;  // geometry/geometry.h

KES_INTERFACE(IObjectCursorInit, "67aceff5-e4e2-496f-9931-ba3c629c3583");
struct IObjectCursorInit : IUnknown {
  // Binds the cursor to `table`: with `readMode` non-zero an update cursor over the rows `filter`
  // (null: all) selects, else an insert cursor. May be called again; it replaces the table and the
  // search. S_OK; E_POINTER for a null table; the table's failure (the cursor is then unchanged).
  virtual HRESULT Init(IRowTable* table, VARIANT_BOOL readMode, IRowFilter* filter) = 0;
};

// The shapes of the features a search returns, one by one.
KES_INTERFACE(IEnumFeatureShape, "27c461f1-a3fe-40a9-8cfa-9c5e55912f2b");
struct IEnumFeatureShape : IUnknown {
  // *shape is null first; S_OK with the next feature's shape (the feature's own object, null for a
  // feature without one), S_FALSE at the end. E_POINTER; E_FAIL when no search runs.
  virtual HRESULT Next(IImportedGeometry** shape) = 0;
  // Starts the search again when Next has been called since it was bound; else nothing. S_OK; the
  // search's failure.
  virtual HRESULT Reset() = 0;
  // The number of rows of the bound feature class (its filter not applied), else of the bound
  // selection. S_OK; E_POINTER; E_FAIL when unbound; the count's failure.
  virtual HRESULT Count(LONG* count) = 0;
};

// What an IEnumFeatureShape walks: a source (a feature class, or a selection set over one) and a
// filter.
KES_INTERFACE(IFeatureShapeSource, "fa706cc1-f6eb-4902-912e-3464d714e4c8");
struct IFeatureShapeSource : IUnknown {
  // Binds `source` (searched as a selection when it answers as one, else as a feature class) and
  // `filter` (may be null), and starts a new search. S_OK; E_FAIL for a source that is neither;
  // the search's failure.
  virtual HRESULT BindSource(IRowFilter* filter, IUnknown* source) = 0;
  // The bound source's IUnknown, or null. S_OK; E_POINTER.
  virtual HRESULT GetSource(IUnknown** source) = 0;
  // The bound filter, or null. S_OK; E_POINTER.
  virtual HRESULT GetFilter(IRowFilter** filter) = 0;
};
