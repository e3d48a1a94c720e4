// ObjectClassValidator: the validation of rows, fields, object sets, searches and selections. Not
// built yet: every operation clears its outputs and answers E_NOTIMPL.
#include "classes/object_class_validator.h"

#include "com/method_bodies.h"

namespace {

template <class T>
void Clear(T** out) noexcept {
  if (out) *out = nullptr;
}

}  // namespace

HRESULT ObjectClassValidator::ValidateSearch(IRowFilter* filter, IWorkspace* selectionContainer,
                                             IObjectIdSelection** invalid) {
  Clear(invalid);
  return ReturnNotImplemented(filter, selectionContainer);
}

HRESULT ObjectClassValidator::ValidateSelection(IObjectIdSelection* selection, IWorkspace* selectionContainer,
                                                IObjectIdSelection** invalid) {
  Clear(invalid);
  return ReturnNotImplemented(selection, selectionContainer);
}

HRESULT ObjectClassValidator::ValidateSet(IObjectSet* objects, IObjectSet** invalid) {
  Clear(invalid);
  return ReturnNotImplemented(objects);
}

HRESULT ObjectClassValidator::InvalidRules(IUnknown* row, IEnumValidationRule** rules) {
  Clear(rules);
  return ReturnNotImplemented(row);
}

HRESULT ObjectClassValidator::InvalidRulesByField(IUnknown* row, BSTR fieldName, IEnumValidationRule** rules) {
  Clear(rules);
  return ReturnNotImplemented(row, fieldName);
}

HRESULT ObjectClassValidator::ValidateRow(IUnknown* row, BSTR* message, VARIANT_BOOL* valid) {
  return ReturnNotImplemented(row, message, valid);
}

HRESULT ObjectClassValidator::ValidateField(IUnknown* row, BSTR fieldName, BSTR* message, VARIANT_BOOL* valid) {
  return ReturnNotImplemented(row, fieldName, message, valid);
}
