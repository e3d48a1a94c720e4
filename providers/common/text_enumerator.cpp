/*
 * Hands out a list of texts one at a time as new BSTRs, S_FALSE marking the end until Reset starts
 * over.
 */
#include "common/text_enumerator.h"

#include <utility>

#include "ole/bstr.h"

HRESULT TextEnumerator::Create(std::vector<std::u16string> texts, IEnumBSTR** enumerator) {
  if (!enumerator) return E_POINTER;
  TextEnumerator* made = NewComObject<TextEnumerator>(nullptr);
  *enumerator = made;
  if (!made) return E_OUTOFMEMORY;
  made->texts_ = std::move(texts);
  return S_OK;
}

HRESULT TextEnumerator::Next(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  if (next_ >= texts_.size()) return S_FALSE;
  const std::u16string& item = texts_[next_];
  *text = SysAllocStringLen(item.data(), UINT(item.size()));
  if (!*text) return E_OUTOFMEMORY;
  // Moves on only once the copy exists, so a call that ran out of memory can be repeated.
  ++next_;
  return S_OK;
}

HRESULT TextEnumerator::Reset() {
  next_ = 0;
  return S_OK;
}
