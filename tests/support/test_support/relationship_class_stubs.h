// RelationshipClassStubs<Base>: every operation of IRelationshipClassAccess answering E_NOTIMPL, for
// test doubles that stand in for a relationship class and fill only what their test calls. Base
// lists IRelationshipClassAccess; a double derives from it and overrides the operations it answers.
// The test's thread.
#pragma once

#include "com/method_bodies.h"
#include "interfaces/relationships.h"

namespace test_support {

// RelatingOperationStubs<Base>: the relating operations of IRelationshipClassAccess (RelateObjects to
// UnrelateAllOfSet, OpenRelatedObjects, OpenRelatedObjectsForArray) answering E_NOTIMPL, for
// doubles whose getters come from elsewhere (a relationship-class base).
template <class Base>
class RelatingOperationStubs : public Base {
 public:
  // The parameter list must match IRelationshipClassAccess exactly, since `override` turns a
  // mismatch into a compile error. The arguments, out pointer included, go to ReturnNotImplemented
  // as they are, so nothing is related and no pair is made here.
  HRESULT RelateObjects(IObjectRow* origin, IObjectRow* destination, IRelationshipPair** relationship) override {
    return ReturnNotImplemented(origin, destination, relationship);
  }
  HRESULT FindRelationship(IObjectRow* origin, IObjectRow* destination, IRelationshipPair** relationship) override {
    return ReturnNotImplemented(origin, destination, relationship);
  }
  HRESULT UnrelateObjects(IObjectRow* origin, IObjectRow* destination) override {
    return ReturnNotImplemented(origin, destination);
  }
  // ProviderRelationshipClass replaces this one, RelatedObjectsOfSet, OpenRelatedObjectsOfSet and
  // UnrelateAllOfSet with answers drawn from its related pairs.
  HRESULT RelatedObjectsOf(IObjectRow* object, IObjectSet** related) override {
    return ReturnNotImplemented(object, related);
  }
  HRESULT RelationshipsOf(IObjectRow* object, IRelationshipEnumerator** relationships) override {
    return ReturnNotImplemented(object, relationships);
  }
  // Stays E_NOTIMPL even in ProviderRelationshipClass, which overrides only the set form. The
  // stubs do not call one another, so overriding UnrelateAllOfSet does not make this one work; a
  // test there has to put a single object into a set.
  HRESULT UnrelateAllOf(IObjectRow* object) override { return ReturnNotImplemented(object); }
  HRESULT RelatedObjectsOfSet(IObjectSet* objects, IObjectSet** related) override {
    return ReturnNotImplemented(objects, related);
  }
  HRESULT RelationshipsOfSet(IObjectSet* objects, IRelationshipEnumerator** relationships) override {
    return ReturnNotImplemented(objects, relationships);
  }
  HRESULT OpenRelatedObjectsOfSet(IObjectSet* objects, IRelatedObjectCollector** related) override {
    return ReturnNotImplemented(objects, related);
  }
  HRESULT UnrelateAllOfSet(IObjectSet* objects) override { return ReturnNotImplemented(objects); }
  // Independent of OpenRelatedObjectsOfSet: a double that answers that one still gives E_NOTIMPL
  // here, whatever the filter, until it overrides this too.
  HRESULT OpenRelatedObjects(IObjectSet* sources, IRowFilter* filter, VARIANT_BOOL option,
                             IRelatedObjectCollector** related) override {
    return ReturnNotImplemented(sources, filter, option, related);
  }
  HRESULT OpenRelatedObjectsForArray(IObjectArray* objects, IRowFilter* filter, VARIANT_BOOL option,
                                     IRelatedObjectCollector** related) override {
    return ReturnNotImplemented(objects, filter, option, related);
  }

 protected:
  using Base::Base;
};

// Adds the getters and the rule operations on top of the relating ones, so a double picks this
// layer when it has no other source for them. Constructors are inherited through both layers from
// Base: ProviderRelationshipClass passes its own table to RelationshipClassStubs, and it arrives
// at TableForwarder without either layer storing it. Neither layer has state, so overriding one
// operation cannot upset another.
template <class Base>
class RelationshipClassStubs : public RelatingOperationStubs<Base> {
 public:
  // A failure here differs from having no key: ProviderRelationshipClass overrides the four key
  // getters to answer S_OK with a null string when the test sets none.
  HRESULT OriginPrimaryKey(BSTR* name) override { return ReturnNotImplemented(name); }
  HRESULT DestPrimaryKey(BSTR* name) override { return ReturnNotImplemented(name); }
  HRESULT OriginForeignKey(BSTR* name) override { return ReturnNotImplemented(name); }
  HRESULT DestForeignKey(BSTR* name) override { return ReturnNotImplemented(name); }
  HRESULT RelClassID(LONG* id) override { return ReturnNotImplemented(id); }
  // An override hands out a counted reference, as ProviderRelationshipClass does with AddRef
  // before it returns the end.
  HRESULT OpenOriginClass(IObjectClassSchema** originClass) override { return ReturnNotImplemented(originClass); }
  HRESULT OpenDestClass(IObjectClassSchema** destinationClass) override {
    return ReturnNotImplemented(destinationClass);
  }
  // The containing dataset and both labels keep these stub answers in ProviderRelationshipClass.
  HRESULT OpenContainingDataset(IUnknown** dataset) override { return ReturnNotImplemented(dataset); }
  HRESULT ForwardLabel(BSTR* label) override { return ReturnNotImplemented(label); }
  HRESULT BackwardLabel(BSTR* label) override { return ReturnNotImplemented(label); }
  HRESULT Cardinality(LONG* value) override { return ReturnNotImplemented(value); }
  HRESULT Notification(LONG* notification) override { return ReturnNotImplemented(notification); }
  HRESULT IsAttributed(VARIANT_BOOL* value) override { return ReturnNotImplemented(value); }
  HRESULT IsComposite(VARIANT_BOOL* value) override { return ReturnNotImplemented(value); }
  // The rule operations are likewise left unanswered by ProviderRelationshipClass, so code under
  // test that reads rules gets E_NOTIMPL, not an empty enumerator.
  HRESULT EnumRules(IRuleEnumerator** rules) override { return ReturnNotImplemented(rules); }
  HRESULT AddRule(IValidationRule* rule) override { return ReturnNotImplemented(rule); }
  HRESULT RemoveRule(IValidationRule* rule) override { return ReturnNotImplemented(rule); }

 protected:
  using RelatingOperationStubs<Base>::RelatingOperationStubs;
};

}  // namespace test_support
