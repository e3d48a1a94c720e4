// The class descriptions: what a new table or feature class of one kind must look like, asked by a
// client before it creates the class. Every description answers INewClassDescription; feature-class
// and network descriptions IShapeClassDescription; network descriptions INetworkClassDescription;
// only the plain descriptions (tables and simple feature classes) answer IGenericClassDescription,
// so asking for it tells a plain description from a network one. The answers are fixed by the
// description's class. Texts handed out are new BSTRs, interface pointers new references; getters
// answer E_POINTER for a null out-pointer. One thread at a time. Declarations only.
#pragma once

#include "ole/unknown.h"

struct IFieldList;  // interfaces/fields.h
struct IUID;        // wendle/uid.h

KES_INTERFACE(INewClassDescription, "51862957-219b-4c29-9ddc-cb0b305e9c4a");
struct INewClassDescription : IUnknown {
  // The display name, from the module's string table.
  virtual HRESULT Name(BSTR* name) = 0;
  // The alias name when one is set, else the model name.
  virtual HRESULT AliasName(BSTR* name) = 0;
  virtual HRESULT ModelName(BSTR* name) = 0;
  // A flag without further meaning: always VARIANT_FALSE.
  virtual HRESULT ReservedFlag(VARIANT_BOOL* flag) = 0;
  // A new class-identifier object holding the class ID of the objects of such a class.
  virtual HRESULT InstanceClassID(IUID** classId) = 0;
  // A new class-identifier object holding the class ID of the class extension; null (S_OK) for none.
  virtual HRESULT ExtensionClassID(IUID** classId) = 0;
  // A new field list of the fields every class of the kind must carry.
  virtual HRESULT RequiredFields(IFieldList** fields) = 0;
};

KES_INTERFACE(IShapeClassDescription, "f8f105d6-7f22-4990-a9d8-8d84da3c1b42");
struct IShapeClassDescription : IUnknown {
  // The feature type of the new class (1 simple, 7 to 10 network features).
  virtual HRESULT FeatureType(LONG* featureType) = 0;
  virtual HRESULT ShapeFieldName(BSTR* name) = 0;
};

KES_INTERFACE(INetworkClassDescription, "97c9adfd-5779-4e08-a80b-2c8c282d6e04");
struct INetworkClassDescription : IUnknown {
  virtual HRESULT EnabledFieldName(BSTR* name) = 0;
  // Empty for a class without an ancillary role.
  virtual HRESULT AncillaryRoleFieldName(BSTR* name) = 0;
};

// A marker without operations.
KES_INTERFACE(IGenericClassDescription, "5e612828-fae5-45a7-bd12-2397f4a88805");
struct IGenericClassDescription : IUnknown {};
