// KeyedTestClass<Derived>: the smallest keyed relationship class a provider would make, as the
// keyed tests derive theirs from it: one identity with a count of its own (the keyed base's
// interface table), category "Relationship Class". Derived adds what its test observes or steers.
// The test's thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "relationships/keyed_relationship_class_base.h"
#include "wendle/bstring.h"

namespace sqlite_test {

template <class Derived>
class KeyedTestClass : public KeyedRelationshipClassBase {
 public:
  // A new Derived over the relationship class `name` of `workspace`, with one reference; empty
  // (the test failed) when the construction throws.
  static InterfacePtr<IRelationshipClassAccess> Open(IWorkspace* workspace, const char16_t* name) {
    InterfacePtr<IRelationshipClassAccess> held;
    try {
      held.Attach(new Derived(workspace, BString(name)));
    } catch (std::int32_t failure) {
      ADD_FAILURE() << std::hex << failure;
    }
    return held;
  }
  static Derived& Of(IRelationshipClassAccess* access) { return *static_cast<Derived*>(access); }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = FindKeyedInterface(iid);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ULONG(++references_); }
  ULONG Release() override {
    const LONG count = --references_;
    if (count == 0) delete this;
    return ULONG(count);
  }

 protected:
  KeyedTestClass(IWorkspace* workspace, BSTR name)
      : KeyedRelationshipClassBase(workspace, name, BString(u"Relationship Class")) {}

 private:
  LONG references_ = 1;
};

}  // namespace sqlite_test
