/*
 * Ties an entry in the class table to the lifetime of a factory object and answers creation
 * requests through the function that the factory was given.
 */
#include "ole/platform_factory.h"

#include "ole/held_ref.h"
#include "ole/object_creation.h"

namespace ole {

PlatformFactory::PlatformFactory(REFCLSID clsid, Make make) : make_(make) {
  CoRegisterClassObject(clsid, this, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
}

PlatformFactory::~PlatformFactory() {
  // A cookie of 0, the field's initial value, means no entry to revoke.
  if (cookie_) CoRevokeClassObject(cookie_);
}

HRESULT PlatformFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  HeldRef<IUnknown> object(make_());
  if (!object) return E_OUTOFMEMORY;
  HRESULT hr = object->QueryInterface(iid, out);
  if (FAILED(hr)) *out = nullptr;
  return hr;
}

}  // namespace ole
