/*
 * Gives a VARIANT value semantics: constructors and copies take their own BSTR or reference, and
 * moves pass ownership on without copying. Assignment funnels through Detach and Attach, which
 * keep one owner for each value. Copy and allocation failures become std::bad_alloc and failed
 * conversions VariantConversionError, while equality compares the type first and never converts.
 */
#include "wendle/variant.h"

#include <cstring>
#include <new>

#include "ole/bstr.h"
#include "ole/unknown.h"

namespace {

// Copies `source` into the empty `target`; throws std::bad_alloc when that fails.
void CopyInto(VARIANT* target, const VARIANT& source) {
  HRESULT hr = VariantCopy(target, &source);
  if (FAILED(hr)) throw std::bad_alloc();
}

void SetText(VARIANT* target, const OLECHAR* text, size_t units) {
  // The type and null pointer are set first, so the target is a valid null text even if the
  // allocation throws.
  target->vt = VT_BSTR;
  target->bstrVal = nullptr;
  if (!text) return;
  target->bstrVal = SysAllocStringLen(text, UINT(units));
  if (!target->bstrVal) throw std::bad_alloc();
}

bool SameText(BSTR a, BSTR b) {
  // SysStringByteLen answers 0 for null, so null and empty texts match and memcmp never sees a
  // null pointer.
  UINT bytes = SysStringByteLen(a);
  return bytes == SysStringByteLen(b) && (bytes == 0 || std::memcmp(a, b, bytes) == 0);
}

bool SameDecimal(const DECIMAL& a, const DECIMAL& b) {
  // Compares the representation, not the number: 1.0 stored as 10 with scale 1 differs from 1 with
  // scale 0.
  return a.scale == b.scale && a.sign == b.sign && a.Hi32 == b.Hi32 && a.Lo64 == b.Lo64;
}

}  // namespace

Variant::Variant() noexcept { VariantInit(this); }

Variant::Variant(int32_t value) noexcept {
  VariantInit(this);
  vt = VT_I4;
  lVal = value;
}

Variant::Variant(double value) noexcept {
  VariantInit(this);
  vt = VT_R8;
  dblVal = value;
}

Variant::Variant(bool value) noexcept {
  VariantInit(this);
  vt = VT_BOOL;
  boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

Variant::Variant(const OLECHAR* text) {
  VariantInit(this);
  size_t units = 0;
  if (text)
    while (text[units]) ++units;
  SetText(this, text, units);
}

Variant::Variant(std::u16string_view text) {
  VariantInit(this);
  // A view without data becomes an empty BSTR here, whereas SetText would store a null one.
  SetText(this, text.data() ? text.data() : u"", text.size());
}

Variant::Variant(IUnknown* object) noexcept {
  VariantInit(this);
  vt = VT_UNKNOWN;
  punkVal = object;
  if (object) object->AddRef();
}

Variant::Variant(const Variant& other) : Variant(static_cast<const VARIANT&>(other)) {}

Variant::Variant(const VARIANT& other) {
  VariantInit(this);
  CopyInto(this, other);
}

// The bitwise copy leaves two holders of one resource until VariantInit empties other without
// freeing.
Variant::Variant(Variant&& other) noexcept : VARIANT(other) { VariantInit(&other); }

Variant Variant::FromBSTR(BSTR text) {
  Variant v;
  SetText(&v, text, SysStringLen(text));
  return v;
}

Variant& Variant::operator=(const Variant& other) { return *this = static_cast<const VARIANT&>(other); }

Variant& Variant::operator=(const VARIANT& other) {
  if (&other == this) return *this;
  // Copying first means a failed allocation throws before the old value is freed.
  Variant copy(other);
  return *this = std::move(copy);
}

Variant& Variant::operator=(Variant&& other) noexcept {
  if (&other != this) Attach(other.Detach());
  return *this;
}

void Variant::Clear() noexcept {
  VariantClear(this);
}

void Variant::Attach(const VARIANT& value) noexcept {
  // The old value is freed before value is read, so value must not refer to this object.
  Clear();
  static_cast<VARIANT&>(*this) = value;
}

VARIANT Variant::Detach() noexcept {
  VARIANT value = *this;
  VariantInit(this);
  return value;
}

void Variant::ChangeType(VARTYPE type, const VARIANT* source) {
  HRESULT hr = VariantChangeType(this, source ? source : this, 0, type);
  if (FAILED(hr)) throw VariantConversionError(hr);
}

Variant::operator double() const {
  if (vt == VT_R8) return dblVal;
  Variant converted;
  // Converts into a temporary, so this value keeps its own type.
  converted.ChangeType(VT_R8, this);
  return converted.dblVal;
}

bool Variant::IsNumeric() const noexcept {
  switch (vt) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT:
    case VT_R4: case VT_R8: case VT_CY: case VT_DECIMAL:
      return true;
    default:
      return false;
  }
}

bool operator==(const Variant& a, const VARIANT& b) noexcept {
  if (a.vt != b.vt) return false;
  // With these flags the union holds a pointer, so equal contents at different addresses compare
  // unequal.
  if (a.vt & (VT_ARRAY | VT_BYREF)) return a.byref == b.byref;
  switch (a.vt) {
    case VT_EMPTY: case VT_NULL: return true;
    case VT_I1: return a.cVal == b.cVal;
    case VT_UI1: return a.bVal == b.bVal;
    case VT_I2: return a.iVal == b.iVal;
    case VT_UI2: return a.uiVal == b.uiVal;
    case VT_BOOL: return a.boolVal == b.boolVal;
    case VT_I4: case VT_INT: case VT_ERROR: return a.lVal == b.lVal;
    case VT_UI4: case VT_UINT: return a.ulVal == b.ulVal;
    case VT_I8: return a.llVal == b.llVal;
    case VT_UI8: return a.ullVal == b.ullVal;
    case VT_R4: return a.fltVal == b.fltVal;
    case VT_R8: return a.dblVal == b.dblVal;
    case VT_DATE: return a.date == b.date;
    case VT_CY: return a.cyVal.int64 == b.cyVal.int64;
    case VT_DECIMAL: return SameDecimal(a.decVal, b.decVal);
    case VT_BSTR: return SameText(a.bstrVal, b.bstrVal);
    case VT_UNKNOWN: case VT_DISPATCH: return a.punkVal == b.punkVal;
    default: return false;
  }
}
