// ClassHelper: the go-between of an object class and its class extension. The object class
// creates one (CLSID_ClassHelper) when it starts its extension and initialises it with itself and
// the extension; the helper then starts the extension with its own IHelperClassAccess, through which
// the extension asks for its class. The helper holds the class without a reference, so that an
// extension never keeps its class alive, and one reference to the extension; the class's shut-down
// of the extension goes through the helper (Shutdown), after which the helper answers no class. An
// extension that keeps the helper makes a cycle that only Shutdown (or a failed Initialize) breaks.
// One thread at a time.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/class_extensions.h"

class ClassHelper final : public ComObject<IHelperClassAccess, IHelperClassSetup> {
 public:
  explicit ClassHelper(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // IHelperClassAccess. Class: the served class with a new reference; null (S_OK) when none.
  // E_POINTER.
  HRESULT Class(IRowTable** objectClass) override;

  // IHelperClassSetup.
  // Initialize: records `objectClass` (no reference) and calls the extension's Init with this
  // helper's IHelperClassAccess and `properties`. Init's failure is answered and the helper then
  // keeps neither the extension nor the class (an extension that kept the helper finds no class).
  // On success the extension is held in place of one held before (released without being shut
  // down); S_OK. E_POINTER for a null `extension` (nothing changes).
  HRESULT Initialize(IRowTable* objectClass, IExtensionComponent* extension, IPropertyCollection* properties) override;
  // Extension: the held extension with a new reference; null (S_OK) when none. E_POINTER.
  HRESULT Extension(IExtensionComponent** extension) override;
  // Shutdown: calls the held extension's Shutdown (its answer is not looked at) while the class is
  // still served, then forgets the class and releases the extension. S_OK, also with nothing held.
  HRESULT Shutdown() override;

 private:
  ~ClassHelper() override = default;  // releases the extension without shutting it down

  IRowTable* objectClass_ = nullptr;  // not held: the class owns its helper
  InterfacePtr<IExtensionComponent> extension_;
};

ComObjectBase* CreateClassHelper(IUnknown* outer);
