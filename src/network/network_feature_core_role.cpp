// NetworkFeatureCore: the field that holds a junction's ancillary role.
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "interfaces/classes.h"
#include "logicalnet/logical_network.h"
#include "network/network_feature_core.h"
#include "ole/variant.h"
#include "wendle/bstring.h"

// Finds the field of a junction's ancillary role and reads or writes the role there.
// ReadAncillaryRole and WriteAncillaryRole both start with AncillaryRoleField, which has three
// outcomes: a field index with a role kind, success with index -1 for a class that has no role, or
// an error when the role's field is missing from the class. Reading takes the second outcome as
// role 0, while writing refuses it. Roles run from 0 to 2 in both directions.
HRESULT NetworkFeatureCore::AncillaryRoleField(LONG* fieldIndex, LONG* roleKind) {
  *fieldIndex = -1;
  *roleKind = 0;
  LONG classId = 0;
  InterfacePtr<IUnknown> logical;
  HRESULT hr = FeatureClassId(&classId);
  if (SUCCEEDED(hr)) hr = LogicalNetwork(&logical);
  if (FAILED(hr)) return hr;
  auto schema = InterfacePtr<ILogicalNetworkClassInfo>::ConstructQuery(logical.Get());
  if (!schema) return E_NOINTERFACE;
  LONG kind = 0;
  BString field;
  hr = schema->AncillaryRoleField(classId, &kind, &field);
  if (FAILED(hr)) return hr;
  // The index stays -1 with S_OK here, so callers have to test the index as well as the result.
  if (hr == S_FALSE || kind == 0) return S_OK;
  *roleKind = kind;
  // A role the logical network names no field for is kept in "AncillaryRole", as the flow queries
  // read it.
  if (!field.Length()) field = BString(u"AncillaryRole");
  InterfacePtr<IGeometryClass> owner;
  hr = OwnerClass(&owner);
  if (SUCCEEDED(hr)) hr = owner->FindField(field, fieldIndex);
  if (FAILED(hr) || *fieldIndex < 0) {
    *fieldIndex = -1;
    return ReportError(kFieldNotFound, &IID_IJunctionFeatureAccess, nullptr);
  }
  return S_OK;
}

HRESULT NetworkFeatureCore::ReadAncillaryRole(LONG* role) {
  if (!role) return E_POINTER;
  *role = 0;
  LONG field = -1;
  LONG kind = 0;
  HRESULT hr = AncillaryRoleField(&field, &kind);
  if (FAILED(hr) || field < 0) return FAILED(hr) ? hr : S_OK;
  VARIANT value;
  VariantInit(&value);
  hr = GetValue(field, &value);
  if (FAILED(hr)) return hr;
  // Only 16-bit and 32-bit integers count as a stored role. Another type, such as VT_NULL, becomes
  // -1 and fails the range test below, so it gives E_FAIL and not role 0.
  const LONG stored = value.vt == VT_I4 ? value.lVal : value.vt == VT_I2 ? value.iVal : -1;
  VariantClear(&value);
  if (stored < 0 || stored > 2) return E_FAIL;
  *role = stored;
  return S_OK;
}

HRESULT NetworkFeatureCore::WriteAncillaryRole(LONG role, bool needsRoleFlagOne) {
  if (role < 0 || role > 2) return ReportError(kInvalidAncillaryRole, &IID_IJunctionFeatureAccess, nullptr);
  LONG field = -1;
  LONG kind = 0;
  const HRESULT hr = AncillaryRoleField(&field, &kind);
  if (FAILED(hr)) return hr;
  // With needsRoleFlagOne set, a class whose role kind is, say, 2 is refused even though it has a
  // field.
  if (field < 0 || (needsRoleFlagOne && kind != 1)) {
    return ReportError(kJunctionWithoutAncillaryRole, &IID_IJunctionFeatureAccess, nullptr);
  }
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = role;
  return PutValue(field, value);
}
