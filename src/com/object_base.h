// ComObjectBase: the common start of the library's COM objects. It owns the object's reference
// count, its own (non-delegating) IUnknown, the controlling unknown that makes aggregation work and
// the object's share of ModuleObjectCount, and answers ISupportErrorInfo for classes that name an
// error source. Classes do not derive from it directly but list their interfaces in ComObject:
//
//   class Field final : public ComObject<IFieldDefinitionEdit, Via<IFieldDefinition, IFieldDefinitionEdit>,
//                                        IModelName, IDuplicable> {
//    public:
//     explicit Field(IUnknown* outer) : ComObjectOn(outer) {}
//     ...
//   };
//
// The list is the class's QueryInterface table, asked in order; an entry `Via<I, Through>` answers I
// through the listed interface Through that derives from it (ole/interface_list.h, the table of the
// platform's objects too). A class built on another class of the
// library uses ComObjectOn<ThatClass, MoreInterfaces...>. Objects are made by the class factories
// (class_factory.h) or by their owners through NewComObject, and start with one reference, the
// creator's. Reference counts and ModuleObjectCount change by interlocked operations; nothing else
// is synchronised: an object belongs to the thread (apartment) that created it.
#pragma once

#include <memory>
#include <new>
#include <utility>

#include "ole/interface_list.h"
#include "ole/unknown.h"

class ComObjectBase {
 public:
  ComObjectBase(const ComObjectBase&) = delete;
  ComObjectBase& operator=(const ComObjectBase&) = delete;

  // The object's own IUnknown, which never delegates: an aggregator keeps it to query and release
  // the inner object. Without aggregation it is also OuterUnknown().
  IUnknown* InnerUnknown() noexcept { return &inner_; }
  // The controlling unknown: the aggregator's IUnknown, else InnerUnknown(). Not a held reference.
  IUnknown* OuterUnknown() const noexcept { return outer_; }
  // The inner unknown's reference count (1 after construction).
  LONG RefCount() const noexcept;

  // The class's error-source text, quote characters included ("\"vorn.Feature\""), or null when it
  // names none. Only a class that names one answers ISupportErrorInfo.
  virtual const OLECHAR* ErrorSource() const noexcept { return nullptr; }
  // The class's help-file text, quote characters included; read only beside an ErrorSource.
  virtual const OLECHAR* HelpFile() const noexcept { return nullptr; }

  // Whether the condition `gate` of a Gated entry of the class's list holds (ole/interface_list.h):
  // the class's state decides which of its interfaces it answers. Every gate is open here.
  virtual bool InterfaceGateOpen(int gate) const noexcept;

  // Interface `iid` from the class's own table (FindInterface), or null; adds no reference. A class
  // factory hands a new object out through it with the construction reference as the caller's.
  void* TableInterface(REFIID iid) noexcept { return FindInterface(iid); }

  // Deletes an object that was never handed out (its creation reference only), without
  // FinalRelease. The class factories use it when a new object lacks the requested interface.
  void Destroy() noexcept { delete this; }

  // The construction step that can fail, which a class factory runs on a new object before it hands
  // it out (an aggregating class creates its inner object here): a failure is the creation's
  // answer, and the factory destroys the object. S_OK here.
  virtual HRESULT FinalConstruct() noexcept { return S_OK; }

 protected:
  // `outer` is the aggregating object's IUnknown, or null for a stand-alone object. Adds one to
  // ModuleObjectCount; the destructor takes it off again.
  explicit ComObjectBase(IUnknown* outer) noexcept;
  virtual ~ComObjectBase();

  // Called once when the count reaches 0, just before the object is deleted. Does nothing here.
  // While it runs, AddRef and Release pairs (of callees reaching the object) leave it alone.
  virtual void FinalRelease() noexcept {}
  // The class's interface table: interface `iid` as a pointer into this object, or null. Adds no
  // reference. ComObject answers it from its list.
  virtual void* FindInterface(REFIID iid) noexcept;
  // Interfaces decided at run time (an outgoing interface chosen on connection, an interface
  // forwarded to an aggregated inner object): S_OK with a new reference, else E_NOINTERFACE with
  // *out null. Asked after the table, IUnknown and ISupportErrorInfo; answers E_NOINTERFACE here.
  virtual HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept;

 private:
  // The non-delegating IUnknown: a sub-object of its own, so that its three operations are the
  // object's, while those of every interface in the table go to the controlling unknown.
  class Unknown final : public IUnknown {
   public:
    explicit Unknown(ComObjectBase& owner) noexcept : owner_(owner) {}
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

   private:
    ComObjectBase& owner_;
  };

  // The answers of the object's own IUnknown. QueryInterface: E_POINTER for a null out-pointer;
  // the table's interfaces, IUnknown, ISupportErrorInfo (a new tear-off each time, E_OUTOFMEMORY
  // when it cannot be made) when ErrorSource names a text, QueryOtherInterface; else E_NOINTERFACE.
  HRESULT OwnQueryInterface(REFIID iid, void** out) noexcept;
  ULONG OwnAddRef() noexcept;
  ULONG OwnRelease() noexcept;

  // The count while FinalRelease runs: far from 0 in both directions.
  static constexpr LONG kReleasingCount = 0x3FFFFFFF;

  Unknown inner_;
  IUnknown* outer_;  // not held: the aggregator owns this object, not the reverse
  LONG refCount_ = 1;
};

// A class on `Base` (ComObjectBase, or a library class built on it) that adds the interfaces
// `Entries`, answered by QueryInterface in the order listed before those of `Base`. The IUnknown
// operations of every interface of the object go to the controlling unknown.
template <class Base, class... Entries>
class ComObjectOn : public Base, public ole::EntryBase<Entries>::type... {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override { return this->OuterUnknown()->QueryInterface(iid, out); }
  ULONG AddRef() override { return this->OuterUnknown()->AddRef(); }
  ULONG Release() override { return this->OuterUnknown()->Release(); }

 protected:
  using Base::Base;

  void* FindInterface(REFIID iid) noexcept override {
    void* found = ole::FindEntry<Entries...>(this, iid);
    return found ? found : Base::FindInterface(iid);
  }
};

// A class on the object base answering `Interfaces` (entries as ComObjectOn's).
template <class... Interfaces>
using ComObject = ComObjectOn<ComObjectBase, Interfaces...>;

// A new object of class T with one reference, the caller's; null when memory runs out (a
// std::bad_alloc from T's constructor, or the exhaustion exception of a container template it
// builds, is caught here).
template <class T, class... Args>
T* NewComObject(Args&&... args) noexcept {
  try {
    return new T(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  } catch (char*) {  // a container template of the class ran out of storage
    return nullptr;
  }
}

// One reference to an object of the library, held through its inner unknown (so that the object's
// own count is the one changed) and given back when the holder goes.
struct ReleaseObject {
  void operator()(ComObjectBase* object) const noexcept { object->InnerUnknown()->Release(); }
};
using ObjectRef = std::unique_ptr<ComObjectBase, ReleaseObject>;

// The creation function of a creatable class, as the object map keeps it: a new object aggregated
// in `outer` (or stand-alone for null) with one reference, or null when memory runs out.
using CreateObjectFunction = ComObjectBase* (*)(IUnknown* outer);

template <class T>
ComObjectBase* CreateComObject(IUnknown* outer) noexcept {
  return NewComObject<T>(outer);
}

// SupportErrorInfoTearOff: the small object that answers ISupportErrorInfo for an owner whose
// ErrorSource names a text. The owner makes a new one on every request; it holds one reference
// to the owner's controlling unknown for as long as it lives, and passes every other query there.
class SupportErrorInfoTearOff;

// A new tear-off for `owner` with one reference, the caller's, in *out. S_OK; E_OUTOFMEMORY with
// *out null.
HRESULT CreateSupportErrorInfoTearOff(ComObjectBase& owner, void** out) noexcept;
