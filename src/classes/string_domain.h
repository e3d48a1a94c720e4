// StringDomain: the creatable attribute domain of text fields, carrying a format text. It tests no
// values (MemberOf is not implemented) and has no schema lock of its own (it answers no
// ISchemaLockControl) and no stream form (IPersist only). Clients create it by class ID (then it
// belongs to no workspace); the workspace's domain store creates the stored ones and binds them to
// itself. Failures are answered, never reported. Not copyable; the creator's thread.
#pragma once

#include "classes/domain_base.h"
#include "com/class_ids.h"
#include "ole/stream.h"
#include "wendle/duplicable.h"
#include "wendle/string.h"

class StringDomain final : public DuplicableDomain<ComObjectOn<DomainBase, IStringDomain, IPersist, IDuplicable>> {
 public:
  explicit StringDomain(IUnknown* outer) noexcept : DuplicableDomain(outer) {}

  // IAttributeDomain, the kind's part. FieldType: -1 while not set; E_POINTER. SetFieldType: 4
  // (text) only, else E_INVALIDARG (unchanged). DomainType: 3. MemberOf: E_NOTIMPL, *member not
  // written.
  HRESULT FieldType(LONG* type) override;
  HRESULT SetFieldType(LONG type) override;
  HRESULT DomainType(LONG* type) override;
  HRESULT MemberOf(VARIANT value, VARIANT_BOOL* member) override;

  // IDomainInternal, the kind's part. CopyTo: E_POINTER for a null target; the common part
  // (DomainBase::CopyCommonTo: its failure); the field type put (a target refusing it keeps its
  // own); E_NOINTERFACE when the target has no IStringDomain; then the format through its setter
  // (its failure). ContentsEqual: E_POINTER; *equal FALSE first; a getter's failure; S_FALSE unless
  // the common parts match (DomainBase::CommonEquals); E_NOINTERFACE when `other` has no
  // IStringDomain; TRUE and S_OK when the field types are equal and the formats equal ignoring
  // case; else S_FALSE.
  HRESULT CopyTo(IAttributeDomain* target) override;
  HRESULT ContentsEqual(IAttributeDomain* other, VARIANT_BOOL* equal) override;

  // IStringDomain. Format: a new BSTR (empty when never set); E_POINTER. SetFormat: S_OK (a null
  // BSTR reads as empty).
  HRESULT Format(BSTR* format) override;
  HRESULT SetFormat(BSTR format) override;

 protected:
  // The common part's interfaces without ISchemaLockControl.
  void* FindInterface(REFIID iid) noexcept override;
  const CLSID& DuplicableClassId() const noexcept override { return CLSID_StringDomain; }

 private:
  ~StringDomain() override = default;

  LONG fieldType_ = -1;
  String format_;
};

ComObjectBase* CreateStringDomain(IUnknown* outer);
