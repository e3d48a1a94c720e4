/*
 * Implements the shared operation bodies, the narrow-to-wide conversion and the field-type
 * mapping.
 */
#include "com/shared_helpers.h"

#include <cstdlib>
#include <new>

#include "com/module.h"
#include "system/text.h"

HRESULT ReturnFailure(const void*) { return E_FAIL; }

HRESULT LockServer(BOOL lock) noexcept {
  if (lock)
    IncrementModuleObjectCount();
  else
    DecrementModuleObjectCount();
  return S_OK;
}

const OLECHAR* WideStringArg::Wide() noexcept {
  // Text given wide is returned even when null. After a failed conversion wide_ is still null, so
  // the next call tries again.
  if (wide_ || wideGiven_ || !narrow_) return wide_;
  try {
    converted_ = Utf8ToUtf16(narrow_);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  wide_ = converted_.c_str();
  return wide_;
}

void OwnedBuffer::Destroy() noexcept {
  if (owned) std::free(buffer);
  buffer = nullptr;
  owned = false;
}

HRESULT FieldTypeToVariantType(LONG fieldType, VARTYPE* out) noexcept {
  if (!out) return E_POINTER;
  // The field type is the index: 4 gives VT_BSTR, while -1 or 9 falls outside and gives VT_NULL,
  // still with S_OK.
  static constexpr VARTYPE kTypes[] = {VT_I2, VT_I4, VT_R4, VT_R8, VT_BSTR, VT_DATE, VT_I4, VT_UNKNOWN, VT_UNKNOWN};
  *out = fieldType >= 0 && fieldType < LONG(std::size(kTypes)) ? kTypes[fieldType] : VARTYPE(VT_NULL);
  return S_OK;
}
