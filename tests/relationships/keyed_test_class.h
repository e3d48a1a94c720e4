// KeyedTestClass<Derived>: the smallest keyed relationship class a provider would make, as the
// keyed tests derive theirs from it: one identity with a count of its own (the keyed base's
// interface table), category "Relationship Class". Derived adds what its test observes or steers.
// The test's thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "counted_identity.h"
#include "relationships/keyed_relationship_class_base.h"
#include "wendle/bstring.h"

namespace sqlite_test {

template <class Derived>
class KeyedTestClass : public CountedIdentity<KeyedRelationshipClassBase> {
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

  HRESULT QueryInterface(REFIID iid, void** out) override { return AnswerQuery(FindKeyedInterface(iid), out); }

 protected:
  KeyedTestClass(IWorkspace* workspace, BSTR name)
      : CountedIdentity(workspace, name, BString(u"Relationship Class")) {}
};

}  // namespace sqlite_test
