// DomainBase: the common part of the attribute domains (coded value here; range and string domains
// derive from it too). It keeps the domain's ID, texts, policies and owner, the workspace the domain
// belongs to (a plain pointer, set by the workspace's domain store through IDomainInternal; null for
// a domain a client created), and the domain's schema lock, which reaches every class using the
// domain: an exclusive lock of the domain locks those classes exclusively and keeps them (one
// reference each) until the domain goes back to shared. A domain destroyed while it holds the
// exclusive lock gives the classes their shared lock back first. Each kind supplies its field type,
// domain type, member check, copy and comparison. Not copyable; the creator's thread.
//
// Errors of the common part are reported with IDomainErrorSource's ID; argument errors (null
// pointers) are answered without a report.
#pragma once

#include <cstring>

#include "com/base_array.h"
#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/domains.h"
#include "ole/bstr.h"
#include "wendle/duplicable_helpers.h"
#include "wendle/duplicable_value.h"
#include "wendle/string.h"

// Whether two domain values are equal: only values of the same VARIANT type can be; EMPTY and NULL
// are always equal; 16-bit integers and booleans, 32-bit integers, error codes, interface pointers,
// unsigned bytes, currency and decimals compare their bits; single, double and date compare as
// numbers; texts compare length and units (case matters). No conversion. S_OK with *equal;
// E_INVALIDARG for values of one type outside that list (*equal false). Inline, as a member check
// calls it once per code.
inline HRESULT DomainValuesEqual(const VARIANT& first, const VARIANT& second, bool* equal) noexcept {
  *equal = false;
  if (first.vt != second.vt) return S_OK;
  switch (first.vt) {
    case VT_EMPTY: case VT_NULL: *equal = true; break;
    case VT_I2: case VT_BOOL: *equal = first.iVal == second.iVal; break;
    case VT_I4: *equal = first.lVal == second.lVal; break;
    case VT_ERROR: *equal = first.scode == second.scode; break;
    case VT_DISPATCH: case VT_UNKNOWN: *equal = first.punkVal == second.punkVal; break;
    case VT_R4: *equal = first.fltVal == second.fltVal; break;
    case VT_R8: case VT_DATE: *equal = first.dblVal == second.dblVal; break;
    case VT_CY: *equal = first.cyVal.int64 == second.cyVal.int64; break;
    case VT_BSTR: {
      const UINT bytes = SysStringByteLen(first.bstrVal);
      *equal = bytes == SysStringByteLen(second.bstrVal) &&
               (bytes == 0 || std::memcmp(first.bstrVal, second.bstrVal, bytes) == 0);
      break;
    }
    case VT_DECIMAL: *equal = std::memcmp(&first.decVal, &second.decVal, sizeof(DECIMAL)) == 0; break;
    case VT_UI1: *equal = first.bVal == second.bVal; break;
    default: return E_INVALIDARG;
  }
  return S_OK;
}
// Whether a value of type `vt` can be compared by DomainValuesEqual.
bool IsDomainValueType(VARTYPE vt) noexcept;

class DomainBase : public ComObject<IAttributeDomain, IDomainInternal, ISchemaLockControl> {
 public:
  // IAttributeDomain, the common part. Getters: E_POINTER for a null out-pointer; texts are new
  // BSTRs. Setters take the value as given: S_OK.
  HRESULT DomainID(LONG* id) override;
  HRESULT SetDomainID(LONG id) override;
  HRESULT Description(BSTR* description) override;
  HRESULT SetDescription(BSTR description) override;
  HRESULT MergePolicy(LONG* policy) override;
  HRESULT SetMergePolicy(LONG policy) override;
  HRESULT SplitPolicy(LONG* policy) override;
  HRESULT SetSplitPolicy(LONG policy) override;
  HRESULT Name(BSTR* name) override;
  HRESULT SetName(BSTR name) override;
  HRESULT Owner(BSTR* owner) override;
  HRESULT SetOwner(BSTR owner) override;

  // IDomainInternal, the common part: BindWorkspace keeps the pointer without a reference (S_OK);
  // BoundWorkspace as interfaces/domains.h says.
  HRESULT BindWorkspace(IWorkspace* workspace) override;
  HRESULT BoundWorkspace(IWorkspace** workspace) override;

  // ISchemaLockControl. ChangeSchemaLock: S_OK at once for the lock held. From shared (any other
  // request is exclusive): kClientDomainNotLockable without a workspace; the owner check (below):
  // its failure, or kDomainLockNotOwner; ListClassesUsingDomain's failure; then each class of the
  // set is locked exclusively through its own ISchemaLockControl and kept; a class that refuses (or
  // lacks the interface) has every class locked so far unlocked again and its code answered (or the
  // unlock's failure); a set that cannot be walked answers E_FAIL. From exclusive (any other
  // request is shared): each kept class in order is given its shared lock back and released; the
  // first failure is answered at once, the classes not yet unlocked (the failing one first) staying
  // kept and the domain exclusive. The domain's lock changes only on success, except that a refused
  // exclusive lock whose unlock of the classes locked so far fails leaves the domain exclusive with
  // those classes kept (a shared request then tries the unlock again).
  // The owner check: with the connection's "USER" text, the owner must equal it ignoring case;
  // without a "USER" property (or with an empty or null one) only an empty owner passes; a
  // workspace whose connection properties cannot be had, or a "USER" that is no text, fails the
  // check (kPropertyNotFound or the workspace's failure): the lock is never taken on a failed check.
  // CurrentSchemaLocks: E_NOTIMPL.
  HRESULT ChangeSchemaLock(LONG lockType) override;
  HRESULT CurrentSchemaLocks(IEnumSchemaLockInfo** locks) override;

  // The lock held: 1 shared, 2 exclusive; and the number of classes kept locked.
  LONG SchemaLock() const noexcept { return schemaLock_; }
  int32_t LockedClassCount() const noexcept { return lockedClasses_.count; }

 protected:
  explicit DomainBase(IUnknown* outer) noexcept : ComObjectOn(outer) {}
  // Gives the kept classes their shared lock back (failures passed over) and releases them.
  ~DomainBase() override;

  // The common part copied into `target`: its workspace cleared (IDomainInternal, else
  // E_NOINTERFACE), then merge and split policy, name, description and owner through its setters
  // (not the ID). S_OK or the first failure.
  HRESULT CopyCommonTo(IAttributeDomain* target) const;
  // Whether `other` has the same policies and, ignoring case, the same name and description (owner
  // and ID are not compared): S_OK with *equal; the failure of a getter.
  HRESULT CommonEquals(IAttributeDomain* other, bool* equal) const;
  // The first steps of every kind's ContentsEqual: E_POINTER for a null argument; *equal FALSE;
  // a getter's failure; S_FALSE unless the common parts match (CommonEquals); E_NOINTERFACE when
  // `other` has no interface I of the kind; else S_OK with `kind` holding it.
  template <class I>
  HRESULT BeginContentsEqual(IAttributeDomain* other, VARIANT_BOOL* equal, InterfacePtr<I>& kind) const {
    if (!other || !equal) return E_POINTER;
    *equal = VARIANT_FALSE;
    bool same = false;
    const HRESULT hr = CommonEquals(other, &same);
    if (FAILED(hr) || !same) return FAILED(hr) ? hr : S_FALSE;
    kind = InterfacePtr<I>::ConstructQuery(other);
    return kind ? S_OK : E_NOINTERFACE;
  }
  // The IDuplicable steps of every kind (DuplicableValue's hooks): `source` copies itself into this
  // domain through its IDomainInternal::CopyTo (E_NOINTERFACE without it); this domain compared
  // with `other`'s IAttributeDomain through ContentsEqual (E_NOINTERFACE without it).
  HRESULT TakeDomainFrom(IUnknown* source) noexcept;
  HRESULT CompareDomainWith(IUnknown* other, VARIANT_BOOL* equal) noexcept;

 private:
  HRESULT LockExclusively();
  // `member` locked exclusively and kept: S_OK; its refusal, E_NOINTERFACE without
  // ISchemaLockControl, E_OUTOFMEMORY (not locked then).
  HRESULT LockClass(IUnknown* member) noexcept;
  // The kept classes given their shared lock back in order and released; the domain then shared.
  // S_OK; the first failure, the classes from the failing one on still kept.
  HRESULT UnlockClasses() noexcept;
  HRESULT CheckLockOwner() const;

  LONG domainId_ = -1;
  LONG mergePolicy_ = 3;
  LONG splitPolicy_ = 3;
  String name_;
  String description_;
  String owner_;
  LONG schemaLock_ = 1;
  IWorkspace* workspace_ = nullptr;  // not held: the workspace owns its domains
  BaseArray<ISchemaLockControl*> lockedClasses_;  // each held, in the order locked
};

// IDuplicable and IPersist of the range and string domains: DuplicableValue over DomainBase's
// copying and comparison, with SameInstance comparing the two objects' identities (any interface
// of this domain is the same instance). `Base` is ComObjectOn<DomainBase, ..., IPersist, IDuplicable>.
template <class Base>
class DuplicableDomain : public DuplicableValue<Base> {
 public:
  // S_OK and VARIANT_TRUE when `other` is this object (its IUnknown identity); else S_FALSE and
  // VARIANT_FALSE. E_POINTER.
  HRESULT SameInstance(IUnknown* other, VARIANT_BOOL* same) override {
    return EqualityAnswer(SameObject(static_cast<IDuplicable*>(this), other), same);
  }

 protected:
  using DuplicableValue<Base>::DuplicableValue;

  HRESULT TakeContentFrom(IUnknown* source) noexcept override { return this->TakeDomainFrom(source); }
  HRESULT CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept override {
    return this->CompareDomainWith(other, equal);
  }
};
