// CodedValueDomain: the creatable attribute domain whose members are an ordered list of codes,
// (value, name) pairs in insertion order; values are unique by DomainValuesEqual (same VARIANT type
// and value), names need not be. Clients create it by class ID (then it belongs to no workspace);
// the workspace's domain store creates the stored ones and binds them to itself. Attribute rules
// and default values ask it whether a value is a member. It owns its codes. Not copyable; the
// creator's thread.
#pragma once

#include "classes/domain_base.h"
#include "com/class_ids.h"
#include "ole/stream.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/duplicable_value.h"
#include "wendle/variant.h"

class CodedValueDomain final
    : public DuplicableValue<ComObjectOn<DomainBase, ICodedValueSet, IPersist, IDuplicable>> {
 public:
  explicit CodedValueDomain(IUnknown* outer) noexcept : DuplicableValue(outer) {}

  // IAttributeDomain, the kind's part. FieldType: E_POINTER; E_UNEXPECTED while not set.
  // SetFieldType: 0 to 5 (small integer, integer, single, double, text, date), else E_INVALIDARG
  // (unchanged). DomainType: 2.
  HRESULT FieldType(LONG* type) override;
  HRESULT SetFieldType(LONG type) override;
  HRESULT DomainType(LONG* type) override;
  // A null value or an empty text is a member (TRUE, S_OK). Otherwise the value is converted to the
  // type of each code's value in order (VariantChangeType, no flags): a failed conversion ends the
  // check with FALSE and S_FALSE; an equal converted value answers TRUE and S_OK; no match FALSE and
  // S_OK. E_POINTER for a null out-pointer.
  HRESULT MemberOf(VARIANT value, VARIANT_BOOL* member) override;

  // IDomainInternal, the kind's part. CopyTo: the common part (DomainBase::CopyCommonTo), the
  // field type (the target's setter answers an unset one), then each code appended through the
  // target's ICodedValueSet (E_NOINTERFACE without it): the first failure, the target keeping what
  // it took so far (its own codes are kept, so an equal value fails with kCodedValueExists).
  // E_POINTER for a null target. ContentsEqual: *equal FALSE first; E_POINTER; S_FALSE unless the
  // common parts match (DomainBase::CommonEquals); E_NOINTERFACE when `other` has no
  // ICodedValueSet; S_FALSE unless field type and code count match (a field type `other` cannot
  // answer counts as unset) and every code of `other` is found here by name (ignoring case) and
  // value (DomainValuesEqual); then TRUE and S_OK. The order of the codes does not matter.
  HRESULT CopyTo(IAttributeDomain* target) override;
  HRESULT ContentsEqual(IAttributeDomain* other, VARIANT_BOOL* equal) override;

  // ICodedValueSet. CodeName and CodeValue: E_POINTER for a null out-pointer, E_INVALIDARG for an
  // index outside 0 .. count - 1; E_FAIL when the value cannot be copied. AddCode: E_INVALIDARG for
  // a value type DomainValuesEqual does not compare; kCodedValueExists (reported with
  // ICodedValueSet's ID) for a value already present; else the code appended (copies of both) and
  // S_OK. DeleteCode: E_INVALIDARG as AddCode; the first code of an equal value removed, S_OK;
  // S_FALSE when none.
  HRESULT CodeCount(LONG* count) override;
  HRESULT CodeName(LONG index, BSTR* name) override;
  HRESULT CodeValue(LONG index, VARIANT* value) override;
  HRESULT AddCode(VARIANT value, BSTR name) override;
  HRESULT DeleteCode(VARIANT value) override;

 protected:
  const CLSID& DuplicableClassId() const noexcept override { return CLSID_CodedValueDomain; }
  // The source copies itself into this domain (IDomainInternal::CopyTo): codes are appended.
  HRESULT TakeContentFrom(IUnknown* source) noexcept override { return TakeDomainFrom(source); }
  HRESULT CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept override {
    return CompareDomainWith(other, equal);
  }

 private:
  struct Code {
    BString name;
    Variant value;
  };

  ~CodedValueDomain() override;
  // The index of the first code whose value equals `value`, or -1: S_OK; E_INVALIDARG.
  HRESULT FindValue(const VARIANT& value, int32_t* index) const noexcept;
  // The index of the first code of `name` (ignoring case) and `value`, or -1: S_OK; E_INVALIDARG.
  HRESULT FindCode(BSTR name, const VARIANT& value, int32_t* index) const noexcept;
  bool InRange(LONG index) const noexcept { return index >= 0 && index < codes_.count; }

  LONG fieldType_ = -1;
  BaseArray<Code*> codes_;  // owned, in insertion order
};

ComObjectBase* CreateCodedValueDomain(IUnknown* outer);
