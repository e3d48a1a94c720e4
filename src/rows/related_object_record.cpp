// RelatedObjectRecord: getters query the held object for the interface they hand out; setters hold.
#include "rows/related_object_record.h"

#include "interfaces/relationships.h"
#include "ole/hand_out.h"

namespace {

// *out = the held object's I (null when nothing is held): E_POINTER without out-pointer; S_OK.
template <class I>
HRESULT HandOutAs(const InterfacePtr<IUnknown>& held, I** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (held) held->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(out));
  return S_OK;
}

}  // namespace

HRESULT RelatedObjectRecord::GetRelationshipClass(IRelationshipClassAccess** relationshipClass) {
  return HandOutAs(relationshipClass_, relationshipClass);
}

HRESULT RelatedObjectRecord::SetRelationshipClass(IUnknown* relationshipClass) {
  relationshipClass_.Assign(relationshipClass);
  return S_OK;
}

HRESULT RelatedObjectRecord::GetRelatedObject(IObjectRow** related) { return HandOutAs(related_, related); }

HRESULT RelatedObjectRecord::SetRelatedObject(IUnknown* related) {
  related_.Assign(related);
  return S_OK;
}

HRESULT RelatedObjectRecord::GetIsOrigin(VARIANT_BOOL* isOrigin) { return HandOutValue(isOrigin_, isOrigin); }

HRESULT RelatedObjectRecord::SetIsOrigin(LONG isOrigin) {
  // Any nonzero number is stored as VARIANT_TRUE, which is -1, so an input of 1 is read back as
  // -1. Compare the result with VARIANT_FALSE rather than with the number passed in.
  isOrigin_ = isOrigin ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT RelatedObjectRecord::GetCarryOverKind(LONG* kind) { return HandOutValue(carryOverKind_, kind); }

HRESULT RelatedObjectRecord::SetCarryOverKind(LONG kind) {
  // The number is stored as given, without a range check; a record on which this was not called
  // answers 1.
  carryOverKind_ = kind;
  return S_OK;
}

HRESULT RelatedObjectRecord::GetAttributeRow(IRowValues** row) { return HandOutAs(attributeRow_, row); }

HRESULT RelatedObjectRecord::SetAttributeRow(IUnknown* row) {
  attributeRow_.Assign(row);
  return S_OK;
}
