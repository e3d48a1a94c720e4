// WeakLink: a link to an object that holds no reference to it (weak_link.h).
#include "com/weak_link.h"

#include "com/interface_ptr.h"

HRESULT WeakLink::Resolve(IUnknown** object) {
  if (!object) return E_POINTER;
  *object = object_;
  if (!object_) return S_FALSE;
  object_->AddRef();
  return S_OK;
}

HRESULT WeakLinkTo(IUnknown* object, IWeakLink** link) noexcept {
  if (!link) return E_POINTER;
  *link = nullptr;
  if (!object) return S_OK;
  if (auto source = InterfacePtr<IWeakLinkSource>::ConstructQuery(object)) return source->WeakLink(link);
  *link = NewComObject<WeakLink>(object);
  return *link ? S_OK : E_OUTOFMEMORY;
}
