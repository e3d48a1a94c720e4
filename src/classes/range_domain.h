// RangeDomain: the creatable attribute domain of numeric and date fields, whose members lie between
// a minimum and a maximum, both ends included. Clients create it by class ID (then it belongs to no
// workspace); the workspace's domain store creates the stored ones and binds them to itself.
// Attribute rules and default values ask it whether a value is a member. The limits are kept as
// doubles (a new domain holds the 16-bit integer 0 for each) and handed out as dates for a date
// domain. It has no stream form (IPersist only). Failures are answered, never reported. Not
// copyable; the creator's thread.
#pragma once

#include "classes/domain_base.h"
#include "com/class_ids.h"
#include "ole/stream.h"
#include "wendle/duplicable.h"
#include "wendle/variant.h"

class RangeDomain final : public DuplicableDomain<ComObjectOn<DomainBase, IRangeDomain, IPersist, IDuplicable>> {
 public:
  explicit RangeDomain(IUnknown* outer) noexcept;

  // IAttributeDomain, the kind's part. FieldType: -1 while not set; E_POINTER. SetFieldType: 0 to
  // 3 (small integer, integer, single, double) and 5 (date), else E_INVALIDARG (unchanged).
  // DomainType: 1.
  HRESULT FieldType(LONG* type) override;
  HRESULT SetFieldType(LONG type) override;
  HRESULT DomainType(LONG* type) override;
  // *member TRUE first. VT_NULL: a member, S_OK. VT_I2, VT_I4, VT_R4, VT_R8 and VT_DATE: taken as a
  // double (each converts exactly), a member when minimum <= value <= maximum, S_OK. Any other type: *member FALSE and E_FAIL. E_POINTER for a null out-pointer.
  HRESULT MemberOf(VARIANT value, VARIANT_BOOL* member) override;

  // IDomainInternal, the kind's part. CopyTo: E_POINTER for a null target; the common part
  // (DomainBase::CopyCommonTo: its failure); the field type put (a target refusing it keeps its
  // own); E_NOINTERFACE when the target has no IRangeDomain; then the limits through its setters
  // (a failing setter's code). ContentsEqual: E_POINTER; *equal FALSE first; a getter's failure;
  // S_FALSE unless the common parts match (DomainBase::CommonEquals); E_NOINTERFACE when `other`
  // has no IRangeDomain; TRUE and S_OK when the field types are equal and each limit, as the two
  // getters hand it out, is the same number (or nothing on both sides); else S_FALSE.
  HRESULT CopyTo(IAttributeDomain* target) override;
  HRESULT ContentsEqual(IAttributeDomain* other, VARIANT_BOOL* equal) override;

  // IRangeDomain. Getters: E_POINTER; by the field type: unset (or any code the setter refuses) S_OK
  // with *value untouched; 0 to 3 a copy of the limit; 5 the limit as a VT_DATE (S_FALSE when it
  // cannot be one). Setters: the value converted to a double (VariantChangeType, no flags); S_FALSE
  // when it cannot be, the old limit kept. Neither the field type nor the order of the limits is
  // checked: with the minimum above the maximum no value is a member.
  HRESULT MinValue(VARIANT* value) override;
  HRESULT SetMinValue(VARIANT value) override;
  HRESULT MaxValue(VARIANT* value) override;
  HRESULT SetMaxValue(VARIANT value) override;

 protected:
  const CLSID& DuplicableClassId() const noexcept override { return CLSID_RangeDomain; }

 private:
  ~RangeDomain() override = default;
  HRESULT HandOutLimit(const Variant& limit, VARIANT* value) const noexcept;
  static HRESULT TakeLimit(Variant& limit, const VARIANT& value) noexcept;

  LONG fieldType_ = -1;
  Variant minimum_;  // VT_I2 0 when new, else VT_R8
  Variant maximum_;  // as minimum_
};

ComObjectBase* CreateRangeDomain(IUnknown* outer);
