// MemoryRelationshipClassFactory: the process's one maker of in-memory relationship classes
// (MemoryRelationshipClass). It hands out the class it made earlier with the same definition, so that
// every user of one in-memory relationship shares one class, and makes a new one otherwise. Its class
// factory keeps one shared instance (a singleton row of the object map, held in the global interface
// table). It lists the classes it made without holding them; each class holds the factory as its
// owner and leaves the list when it goes. One thread at a time.
#pragma once

#include "com/base_array.h"
#include "com/object_base.h"
#include "interfaces/relationships.h"

class MemoryRelationshipClass;

ComObjectBase* CreateMemoryRelationshipClassFactory(IUnknown* outer);

class MemoryRelationshipClassFactory final
    : public ComObject<IMemoryRelationshipClassFactory, IMemoryRelationshipClassRegistry> {
 public:
  explicit MemoryRelationshipClassFactory(IUnknown* outer) : ComObjectOn(outer), classes_(16) {}

  // The first listed class set up with the same classes (COM identity), cardinality, name, key fields
  // and labels (texts compared exactly, a null BSTR as empty), with a reference. Otherwise a new class
  // set up by Init with these arguments, owned by the factory and listed last. S_OK; E_POINTER (*out
  // null first); Init's refusal (E_POINTER, E_FAIL; nothing listed), except that of a cardinality of
  // 3, whose class is still listed and handed out with S_OK; E_OUTOFMEMORY (nothing listed).
  HRESULT OpenMemoryRelationshipClass(BSTR name, IObjectClassSchema* originClass, BSTR originKeyField,
                                      IObjectClassSchema* destinationClass, BSTR destinationKeyField,
                                      BSTR forwardLabel, BSTR backwardLabel, LONG cardinality,
                                      IRelationshipClassAccess** out) override;
  // Takes the listed class `relationshipClass` (this very pointer) out, the others keeping their
  // order. S_OK; S_FALSE when it is not listed.
  HRESULT Forget(IRelationshipClassAccess* relationshipClass) override;

  // The number of listed classes. For tests and diagnostics.
  LONG ListedCount() const noexcept { return classes_.count; }

 private:
  ~MemoryRelationshipClassFactory() override = default;

  BaseArray<MemoryRelationshipClass*> classes_;  // in the order made; not held
};
