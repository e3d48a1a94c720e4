// The class factories of the object map. The map (object_map.h) builds one factory per row when the
// module loads, holds one reference to it and enters it in the class table, so that DllGetClassObject,
// CoCreateInstance and WendleCreateInstance all reach it; clients' AddRef and Release only delay its
// destruction, which normally comes when the map is cleared at unload.
//
// Three kinds: ClassFactory makes a new object per request and supports aggregation;
// RowObjectClassFactory serves Row, Object and Feature, one implementation told apart by a kind;
// SingletonClassFactory serves a class of which the process has one shared instance, kept in the
// global interface table and released once idle (ISingletonRelease).
//
// The factories are objects of the platform's object base (ole/platform_object.h): it keeps their
// count (ModuleObjectCount is not touched; Release at 0 deletes the factory) and answers their
// QueryInterface from their interface lists, IUnknown and IClassFactory, and ISingletonRelease for
// the singleton factory. Reference counts are interlocked. The first creation of a shared instance is
// not guarded: it must not be made from two threads at once.
#pragma once

#include "com/interface_ptr.h"
#include "interfaces/com.h"
#include "ole/global_interface_table.h"
#include "ole/platform_object.h"

class ClassFactory : public PlatformObject<ClassFactory, IClassFactory> {
 public:
  // A factory with one reference (the map's) making its objects with `create`.
  explicit ClassFactory(CreateObjectFunction create) noexcept : create_(create) {}
  // With `outer`: only IUnknown may be asked (else CLASS_E_NOAGGREGATION, or the row factory's
  // E_INVALIDARG); the new object's inner unknown is answered. Without: the new object's answer for
  // `iid`; an object that lacks it is destroyed at once. S_OK; E_OUTOFMEMORY; E_POINTER for a null
  // out-pointer; the failure of the object's FinalConstruct (the object destroyed); the object's
  // QueryInterface failure. *out is null on failure.
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
  // TRUE adds one to ModuleObjectCount, FALSE takes one off. Always S_OK.
  HRESULT LockServer(BOOL lock) override;

 protected:
  friend class PlatformObject<ClassFactory, IClassFactory>;
  ~ClassFactory() override = default;

  // A new object with one reference, aggregated in `outer` (null: stand-alone); null when memory runs out.
  virtual ComObjectBase* NewObject(IUnknown* outer) noexcept { return create_ ? create_(outer) : nullptr; }
  // The answer to an outer object asking for anything but IUnknown.
  virtual HRESULT RefusedAggregation() const noexcept { return CLASS_E_NOAGGREGATION; }

 private:
  CreateObjectFunction create_;
};

// The factory of Row (kind 0), Object (1) and Feature (2).
class RowObjectClassFactory final : public ClassFactory {
 public:
  // The creation function of the one implementation: a new object of the given kind.
  using CreateFunction = ComObjectBase* (*)(IUnknown* outer, LONG kind);

  RowObjectClassFactory(CreateFunction create, LONG kind) noexcept
      : ClassFactory(nullptr), create_(create), kind_(kind) {}

  LONG Kind() const noexcept { return kind_; }

 protected:
  ComObjectBase* NewObject(IUnknown* outer) noexcept override { return create_ ? create_(outer, kind_) : nullptr; }
  HRESULT RefusedAggregation() const noexcept override { return E_INVALIDARG; }

 private:
  CreateFunction create_;
  LONG kind_;
};

// The factory of a class with one shared instance. The instance is made on the first request (never
// aggregated), registered in the global interface table and handed out through it; the factory keeps
// one reference until ReleaseSingletonIfUnused finds it idle, or until the factory goes.
class SingletonClassFactory final : public ClassFactory, public ISingletonRelease {
 public:
  // Obtains the global interface table now; creation tries again when that fails.
  explicit SingletonClassFactory(CreateObjectFunction create) noexcept;

  // IUnknown and IClassFactory as ClassFactory; ISingletonRelease too.
  HRESULT QueryInterface(REFIID iid, void** out) override { return ClassFactory::QueryInterface(iid, out); }
  ULONG AddRef() override { return ClassFactory::AddRef(); }
  ULONG Release() override { return ClassFactory::Release(); }
  // The shared instance's answer for `iid`, made and registered on the first request. S_OK;
  // CLASS_E_NOAGGREGATION for any outer object; E_OUTOFMEMORY; E_UNEXPECTED when the table yields no
  // instance; the table's failure; the instance's QueryInterface failure (a new instance that lacks
  // `iid` is given up, and the next request makes a fresh one). *out is null on failure.
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
  // Releases the instance when only the factory and the table hold it. Always S_OK.
  HRESULT ReleaseSingletonIfUnused() override;

  // The shared instance while it lives (no reference added), else null. For tests and diagnostics.
  ComObjectBase* Instance() const noexcept { return instance_.get(); }

 private:
  // Revokes the instance's registration and releases the factory's reference to it.
  ~SingletonClassFactory() override;

  // ClassFactory's interfaces, then ISingletonRelease.
  void* FindInterface(REFIID iid) noexcept override;

  HRESULT CreateSharedInstance(REFIID iid, void** out) noexcept;
  HRESULT FetchSharedInstance(REFIID iid, void** out) noexcept;
  // Drops the instance: the factory's reference first, then the table's registration.
  void GiveUpInstance() noexcept;

  ObjectRef instance_;  // the factory's reference to the shared instance
  InterfacePtr<IGlobalInterfaceTable> globalInterfaceTable_;
  DWORD cookie_ = 0;
  ULONG idleCount_ = 0;  // the instance's count when only the factory and the table hold it
};
