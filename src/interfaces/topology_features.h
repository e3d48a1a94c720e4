// The interfaces of the features of a topology's own tables (the dirty-area table and the three
// error tables). Clients read those rows through the ordinary row interfaces and the read interfaces
// below; only the topology writes them, through ITopologyRowWriter and the two internal edit
// interfaces. Getters answer E_POINTER for a null out-pointer. Declarations only.
#pragma once

#include "ole/unknown.h"

struct IImportedGeometry;   // geometry/geometry.h
struct IRowTable;           // interfaces/tables.h
struct IObjectClassSchema;  // interfaces/classes.h
struct IValidationRule;     // interfaces/rules.h

// Marks an object as a row of a topology's own tables; no operations.
KES_INTERFACE(ITopologyTableRow, "3e656b10-9b6f-4da8-a3c9-2399a24b3306");
struct ITopologyTableRow : IUnknown {};

// The topology's writer of its table rows: the wrapped feature's own operations, without the
// refusals of the public row interfaces. Each answers what the wrapped feature answers.
KES_INTERFACE(ITopologyRowWriter, "c2fca5a8-1f5b-4d86-9188-7f259208be91");
struct ITopologyRowWriter : IUnknown {
  // A geometry object (VT_UNKNOWN answering IImportedGeometry) becomes the shape, whatever
  // `position`; any other value goes into the field at `position`.
  virtual HRESULT PutValue(LONG position, VARIANT value) = 0;
  virtual HRESULT PutShape(IImportedGeometry* shape) = 0;
  virtual HRESULT Store() = 0;
  virtual HRESULT Delete() = 0;
  // Hands `object` to the first operation of the wrapped feature's IFeatureEditActions.
  virtual HRESULT EditAction(IUnknown* object) = 0;
  virtual HRESULT Table(IRowTable** table) = 0;
  virtual HRESULT Class(IObjectClassSchema** objectClass) = 0;
};
// The row layer's name (reading a topology feature's table) and the validation's name.
using ITopologyTableFeature = ITopologyRowWriter;
using IDirectFeatureEdit = ITopologyRowWriter;

// The columns of an error row. The integer getters write -1 first and answer kRowDeleted for a
// deleted row; IsException answers S_FALSE with VARIANT_FALSE for one.
KES_INTERFACE(ITopologyErrorRow, "95e45b8b-976b-4ca6-a49f-a3b549ab5d8e");
struct ITopologyErrorRow : IUnknown {
  virtual HRESULT ErrorID(LONG* id) = 0;
  virtual HRESULT IsDeleted(VARIANT_BOOL* deleted) = 0;
  virtual HRESULT OriginOID(LONG* oid) = 0;
  virtual HRESULT OriginClassID(LONG* id) = 0;
  virtual HRESULT DestinationOID(LONG* oid) = 0;
  virtual HRESULT DestinationClassID(LONG* id) = 0;
  virtual HRESULT IsException(VARIANT_BOOL* exception) = 0;
  // The rule that produced the error; S_FALSE with null when the error has no rule (rule ID 0).
  virtual HRESULT Rule(IValidationRule** rule) = 0;
  // The rule's type; 0 when the error has no rule.
  virtual HRESULT RuleType(LONG* type) = 0;
  // The geometry type of the shape (1 point, 3 polyline, 4 polygon).
  virtual HRESULT ShapeType(LONG* type) = 0;
};
using IErrorFeatureInfo = ITopologyErrorRow;

// The topology's own access to an error row: the raw rule ID, and the exception flag put into the
// row (not stored).
KES_INTERFACE(ITopologyErrorRowEdit, "19ed788d-07cc-43c1-a6f3-9ef4afba2e85");
struct ITopologyErrorRowEdit : IUnknown {
  virtual HRESULT StoredRuleID(LONG* ruleId) = 0;
  virtual HRESULT SetIsException(VARIANT_BOOL exception) = 0;
};
using IErrorExceptionFlag = ITopologyErrorRowEdit;

// Whether a dirty area was retired (its "IsRetired" column holds 1).
KES_INTERFACE(IDirtyAreaFeature, "ce8e5096-7f30-402d-aad4-1439cd69d503");
struct IDirtyAreaFeature : IUnknown {
  virtual HRESULT IsRetired(VARIANT_BOOL* retired) = 0;
};

// The dirty-area manager's put of the retired flag (into the row; not stored).
KES_INTERFACE(IDirtyAreaFeatureEdit, "f1f08130-c06f-40ee-bdfd-55fb0840efe7");
struct IDirtyAreaFeatureEdit : IUnknown {
  virtual HRESULT SetIsRetired(VARIANT_BOOL retired) = 0;
};
