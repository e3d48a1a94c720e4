/*
 * Keeps a spatial rule's five parameters and hands them back uninterpreted. Numbers go through
 * HandOutValue and StoreRuleValue, while the two VARIANT values are copied in both directions, so
 * the rule and its caller each own what they hold.
 */
#include "classes/spatial_rule.h"

#include "com/method_bodies.h"

namespace {

HRESULT CopyValueOut(const VARIANT& held, VARIANT* out) noexcept {
  if (!out) return E_POINTER;
  // VariantCopy clears its target before writing, and the caller's VARIANT may be uninitialised;
  // without this step it could free a garbage pointer.
  VariantInit(out);
  return VariantCopy(out, &held);
}

}  // namespace

HRESULT SpatialRule::RuleType(LONG* type) { return HandOutValue(kRuleTypeAttribute, type); }

HRESULT SpatialRule::RealParameter(double* value) { return HandOutValue(realParameter_, value); }
HRESULT SpatialRule::SetRealParameter(double value) { return StoreRuleValue(realParameter_, value); }
HRESULT SpatialRule::FirstIntegerParameter(LONG* value) { return HandOutValue(firstInteger_, value); }
HRESULT SpatialRule::SetFirstIntegerParameter(LONG value) { return StoreRuleValue(firstInteger_, value); }
HRESULT SpatialRule::SecondValueParameter(VARIANT* value) { return CopyValueOut(secondValue_, value); }
// The old value is released by the copy itself. The argument stays the caller's to clear.
HRESULT SpatialRule::SetSecondValueParameter(VARIANT value) { return VariantCopy(&secondValue_, &value); }
HRESULT SpatialRule::SecondIntegerParameter(LONG* value) { return HandOutValue(secondInteger_, value); }
HRESULT SpatialRule::SetSecondIntegerParameter(LONG value) { return StoreRuleValue(secondInteger_, value); }
HRESULT SpatialRule::FirstValueParameter(VARIANT* value) { return CopyValueOut(firstValue_, value); }
HRESULT SpatialRule::SetFirstValueParameter(VARIANT value) { return VariantCopy(&firstValue_, &value); }

HRESULT SpatialRule::ReservedOperation(LONG first, LONG second, VARIANT* third) {
  return ReturnNotImplemented(first, second, third);
}

ComObjectBase* CreateSpatialRule(IUnknown* outer) { return CreateComObject<SpatialRule>(outer); }
