/*
 * Answers a request for an in-memory relationship class from its list first, comparing definitions
 * through Matches, and builds, sets up and lists a new class when none fits. The list holds bare
 * pointers, so a class has to be taken out through Forget before it is destroyed; SetOwner gives
 * the class the way back here for that call.
 */
#include "relationships/memory_relationship_class_factory.h"

#include "com/out_of_memory_guard.h"
#include "relationships/memory_relationship_class.h"

ComObjectBase* CreateMemoryRelationshipClassFactory(IUnknown* outer) {
  return CreateComObject<MemoryRelationshipClassFactory>(outer);
}

HRESULT MemoryRelationshipClassFactory::OpenMemoryRelationshipClass(
    BSTR name, IObjectClassSchema* originClass, BSTR originKeyField, IObjectClassSchema* destinationClass,
    BSTR destinationKeyField, BSTR forwardLabel, BSTR backwardLabel, LONG cardinality,
    IRelationshipClassAccess** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return GuardOutOfMemory(IID_IMemoryRelationshipClassFactory, [&]() -> HRESULT {
    for (MemoryRelationshipClass* listed : classes_) {
      if (listed->Matches(name, originClass, originKeyField, destinationClass, destinationKeyField, forwardLabel,
                          backwardLabel, cardinality)) {
        *out = static_cast<IRelationshipClassAccess*>(listed);
        (*out)->AddRef();
        return S_OK;
      }
    }
    auto* made = NewComObject<MemoryRelationshipClass>(nullptr);
    if (!made) return E_OUTOFMEMORY;
    InterfacePtr<IRelationshipClassAccess> held;
    held.Attach(made);
    const HRESULT hr = made->Init(name, originClass, originKeyField, destinationClass, destinationKeyField,
                                  forwardLabel, backwardLabel, cardinality);
    // A refused cardinality leaves the definition stored: that class is handed out all the same.
    if (FAILED(hr) && !(cardinality == kCardinalityManyToMany && made->HoldsDefinition())) return hr;
    // Listed before the owner is set: should Add throw, held frees a class that has no owner to
    // call yet, and the list is as it was.
    classes_.Add(made);
    made->SetOwner(this);
    *out = held.Detach();
    return S_OK;
  });
}

HRESULT MemoryRelationshipClassFactory::Forget(IRelationshipClassAccess* relationshipClass) {
  for (int32_t i = 0; i < classes_.count; ++i) {
    // The cast yields the interface pointer that was handed out; with several base classes its
    // address can differ from that of the class itself.
    if (static_cast<IRelationshipClassAccess*>(classes_[i]) == relationshipClass) {
      classes_.RemoveAt(1, i);
      return S_OK;
    }
  }
  return S_FALSE;
}
