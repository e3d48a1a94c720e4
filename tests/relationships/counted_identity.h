// CountedIdentity<Base>: the identity a provider gives the relationship classes the tests derive
// from the library's bases: one reference count of its own (the object deletes itself at 0) and a
// QueryInterface answer built from the base's interface table (AnswerQuery). The test's thread.
#pragma once

#include "ole/unknown.h"

namespace sqlite_test {

template <class Base>
class CountedIdentity : public Base {
 public:
  ULONG AddRef() override { return ULONG(++references_); }
  ULONG Release() override {
    const LONG count = --references_;
    if (count == 0) delete this;
    return ULONG(count);
  }

 protected:
  using Base::Base;

  // QueryInterface's answer for `found`, the table's pointer for the asked interface or null.
  HRESULT AnswerQuery(void* found, void** out) {
    if (!out) return E_POINTER;
    *out = found;
    if (!found) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

 private:
  LONG references_ = 1;
};

}  // namespace sqlite_test
