// PlatformFactory: the class factory of a creatable object of the platform stand-ins, in the class
// table for as long as its module is loaded.
//
// A stand-in makes a class creatable by CoCreateInstance with one static factory in its .cpp:
//
//   IUnknown* MakeFoo() { return Foo::Create(); }   // a new object with one reference, null if out of memory
//   const ole::PlatformFactory fooFactory(CLSID_Foo, MakeFoo);
//
// The factory registers itself in the class table when the module loads and revokes itself when it
// unloads; its AddRef and Release never destroy it. The stand-ins' objects do not aggregate, so any
// outer object is refused. Its QueryInterface is PlatformObject's: IUnknown and IClassFactory.
#pragma once

#include "ole/platform_object.h"
#include "ole/unknown.h"

namespace ole {

class PlatformFactory final : public PlatformObject<PlatformFactory, IClassFactory> {
 public:
  using Make = IUnknown* (*)();

  // Registers the factory under `clsid`. A class ID that is already in the table keeps its first
  // factory, and this one stays unregistered.
  PlatformFactory(REFCLSID clsid, Make make);
  ~PlatformFactory() override;
  PlatformFactory(const PlatformFactory&) = delete;
  PlatformFactory& operator=(const PlatformFactory&) = delete;

  // IUnknown: the count is not kept, as the factory is a static object.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  // A new object answering `iid`: S_OK; CLASS_E_NOAGGREGATION with an outer object;
  // E_OUTOFMEMORY; E_POINTER for a null out-pointer; the object's QueryInterface answer
  // (the object is then destroyed). *out is null on failure.
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
  // S_OK; the module stays loaded anyway.
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  Make make_;
  DWORD cookie_ = 0;
};

}  // namespace ole
