// TextEnumerator: an IEnumBSTR over a list of texts it owns (the reserved words a workspace hands
// out). Made by its owner with the texts; each Next hands out a new BSTR. Used by one thread at a time.
#pragma once

#include <string>
#include <vector>

#include "com/object_base.h"
#include "ole/enumerators.h"

class TextEnumerator final : public ComObject<IEnumBSTR> {
 public:
  explicit TextEnumerator(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // A new enumerator over `texts` as IEnumBSTR in *enumerator. S_OK; E_OUTOFMEMORY.
  static HRESULT Create(std::vector<std::u16string> texts, IEnumBSTR** enumerator);

  HRESULT Next(BSTR* text) override;
  HRESULT Reset() override;

 private:
  std::vector<std::u16string> texts_;
  size_t next_ = 0;
};
