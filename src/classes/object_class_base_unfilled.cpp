// The operations of ObjectClassBase that other parts of the object-class subsystem give: each answers
// E_NOTIMPL through the shared body until its part replaces it (moving it to that part's file).
#include "classes/object_class_base.h"
#include "com/method_bodies.h"

// Interface operations.

HRESULT ObjectClassBase::AlterInstanceClsid(IUID* classId) { return ReturnNotImplemented(classId); }
HRESULT ObjectClassBase::AlterExtensionClsid(IUID* classId, IPropertyCollection* properties) { return ReturnNotImplemented(classId, properties); }
HRESULT ObjectClassBase::AlterAliasName(BSTR name) { return ReturnNotImplemented(name); }
HRESULT ObjectClassBase::AlterFieldAliasName(BSTR fieldName, BSTR name) { return ReturnNotImplemented(fieldName, name); }
HRESULT ObjectClassBase::AlterModelName(BSTR name) { return ReturnNotImplemented(name); }
HRESULT ObjectClassBase::AlterFieldModelName(BSTR fieldName, BSTR name) { return ReturnNotImplemented(fieldName, name); }
HRESULT ObjectClassBase::AlterFieldDomain(BSTR fieldName, IAttributeDomain* domain) { return ReturnNotImplemented(fieldName, domain); }
HRESULT ObjectClassBase::AlterFieldDefaultValue(BSTR fieldName, VARIANT value) { return ReturnNotImplemented(fieldName, value); }
HRESULT ObjectClassBase::AlterExtensionProperties(IPropertyCollection* properties) { return ReturnNotImplemented(properties); }
HRESULT ObjectClassBase::ModelName(BSTR* name) { return ReturnNotImplemented(name); }
HRESULT ObjectClassBase::SetModelName(BSTR name) { return ReturnNotImplemented(name); }
