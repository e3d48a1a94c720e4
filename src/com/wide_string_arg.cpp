/*
 * Converts narrow text on the first call only; after a failed conversion the next call tries
 * again.
 */
#include "com/wide_string_arg.h"

#include <new>

#include "system/text.h"

const OLECHAR* WideStringArg::Wide() noexcept {
  if (wide_ || wideGiven_ || !narrow_) return wide_;
  try {
    converted_ = Utf8ToUtf16(narrow_);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  wide_ = converted_.c_str();
  return wide_;
}
