#include "classes/class_helper.h"

#include "interfaces/tables.h"

HRESULT ClassHelper::Class(IRowTable** objectClass) {
  if (!objectClass) return E_POINTER;
  *objectClass = objectClass_;
  if (objectClass_) objectClass_->AddRef();
  return S_OK;
}

HRESULT ClassHelper::Initialize(IRowTable* objectClass, IExtensionComponent* extension,
                                IPropertyCollection* properties) {
  if (!extension) return E_POINTER;
  objectClass_ = objectClass;
  const HRESULT hr = extension->Init(static_cast<IHelperClassAccess*>(this), properties);
  if (FAILED(hr)) {
    objectClass_ = nullptr;  // an extension that kept the helper must not reach a class that may go
    return hr;
  }
  extension_.Assign(extension);
  return S_OK;
}

HRESULT ClassHelper::Extension(IExtensionComponent** extension) {
  if (!extension) return E_POINTER;
  *extension = extension_.Get();
  extension_.AddRef();
  return S_OK;
}

HRESULT ClassHelper::Shutdown() {
  if (extension_) extension_->Shutdown();  // its answer is not looked at
  objectClass_ = nullptr;
  extension_.Release();  // last: an extension that keeps the helper may hold its last reference
  return S_OK;
}

ComObjectBase* CreateClassHelper(IUnknown* outer) { return CreateComObject<ClassHelper>(outer); }
