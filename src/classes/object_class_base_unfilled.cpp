// The operations of ObjectClassBase that other parts of the object-class subsystem give: each answers
// E_NOTIMPL through the shared body until its part replaces it (moving it to that part's file).
#include "classes/object_class_base.h"
#include "com/method_bodies.h"

// Interface operations.

HRESULT ObjectClassBase::Rules(IEnumValidationRule** rules) { return ReturnNotImplemented(rules); }
HRESULT ObjectClassBase::RulesByField(BSTR fieldName, IEnumValidationRule** rules) { return ReturnNotImplemented(fieldName, rules); }
HRESULT ObjectClassBase::RulesBySubtype(LONG subtype, IEnumValidationRule** rules) { return ReturnNotImplemented(subtype, rules); }
HRESULT ObjectClassBase::AddRule(IValidationRule* rule) { return ReturnNotImplemented(rule); }
HRESULT ObjectClassBase::DeleteRule(IValidationRule* rule) { return ReturnNotImplemented(rule); }
HRESULT ObjectClassBase::ValidateSearch(IRowFilter* filter, IWorkspace* selectionContainer, IObjectIdSelection** invalid) { return ReturnNotImplemented(filter, selectionContainer, invalid); }
HRESULT ObjectClassBase::ValidateSelection(IObjectIdSelection* selection, IWorkspace* selectionContainer, IObjectIdSelection** invalid) { return ReturnNotImplemented(selection, selectionContainer, invalid); }
HRESULT ObjectClassBase::ValidateSet(IObjectSet* objects, IObjectSet** invalid) { return ReturnNotImplemented(objects, invalid); }
HRESULT ObjectClassBase::AlterRule(IValidationRule* rule) { return ReturnNotImplemented(rule); }
HRESULT ObjectClassBase::PutFieldRule(IValidationRule* rule) { return ReturnNotImplemented(rule); }
HRESULT ObjectClassBase::RemoveFieldRule(BSTR fieldName) { return ReturnNotImplemented(fieldName); }
HRESULT ObjectClassBase::DefaultDomainRules(IEnumValidationRule** rules) { return ReturnNotImplemented(rules); }
HRESULT ObjectClassBase::ReservedCheck(VARIANT first, VARIANT second, VARIANT third, VARIANT_BOOL* result) { return ReturnNotImplemented(first, second, third, result); }
HRESULT ObjectClassBase::InvalidRules(IUnknown* row, IEnumValidationRule** rules) { return ReturnNotImplemented(row, rules); }
HRESULT ObjectClassBase::InvalidRulesByField(IUnknown* row, BSTR fieldName, IEnumValidationRule** rules) { return ReturnNotImplemented(row, fieldName, rules); }
HRESULT ObjectClassBase::Initialize(IWorkspace* workspace, IRowTable* objectClass, LONG classId) { return ReturnNotImplemented(workspace, objectClass, classId); }
HRESULT ObjectClassBase::ValidateRow(IUnknown* row, BSTR* message, VARIANT_BOOL* valid) { return ReturnNotImplemented(row, message, valid); }
HRESULT ObjectClassBase::ValidateField(IUnknown* row, BSTR fieldName, BSTR* message, VARIANT_BOOL* valid) { return ReturnNotImplemented(row, fieldName, message, valid); }
