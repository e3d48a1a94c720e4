// The one way an object hands a value out through an out-parameter, and reads a BSTR or
// VARIANT_BOOL argument: the stand-ins' objects and, through wendle/hand_out.h (which adds the
// String forms), the library's and the provider's. Getters and setters call these; they keep no
// state.
#pragma once

#include <string>
#include <string_view>

#include "ole/bstr.h"
#include "ole/hresult.h"

// *out = a new BSTR holding `text` (embedded NULs kept), owned by the caller. S_OK; E_POINTER for a
// null out-pointer; E_OUTOFMEMORY with *out null.
inline HRESULT HandOutText(std::u16string_view text, BSTR* out) noexcept {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.data() ? text.data() : u"", UINT(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}
inline HRESULT HandOutText(const OLECHAR* text, BSTR* out) noexcept {
  return HandOutText(std::u16string_view(text ? text : u""), out);
}

// *out = VARIANT_TRUE or VARIANT_FALSE. S_OK; E_POINTER.
inline HRESULT HandOutFlag(bool value, VARIANT_BOOL* out) noexcept {
  if (!out) return E_POINTER;
  *out = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// *out = value. S_OK; E_POINTER.
template <class T>
HRESULT HandOutValue(T value, T* out) noexcept {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

// *out = null (an object the operation has none of). `answer` (S_OK unless given); E_POINTER for a
// null out-pointer.
template <class I>
HRESULT HandOutNull(I** out, HRESULT answer = S_OK) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  return answer;
}

// The text of a BSTR received as an argument (a null BSTR reads as empty), embedded NULs kept.
// Throws std::bad_alloc.
inline std::u16string WideTextOf(BSTR text) { return std::u16string(text ? text : u"", SysStringLen(text)); }

// A VARIANT_BOOL argument as stored: true only for VARIANT_TRUE (-1).
inline bool IsTrue(VARIANT_BOOL value) noexcept { return value == VARIANT_TRUE; }
