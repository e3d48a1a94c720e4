// Variant: a VARIANT that frees what it holds when it goes, so that a value read from an interface
// or built for one cannot leak. It is a VARIANT (derived, no other members), so &v and v pass where a
// VARIANT* or const VARIANT& is taken; hand one to an out-parameter only when it is empty (Clear()
// first), as the callee overwrites without freeing.
//
// Conversions follow platform/ole's VariantChangeType rules. ChangeType, and operator double built on
// it, throw VariantConversionError carrying the HRESULT when a value cannot be converted; copying
// throws std::bad_alloc when memory runs out. Callers catch both inside their operation and answer an
// HRESULT, as no C++ exception may leave an interface. One Variant is used by one thread at a time.
#pragma once

#include <exception>
#include <string_view>

#include "ole/variant.h"

// Thrown by Variant::ChangeType and Variant::operator double when a conversion fails.
class VariantConversionError : public std::exception {
 public:
  explicit VariantConversionError(HRESULT hr) noexcept : hr_(hr) {}
  // DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW, DISP_E_BADVARTYPE, E_INVALIDARG or E_OUTOFMEMORY.
  HRESULT Code() const noexcept { return hr_; }
  const char* what() const noexcept override { return "VARIANT conversion failed"; }

 private:
  HRESULT hr_;
};

class Variant : public VARIANT {
 public:
  // VT_EMPTY.
  Variant() noexcept;
  // VT_I4, VT_R8, VT_BOOL (-1 or 0).
  Variant(int32_t value) noexcept;  // NOLINT: implicit, values are passed where a Variant is taken
  Variant(double value) noexcept;   // NOLINT
  Variant(bool value) noexcept;     // NOLINT
  // VT_BSTR holding a copy of the NUL-terminated `text` (null: a null BSTR, which reads as empty), or
  // of `text` with its embedded NULs. Throws std::bad_alloc.
  Variant(const OLECHAR* text);                // NOLINT
  explicit Variant(std::u16string_view text);  //
  // VT_UNKNOWN holding a new reference to `object` (null allowed).
  Variant(IUnknown* object) noexcept;  // NOLINT
  // A deep copy (BSTR duplicated, reference added, array copied). Throws std::bad_alloc.
  Variant(const Variant& other);
  Variant(const VARIANT& other);  // NOLINT
  // Takes over the value; `other` is left VT_EMPTY.
  Variant(Variant&& other) noexcept;
  ~Variant() {
    if (!ole::OwnsNothing(vt)) Clear();  // nothing to free otherwise
  }

  // VT_BSTR holding a copy of `text` with its length prefix (embedded NULs kept; null stays null).
  // Throws std::bad_alloc.
  static Variant FromBSTR(BSTR text);

  Variant& operator=(const Variant& other);
  Variant& operator=(const VARIANT& other);
  Variant& operator=(Variant&& other) noexcept;

  // Frees the value; VT_EMPTY.
  void Clear() noexcept;
  // Frees the value and takes over `value` (which the caller no longer frees).
  void Attach(const VARIANT& value) noexcept;
  // Hands the value to the caller, who frees it; this Variant is left VT_EMPTY.
  VARIANT Detach() noexcept;

  // Converts `source` (this value when null) to `vt` and stores the result here. Throws
  // VariantConversionError when the conversion fails; this value is unchanged then.
  void ChangeType(VARTYPE vt, const VARIANT* source = nullptr);
  // The value as a double (VT_R8 conversion). Throws VariantConversionError.
  explicit operator double() const;

  // True for the number types: VT_I1, I2, I4, I8, INT, UI1, UI2, UI4, UI8, UINT, R4, R8, CY and
  // DECIMAL. Text holding digits, dates and booleans are not numbers.
  bool IsNumeric() const noexcept;

  // Same type and same value: numbers of their own type (so 0.0 equals -0.0 and NaN nothing), VT_EMPTY
  // and VT_NULL equal their kind, texts by length and units (a null BSTR equals an empty one),
  // interfaces by pointer, arrays and references by pointer as well.
  friend bool operator==(const Variant& a, const VARIANT& b) noexcept;
};
