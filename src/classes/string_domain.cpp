/*
 * Implements the text-specific part of an attribute domain: a field type that stays -1 until set,
 * and a format text. CopyTo and ContentsEqual let the common part run first and then handle these
 * two values, reaching the other domain only through its interfaces, so it need not be a
 * StringDomain.
 */
#include "classes/string_domain.h"

#include "com/interface_ptr.h"
#include "interfaces/fields.h"
#include "com/method_bodies.h"
#include "com/out_of_memory_guard.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

void* StringDomain::FindInterface(REFIID iid) noexcept {
  // This test must precede the base call, which would otherwise answer the interface.
  if (iid == IID_ISchemaLockControl) return nullptr;
  return DuplicableDomain::FindInterface(iid);
}

// IAttributeDomain, the kind's part.

HRESULT StringDomain::FieldType(LONG* type) { return HandOutValue(fieldType_, type); }

HRESULT StringDomain::SetFieldType(LONG type) {
  if (type != kFieldTypeString) return E_INVALIDARG;
  fieldType_ = type;
  return S_OK;
}

HRESULT StringDomain::DomainType(LONG* type) { return HandOutValue(kDomainTypeString, type); }

HRESULT StringDomain::MemberOf(VARIANT value, VARIANT_BOOL* member) { return ReturnNotImplemented(value, member); }

// IDomainInternal, the kind's part.

HRESULT StringDomain::CopyTo(IAttributeDomain* target) {
  HRESULT hr = CopyCommonTo(target);
  if (FAILED(hr)) return hr;
  target->SetFieldType(fieldType_);  // a target refusing the type keeps its own
  auto format = InterfacePtr<IStringDomain>::ConstructQuery(target);
  // By now the target already has the common part and perhaps the field type; nothing is rolled
  // back.
  if (!format) return E_NOINTERFACE;
  return GuardOutOfMemory(IID_IDomainInternal, [&] { return format->SetFormat(BString(format_)); });
}

HRESULT StringDomain::ContentsEqual(IAttributeDomain* other, VARIANT_BOOL* equal) {
  InterfacePtr<IStringDomain> format;
  HRESULT hr = BeginContentsEqual(other, equal, format);
  // Compares with S_OK rather than using FAILED, because S_FALSE here means the common parts
  // differ and must end the comparison too.
  if (hr != S_OK) return hr;
  LONG otherFieldType = -1;
  BString otherFormat;
  if (FAILED(hr = other->FieldType(&otherFieldType)) || FAILED(hr = format->Format(&otherFormat))) return hr;
  // *equal is already FALSE at this point, so only the matching case writes it.
  if (otherFieldType != fieldType_ || format_.CompareNoCase(WideTextOf(otherFormat)) != 0) return S_FALSE;
  *equal = VARIANT_TRUE;
  return S_OK;
}

// IStringDomain.

HRESULT StringDomain::Format(BSTR* format) { return HandOutText(format_, format); }

HRESULT StringDomain::SetFormat(BSTR format) {
  return GuardOutOfMemory(IID_IStringDomain, [&] {
    format_ = TextOf(format);
    return S_OK;
  });
}

ComObjectBase* CreateStringDomain(IUnknown* outer) { return CreateComObject<StringDomain>(outer); }
