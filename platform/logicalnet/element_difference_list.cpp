/*
 * Walks two lists of ready-made records, each with its own cursor: Next copies the record at the
 * cursor and steps on, and Reset returns to the start without touching the records.
 */
#include "logicalnet/element_difference_list.h"

ElementDifferenceList* ElementDifferenceList::Make(std::vector<ElementDifferenceRecord> records) noexcept {
  return Create(std::move(records));
}

HRESULT ElementDifferenceList::Next(ElementDifferenceRecord* record) {
  if (!record) return E_POINTER;
  *record = {};
  // The cursor stays put at the end, so further calls keep answering S_FALSE with a cleared record
  // until Reset.
  if (position_ >= records_.size()) return S_FALSE;
  *record = records_[position_++];
  return S_OK;
}

HRESULT ElementDifferenceList::Reset() {
  position_ = 0;
  return S_OK;
}

EdgeDifferenceList* EdgeDifferenceList::Make(std::vector<Entry> entries) noexcept { return Create(std::move(entries)); }

HRESULT EdgeDifferenceList::Next(EdgeDifferenceRecord* record, VARIANT_BOOL* baseEdgeDeleted) {
  if (!record || !baseEdgeDeleted) return E_POINTER;
  *record = {};
  *baseEdgeDeleted = VARIANT_FALSE;
  if (position_ >= entries_.size()) return S_FALSE;
  const Entry& entry = entries_[position_++];
  *record = entry.record;
  *baseEdgeDeleted = entry.baseEdgeDeleted ? VARIANT_TRUE : VARIANT_FALSE;
  // The outs are filled and the cursor has moved before the stored answer goes back, so an entry
  // that answers kInconsistentElements still delivers its record and the next call continues with
  // the following edge.
  return entry.answer;
}

HRESULT EdgeDifferenceList::Reset() {
  position_ = 0;
  return S_OK;
}
