/*
 * Keeps a growing vector of element IDs and one cursor: Next moves it forwards, Previous back, and
 * Last reads the end without touching it. Where there is no EID to answer, the three store 0 and
 * give S_FALSE. Adding appends, so a cursor that had run out finds the new EIDs at the following
 * Next.
 */
#include "logicalnet/network_eid_list.h"

#include <new>

#include "ole/hand_out.h"

NetworkEIDList* NetworkEIDList::Make(std::vector<LONG> eids, LONG type) noexcept {
  return Create(std::move(eids), type);
}

HRESULT NetworkEIDList::Count(LONG* count) { return HandOutValue(LONG(eids_.size()), count); }

HRESULT NetworkEIDList::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT NetworkEIDList::Next(LONG* eid) {
  if (!eid) return E_POINTER;
  if (position_ >= eids_.size()) return *eid = 0, S_FALSE;
  *eid = eids_[position_++];
  return S_OK;
}

HRESULT NetworkEIDList::Last(LONG* eid) {
  if (!eid) return E_POINTER;
  if (eids_.empty()) return *eid = 0, S_FALSE;
  *eid = eids_.back();
  return S_OK;
}

// With 5, 6, 7 and three Next calls behind it, position_ is 3; Previous makes it 2 and answers
// eids_[1], which is 6.
HRESULT NetworkEIDList::Previous(LONG* eid) {
  if (!eid) return E_POINTER;
  // Previous answers the EID before the one Next answered last, and steps back over it.
  if (position_ < 2) return *eid = 0, S_FALSE;
  --position_;
  *eid = eids_[position_ - 1];
  return S_OK;
}

HRESULT NetworkEIDList::Add(LONG eid) { return AddMany(1, &eid); }

HRESULT NetworkEIDList::SetElementType(LONG type) {
  if (type != 1 && type != 2) return E_INVALIDARG;
  type_ = type;
  return S_OK;
}

HRESULT NetworkEIDList::AddMany(LONG count, const LONG* eids) {
  if (count < 0) return E_INVALIDARG;
  if (count > 0 && !eids) return E_POINTER;
  try {
    eids_.insert(eids_.end(), eids, eids + count);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}
