// DuplicableValue: IDuplicable and IPersist::GetClassID of a value object, written once. A class
// that lists IDuplicable and IPersist (or IPersistStream) in its object base puts this template
// between the base and itself and supplies three hooks: its class ID, "make this object equal to
// that one" and "compare this one with that one". The template adds the common rules around them
// (duplicable_helpers.h): a copy is a new object of the same class ID made through the class table
// and filled by its CopyFrom; copying from or comparing with an object of another class (or one
// without IPersist) is refused; copying an object onto itself changes nothing. Used by the geometry
// library's geometries and spatial references and by the library's field, index and geometry
// definitions, their lists and the filters.
//
//   class Index final : public DuplicableValue<ComObject<IIndexDefinitionEdit, ..., IDuplicable, IPersist>> {
//     const CLSID& DuplicableClassId() const noexcept override { return CLSID_Index; }
//     HRESULT TakeContentFrom(IUnknown* source) noexcept override;
//     HRESULT CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept override;
//   };
//
// A class whose answers differ for one operation overrides it and calls this one for the rest.
#pragma once

#include "ole/hand_out.h"
#include "wendle/duplicable_helpers.h"

template <class Base>
class DuplicableValue : public Base {
 public:
  // IDuplicable. Duplicate: S_OK; E_POINTER; E_FAIL when the copy cannot be made or filled (*copy
  // null). CopyFrom: S_OK; E_POINTER for null; E_FAIL for another class; S_OK unchanged for this
  // object itself; else TakeContentFrom's answer. ContentEquals: E_POINTER; S_FALSE and
  // VARIANT_FALSE for another class; else CompareContentWith's answer. SameInstance: S_OK and
  // VARIANT_TRUE only for this object's own IDuplicable pointer; else S_FALSE; E_POINTER.
  HRESULT Duplicate(IUnknown** copy) override { return DuplicateOfClass(DuplicableClassId(), Self(), copy); }
  HRESULT CopyFrom(IUnknown* other) override {
    return CopyFromSameClass(DuplicableClassId(), Self(), other,
                             [this](IUnknown* source) { return TakeContentFrom(source); });
  }
  HRESULT ContentEquals(IUnknown* other, VARIANT_BOOL* equal) override {
    return CompareWithSameClass(DuplicableClassId(), other, equal,
                                [this](IUnknown* source, VARIANT_BOOL* out) { return CompareContentWith(source, out); });
  }
  HRESULT SameInstance(IUnknown* other, VARIANT_BOOL* same) override { return SameInstanceAnswer(Self(), other, same); }

  // IPersist: the class ID. S_OK; E_POINTER.
  HRESULT GetClassID(CLSID* clsid) override { return HandOutValue(DuplicableClassId(), clsid); }

 protected:
  using Base::Base;

  // The class ID the object reports, and of its copies.
  virtual const CLSID& DuplicableClassId() const noexcept = 0;
  // Makes this object equal to `source`, an object of the same class ID that is not this one.
  // S_OK; a failure (what a failed copy leaves is the class's to say). Must not throw.
  virtual HRESULT TakeContentFrom(IUnknown* source) noexcept = 0;
  // Compares this object with `other`, of the same class ID; *equal is VARIANT_FALSE on entry.
  // S_OK with VARIANT_TRUE, S_FALSE with VARIANT_FALSE, or a failure. Must not throw.
  virtual HRESULT CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept = 0;

 private:
  IDuplicable* Self() noexcept { return this; }
};
