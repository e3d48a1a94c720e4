// FeatureCursorOps: the feature operations of a cursor (IFeatureRowCursor) written once over its
// row operations (IRowCursor), and the one rule for when a cursor answers IFeatureRowCursor: only
// when its rows have a shape field. A cursor class derives from FeatureCursorOps<Itself, Base>,
// Base being its ComObject list naming IRowCursor and IFeatureRowCursor; it fills the row
// operations (NextRow, UpdateRow, DeleteRow, InsertRow, and FindField, Fields and Flush, which the
// two interfaces share slot for slot) and answers the hook
//
//   bool HasShapeField() const noexcept;  // IFeatureRowCursor is answered only when true
//
// A class may also declare NextFeatureRow(IStoredRow**) to fetch NextFeature's row in its own way
// (the provider's cursor reports its failures against IFeatureRowCursor); it is NextRow here. The
// class makes the hooks reachable with `friend FeatureCursorOps;`. Holds nothing; the cursor's thread.
#pragma once

#include "com/interface_ptr.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"

template <class Derived, class Base>
class FeatureCursorOps : public Base {
 public:
  // *feature is null first. S_OK with the next row's IFeatureRow; E_NOINTERFACE (null) when that
  // row answers none. S_FALSE at the end, the row operation's failure, and an S_OK without a row
  // come back as they are, with null. E_POINTER.
  HRESULT NextFeature(IFeatureRow** feature) override {
    if (!feature) return E_POINTER;
    *feature = nullptr;
    InterfacePtr<IStoredRow> row;
    const HRESULT hr = Self().NextFeatureRow(row.Reset());
    if (hr != S_OK || !row) return hr;
    return row->QueryInterface(uuidof<IFeatureRow>(), reinterpret_cast<void**>(feature));
  }
  // UpdateRow of the feature's IStoredRow (null for a null feature, or one that answers none).
  HRESULT UpdateFeature(IFeatureRow* feature) override {
    return Self().UpdateRow(InterfacePtr<IStoredRow>::ConstructQuery(feature).Get());
  }
  // DeleteRow.
  HRESULT DeleteFeature() override { return Self().DeleteRow(); }
  // InsertRow of the buffer's IRowValues (null for a null buffer, or one that answers none).
  HRESULT InsertFeature(IFeatureRow* buffer, VARIANT* newId) override {
    return Self().InsertRow(InterfacePtr<IRowValues>::ConstructQuery(buffer).Get(), newId);
  }

 protected:
  using Base::Base;

  // The row NextFeature hands out as a feature: NextRow's.
  HRESULT NextFeatureRow(IStoredRow** row) { return Self().NextRow(row); }

  // IFeatureRowCursor only when the class's HasShapeField says so.
  void* FindInterface(REFIID iid) noexcept override {
    if (iid == uuidof<IFeatureRowCursor>() && !Self().HasShapeField()) return nullptr;
    return Base::FindInterface(iid);
  }

 private:
  Derived& Self() noexcept { return static_cast<Derived&>(*this); }
};
