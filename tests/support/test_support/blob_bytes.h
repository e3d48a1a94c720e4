// BytesOf: the bytes of a blob value (a memory blob stream in a VT_UNKNOWN), or "<no blob>".
#pragma once

#include <cstdint>
#include <string>

#include "com/interface_ptr.h"
#include "ole/variant.h"
#include "wendle/memory_blob_stream.h"

namespace sqlite_test {

inline std::string BytesOf(const VARIANT& value) {
  auto blob = InterfacePtr<IMemoryBlobStream>::ConstructQuery(value.vt == VT_UNKNOWN ? value.punkVal : nullptr);
  void* block = nullptr;
  uint32_t size = 0;
  if (!blob || FAILED(blob->GetBuffer(&block, &size))) return "<no blob>";
  return std::string(static_cast<const char*>(block), size);
}

}  // namespace sqlite_test
