/*
 * Serves the three per-entry reads through one helper, Field, which takes the wanted column as a
 * pointer to member, so the null and range checks stand in one place.
 */
#include "logicalnet/element_description_list.h"

#include "ole/hand_out.h"

ElementDescriptionList* ElementDescriptionList::Make(std::vector<Entry> entries) noexcept {
  return Create(std::move(entries));
}

HRESULT ElementDescriptionList::Count(LONG* count) { return HandOutValue(LONG(entries_.size()), count); }

HRESULT ElementDescriptionList::Field(LONG index, LONG Entry::*member, LONG* out) const {
  if (!out) return E_POINTER;
  *out = 0;
  // With three entries, indexes 0 to 2 pass, while -1 and 3 are refused after *out was already set
  // to 0.
  if (index < 0 || size_t(index) >= entries_.size()) return E_INVALIDARG;
  *out = entries_[size_t(index)].*member;
  return S_OK;
}

HRESULT ElementDescriptionList::Eid(LONG index, LONG* eid) { return Field(index, &Entry::eid, eid); }
HRESULT ElementDescriptionList::UserId(LONG index, LONG* userId) { return Field(index, &Entry::userId, userId); }
HRESULT ElementDescriptionList::SubId(LONG index, LONG* subId) { return Field(index, &Entry::subId, subId); }
