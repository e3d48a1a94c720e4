/*
 * Each object is the sole owner of its BSTR: copies go through Duplicate, moves through Detach,
 * and replacement through Attach, which frees the old text. Lengths come from the BSTR itself when
 * copying, so embedded NULs survive.
 */
#include "wendle/bstring.h"

#include <memory>
#include <new>
#include <utility>

#include "ole/bstr.h"
#include "system/text.h"
#include "wendle/string.h"

namespace {

// A duplicate of `units` units of `text`; null for a null text.
BSTR Duplicate(const OLECHAR* text, UINT units) {
  if (!text) return nullptr;
  BSTR copy = SysAllocStringLen(text, units);
  if (!copy) throw std::bad_alloc();
  return copy;
}

}  // namespace

BString::BString(const OLECHAR* text) : text_(Duplicate(text, UINT(WideLength(text)))) {}

BString::BString(const String& text) : text_(Duplicate(text.c_str(), UINT(text.Length()))) {}

BString::BString(UINT id, HMODULE module) : BString(String(id, module)) {}

BString::BString(const BString& other) : text_(other.Copy()) {}

BString::BString(BString&& other) noexcept : text_(other.Detach()) {}

BString& BString::operator=(const BString& other) {
  // The copy is made before Attach frees anything, so a failed allocation leaves this object
  // unchanged. std::addressof is required because the overloaded operator& would free the text of
  // its operand.
  if (this != std::addressof(other)) Attach(other.Copy());
  return *this;
}

BString& BString::operator=(BString&& other) noexcept {
  if (this != std::addressof(other)) Attach(other.Detach());
  return *this;
}

BString::~BString() { SysFreeString(text_); }

UINT BString::Length() const { return SysStringLen(text_); }

BSTR BString::Copy() const { return Duplicate(text_, SysStringLen(text_)); }

BSTR BString::Detach() noexcept { return std::exchange(text_, nullptr); }

void BString::Attach(BSTR text) noexcept {
  // Without this test, re-attaching the held pointer would free it and then keep it.
  if (text == text_) return;
  SysFreeString(text_);
  text_ = text;
}

BSTR* BString::operator&() noexcept {
  Attach(nullptr);
  return &text_;
}
