/*
 * Fills a GUID value from a UID object or from text, and formats it back as a string or BSTR.
 */
#include "wendle/guid.h"

#include "ole/bstr.h"
#include "wendle/uid.h"

Guid::Guid(IUID* uid) noexcept : guid_{} { Assign(uid); }

HRESULT Guid::Assign(IUID* uid) noexcept {
  if (!uid) return E_POINTER;
  // Read into a local so that a failing object leaves guid_ untouched.
  GUID read{};
  HRESULT hr = uid->Guid(&read);
  if (SUCCEEDED(hr)) guid_ = read;
  return hr;
}

HRESULT Guid::Parse(std::u16string_view text) noexcept {
  return ole::GuidFromText(text, guid_) ? S_OK : CO_E_CLASSSTRING;
}

std::u16string Guid::Text() const { return ole::GuidToText(guid_); }

BSTR Guid::MakeBSTR() const noexcept {
  // The extra unit holds the NUL that StringFromGUID2 writes; the BSTR is made without it.
  OLECHAR text[kGuidTextLength + 1];
  StringFromGUID2(guid_, text, kGuidTextLength + 1);
  return SysAllocStringLen(text, kGuidTextLength);
}
