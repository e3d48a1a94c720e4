#include "ole/bstr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace {

// Layout: [uint32 byte length][text bytes][two NUL bytes]; the BSTR points at the text.
constexpr size_t kLengthPrefix = sizeof(uint32_t);

uint32_t* Header(BSTR text) { return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(text) - kLengthPrefix); }

// The size of the block of a text of `bytes`: an odd byte count still gets a whole NUL unit after it.
size_t TextBlockSize(UINT bytes) { return kLengthPrefix + size_t(bytes) + 2 + (bytes & 1); }

// The most bytes a reallocation leaves unused in a block it keeps.
constexpr size_t kSpareBytesKept = 64;

// Writes the length prefix, `bytes` of `source` (zeroes when null) and the NUL after them into
// `block` (TextBlockSize(bytes) long); answers the text.
BSTR FillTextBlock(char* block, const void* source, UINT bytes) {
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

BSTR AllocateBytes(const void* source, UINT bytes) {
  char* block = static_cast<char*>(std::malloc(TextBlockSize(bytes)));
  return block ? FillTextBlock(block, source, bytes) : nullptr;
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
  if (units > (UINT32_MAX - 16) / 2) return FALSE;
  const BSTR old = *target;
  // Text taken from the old string itself is copied before the old block goes.
  const auto oldBlock = old ? reinterpret_cast<uintptr_t>(Header(old)) : 0;
  const auto source = reinterpret_cast<uintptr_t>(text);
  const bool fromOld = old && text && source >= oldBlock && source <= oldBlock + kLengthPrefix + *Header(old) + 2;
  if (!old || fromOld) {
    BSTR copy = SysAllocStringLen(text, units);
    if (!copy) return FALSE;
    SysFreeString(old);
    *target = copy;
    return TRUE;
  }
  // A text of about the same length (as a cursor refilling a row's cell has) is written over the old
  // one in its own block; any other resizes the block in place where the heap can, else moves it.
  const UINT bytes = units * 2;
  const size_t room = malloc_usable_size(Header(old));
  if (TextBlockSize(bytes) <= room && room - TextBlockSize(bytes) <= kSpareBytesKept) {
    *target = FillTextBlock(reinterpret_cast<char*>(Header(old)), text, bytes);
    return TRUE;
  }
  char* block = static_cast<char*>(std::realloc(Header(old), TextBlockSize(bytes)));
  if (!block) return FALSE;
  *target = FillTextBlock(block, text, bytes);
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
