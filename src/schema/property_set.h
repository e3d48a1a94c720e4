// PropertySet: named VARIANT values, matched by name without regard to case: the connection
// properties of workspaces and workspace names, the properties of topologies (kept as a blob in
// their system-table row), replica descriptions and metadata settings. Clients create it through the
// object map (class PropertySet); the set owns a copy of every value and hands out copies. It
// persists itself through IPersistStream in a fixed layout that other objects embed in their own
// streams and blobs, and it is copied and compared through IDuplicable by way of that layout
// (StreamCloneHelper). Apartment-bound; no locks.
//
// Stream layout (little-endian): int16 version 1; int32 count; per property the name (String form)
// and the value: its VARTYPE (2 bytes) and the data of the type:
//   VT_EMPTY, VT_NULL     nothing
//   VT_I2, VT_BOOL        2 bytes; VT_I4, VT_R4, VT_ERROR 4 bytes; VT_R8, VT_CY, VT_DATE 8 bytes; VT_UI1 1 byte
//   VT_BSTR               the String form
//   VT_UNKNOWN, VT_DISPATCH  the object element of SaveObject
//   VT_ARRAY | one of the fixed-size types above: int32 count, then count raw elements (one dimension)
//   VT_ARRAY | VT_BSTR    int32 count, then each element in WriteString's form
// Other types cannot be saved: a scalar gives E_FAIL, an array E_INVALIDARG (as does an array of
// more than one dimension).
#pragma once

#include "com/base_array.h"
#include "com/object_base.h"
#include "interfaces/properties.h"
#include "ole/stream.h"
#include "wendle/duplicable.h"
#include "wendle/string.h"
#include "wendle/variant.h"

// StreamCloneHelper: the base of a persistable class whose IDuplicable works through its stream: a
// copy is the object saved into a memory stream and loaded back, two objects are equal when they
// save the same bytes, and copying from another object loads that object's stream into this one.
// The class supplies GetClassID, Load and Save; Load must leave the object unchanged when it fails.
class StreamCloneHelper
    : public ComObjectOn<ComObjectBase, IPersistStream, Via<IPersist, IPersistStream>, IDuplicable> {
 public:
  // IPersistStream. S_OK after a change not yet saved with clearDirty or replaced by Load, else S_FALSE.
  HRESULT IsDirty() override;
  // S_OK; the size is left unset.
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

  // IDuplicable. Null arguments give E_INVALIDARG (ContentEquals: a null out-pointer).
  // A new object of this class loaded from this object's stream. S_OK; the failure of the save or
  // of the load; *copy is null on failure.
  HRESULT Duplicate(IUnknown** copy) override;
  // Loads `other`'s stream into this object. S_OK; E_FAIL when `other` is of another class (or has
  // no IPersist); the failure of the other's save or of this object's Load (this object unchanged).
  HRESULT CopyFrom(IUnknown* other) override;
  // VARIANT_TRUE when both objects save the same bytes; VARIANT_FALSE when they do not, when `other`
  // is null or when either cannot be saved. Always S_OK (E_INVALIDARG for a null out-pointer).
  HRESULT ContentEquals(IUnknown* other, VARIANT_BOOL* equal) override;
  // S_OK and VARIANT_TRUE when `other` is this COM object (identity through IUnknown), else S_FALSE
  // and VARIANT_FALSE.
  HRESULT SameInstance(IUnknown* other, VARIANT_BOOL* same) override;

 protected:
  explicit StreamCloneHelper(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // Marks the object changed (set) or saved (cleared).
  void SetDirty(bool dirty) noexcept { dirty_ = dirty; }

 private:
  bool dirty_ = false;
};

// The object map's creation function: a new PropertySet with one reference; null when memory runs out.
ComObjectBase* CreatePropertySet(IUnknown* outer);

class PropertySet final : public ComObjectOn<StreamCloneHelper, IPropertyCollection2,
                                             Via<IPropertyCollection, IPropertyCollection2>> {
 public:
  // An empty set. Throws the container template's exhaustion exception (see CreatePropertySet).
  explicit PropertySet(IUnknown* outer);
  ~PropertySet() override;

  // IPropertyCollection (interfaces/properties.h). Every look-up by name takes the first property,
  // in the set's order, whose name matches; only GetProperties reports through ReportError.
  HRESULT PropertyCount(LONG* count) override;
  HRESULT GetProperty(BSTR name, VARIANT* value) override;
  HRESULT GetProperties(VARIANT names, VARIANT* values) override;
  HRESULT GetAllProperties(VARIANT* names, VARIANT* values) override;
  // A VT_BYREF value is stored as the value it refers to.
  HRESULT SetProperty(BSTR name, VARIANT value) override;
  HRESULT SetProperties(VARIANT names, VARIANT values) override;
  HRESULT PropertiesEqual(IPropertyCollection* other, VARIANT_BOOL* equal) override;
  HRESULT RemoveProperty(BSTR name) override;
  HRESULT PropertiesEqualNoCase(IPropertyCollection* other, VARIANT_BOOL* equal) override;

  // IPersistStream.
  // The class ID of PropertySet. S_OK; E_POINTER.
  HRESULT GetClassID(CLSID* clsid) override;
  // Replaces the properties by those of the stream. S_OK; E_POINTER for a null stream; E_FAIL for a
  // version above 1 or a value type that cannot be read; E_INVALIDARG for such an array type;
  // STG_E_READFAULT for a stream that ends early or announces more than it holds; E_ACCESSDENIED
  // for an object value of a class no property may hold (PropertyValueClasses); the failures of
  // the stream and of the objects' Load. The set is unchanged on failure.
  HRESULT Load(IStream* stream) override;
  // Writes the layout above. S_OK; E_POINTER for a null stream; E_FAIL or E_INVALIDARG for a value
  // that cannot be saved; the failure of a write or of an object value's save. A failed save
  // leaves a partial stream behind.
  HRESULT Save(IStream* stream, BOOL clearDirty) override;

 private:
  struct Entry;

  // The position of the first property named `name`, or -1.
  int32_t Find(BSTR name) const noexcept;
  // PropertiesEqual and PropertiesEqualNoCase.
  HRESULT CompareWith(IPropertyCollection* other, bool ignoreCase, VARIANT_BOOL* equal);
  void DestroyEntries() noexcept;

  BaseArray<Entry*> entries_;  // owned: each entry is deleted when it leaves the set
};
