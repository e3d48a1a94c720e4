#include "classes/range_domain.h"

#include <utility>

#include "com/interface_ptr.h"
#include "interfaces/fields.h"
#include "ole/hand_out.h"

namespace {

// `value` as a double: whether it converts (VariantChangeType, no flags).
bool AsDouble(const VARIANT& value, double* number) noexcept {
  Variant converted;
  if (FAILED(VariantChangeType(&converted, &value, 0, VT_R8))) return false;
  *number = converted.dblVal;
  return true;
}

// A value of a numeric or date type, or a limit (VT_I2 or VT_R8), as the double VariantChangeType
// makes of it, without the conversion's copy: MemberOf runs once per value a rule checks.
double NumberOf(const VARIANT& value) noexcept {
  switch (value.vt) {
    case VT_I2: return value.iVal;
    case VT_I4: return value.lVal;
    case VT_R4: return value.fltVal;
    default: return value.dblVal;  // VT_R8, VT_DATE
  }
}

// Whether two limits as getters hand them out are equal: nothing on both sides, or the same number.
bool SameLimit(const VARIANT& first, const VARIANT& second) noexcept {
  if (first.vt == VT_EMPTY || second.vt == VT_EMPTY) return first.vt == second.vt;
  double a = 0, b = 0;
  return AsDouble(first, &a) && AsDouble(second, &b) && a == b;
}

}  // namespace

RangeDomain::RangeDomain(IUnknown* outer) noexcept : DuplicableDomain(outer) {
  for (Variant* limit : {&minimum_, &maximum_}) {
    limit->vt = VT_I2;
    limit->iVal = 0;
  }
}

// IAttributeDomain, the kind's part.

HRESULT RangeDomain::FieldType(LONG* type) { return HandOutValue(fieldType_, type); }

HRESULT RangeDomain::SetFieldType(LONG type) {
  if (type < kFieldTypeSmallInteger || type > kFieldTypeDate || type == kFieldTypeString) return E_INVALIDARG;
  fieldType_ = type;
  return S_OK;
}

HRESULT RangeDomain::DomainType(LONG* type) { return HandOutValue(kDomainTypeRange, type); }

HRESULT RangeDomain::MemberOf(VARIANT value, VARIANT_BOOL* member) {
  if (!member) return E_POINTER;
  *member = VARIANT_TRUE;
  switch (value.vt) {
    case VT_NULL:
      return S_OK;
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_DATE: {
      const double number = NumberOf(value);
      if (!(NumberOf(minimum_) <= number && number <= NumberOf(maximum_))) *member = VARIANT_FALSE;
      return S_OK;
    }
    default:
      *member = VARIANT_FALSE;
      return E_FAIL;
  }
}

// IDomainInternal, the kind's part.

HRESULT RangeDomain::CopyTo(IAttributeDomain* target) {
  HRESULT hr = CopyCommonTo(target);
  if (FAILED(hr)) return hr;
  target->SetFieldType(fieldType_);  // a target refusing the type keeps its own
  auto range = InterfacePtr<IRangeDomain>::ConstructQuery(target);
  if (!range) return E_NOINTERFACE;
  if (FAILED(hr = range->SetMinValue(minimum_)) || FAILED(hr = range->SetMaxValue(maximum_))) return hr;
  return S_OK;
}

HRESULT RangeDomain::ContentsEqual(IAttributeDomain* other, VARIANT_BOOL* equal) {
  InterfacePtr<IRangeDomain> range;
  HRESULT hr = BeginContentsEqual(other, equal, range);
  if (hr != S_OK) return hr;
  LONG otherFieldType = -1;
  Variant mine[2], theirs[2];
  if (FAILED(hr = other->FieldType(&otherFieldType)) || FAILED(hr = MinValue(&mine[0])) ||
      FAILED(hr = MaxValue(&mine[1])) || FAILED(hr = range->MinValue(&theirs[0])) ||
      FAILED(hr = range->MaxValue(&theirs[1])))
    return hr;
  if (otherFieldType != fieldType_ || !SameLimit(mine[0], theirs[0]) || !SameLimit(mine[1], theirs[1])) return S_FALSE;
  *equal = VARIANT_TRUE;
  return S_OK;
}

// IRangeDomain.

HRESULT RangeDomain::MinValue(VARIANT* value) { return HandOutLimit(minimum_, value); }
HRESULT RangeDomain::SetMinValue(VARIANT value) { return TakeLimit(minimum_, value); }
HRESULT RangeDomain::MaxValue(VARIANT* value) { return HandOutLimit(maximum_, value); }
HRESULT RangeDomain::SetMaxValue(VARIANT value) { return TakeLimit(maximum_, value); }

HRESULT RangeDomain::HandOutLimit(const Variant& limit, VARIANT* value) const noexcept {
  if (!value) return E_POINTER;
  switch (fieldType_) {
    case kFieldTypeSmallInteger: case kFieldTypeInteger: case kFieldTypeSingle: case kFieldTypeDouble:
      VariantInit(value);
      return VariantCopy(value, &limit);
    case kFieldTypeDate:
      VariantInit(value);
      return FAILED(VariantChangeType(value, &limit, 0, VT_DATE)) ? S_FALSE : S_OK;
    default:  // not set: nothing written
      return S_OK;
  }
}

HRESULT RangeDomain::TakeLimit(Variant& limit, const VARIANT& value) noexcept {
  Variant converted;
  if (FAILED(VariantChangeType(&converted, &value, 0, VT_R8))) return S_FALSE;
  limit = std::move(converted);
  return S_OK;
}

ComObjectBase* CreateRangeDomain(IUnknown* outer) { return CreateComObject<RangeDomain>(outer); }
