#include "ole/bstr.h"

#include <cstdlib>
#include <cstring>

namespace {

// Layout: [uint32 byte length][text bytes][two NUL bytes]; the BSTR points at the text.
constexpr size_t kLengthPrefix = sizeof(uint32_t);

uint32_t* Header(BSTR text) { return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(text) - kLengthPrefix); }

BSTR AllocateBytes(const void* source, UINT bytes) {
  // An odd byte count still gets a whole NUL unit after it.
  char* block = static_cast<char*>(std::malloc(kLengthPrefix + size_t(bytes) + 2 + (bytes & 1)));
  if (!block) return nullptr;
  uint32_t length = bytes;
  std::memcpy(block, &length, kLengthPrefix);
  char* text = block + kLengthPrefix;
  if (source)
    std::memcpy(text, source, bytes);
  else
    std::memset(text, 0, bytes);
  std::memset(text + bytes, 0, 2 + (bytes & 1));
  return reinterpret_cast<BSTR>(text);
}

UINT TextUnits(const OLECHAR* text) {
  UINT n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, TextUnits(text));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT units) {
  if (units > (UINT32_MAX - 16) / 2) return nullptr;
  return AllocateBytes(text, units * 2);
}

BSTR SysAllocStringByteLen(const char* bytes_in, UINT bytes) {
  if (bytes > UINT32_MAX - 16) return nullptr;
  return AllocateBytes(bytes_in, bytes);
}

BOOL SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT units) {
  if (!target) return FALSE;
  BSTR copy = SysAllocStringLen(text, units);
  if (!copy) return FALSE;
  SysFreeString(*target);
  *target = copy;
  return TRUE;
}

BOOL SysReAllocString(BSTR* target, const OLECHAR* text) {
  if (!target) return FALSE;
  if (!text) {
    SysFreeString(*target);
    *target = nullptr;
    return TRUE;
  }
  return SysReAllocStringLen(target, text, TextUnits(text));
}

void SysFreeString(BSTR text) {
  if (text) std::free(Header(text));
}

UINT SysStringByteLen(BSTR text) { return text ? *Header(text) : 0; }

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / 2; }
