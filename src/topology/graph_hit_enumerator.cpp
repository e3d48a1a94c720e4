/*
 * Hands out a fixed list of hit records one by one. Create moves the whole list in before the
 * caller sees the object, and the methods then share it with a single index that Next advances and
 * Reset rewinds. Handing out a record leaves it in the list, so a second pass after Reset gives
 * the same hits.
 */
#include "topology/graph_hit_enumerator.h"

#include <utility>

HRESULT EnumTGHitInfo::Create(std::vector<GraphHitRecord> records, IGraphHitEnumerator** hits) noexcept {
  if (!hits) return E_POINTER;
  EnumTGHitInfo* made = NewComObject<EnumTGHitInfo>(nullptr);
  *hits = made;
  if (!made) return E_OUTOFMEMORY;
  made->records_ = std::move(records);
  return S_OK;
}

EnumTGHitInfo::~EnumTGHitInfo() {
  for (auto record = records_.rbegin(); record != records_.rend(); ++record) {
    record->element.Release();
    record->hitPoint.Release();
  }
}

HRESULT EnumTGHitInfo::Reset() {
  next_ = 0;
  return S_OK;
}

HRESULT EnumTGHitInfo::GetCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = LONG(records_.size());
  return S_OK;
}

HRESULT EnumTGHitInfo::Next(IGraphElement** element, IPointCoords** hitPoint, double* distance) {
  if (!element) return E_POINTER;
  *element = nullptr;
  if (hitPoint) *hitPoint = nullptr;
  if (next_ >= records_.size()) return S_FALSE;
  const GraphHitRecord& record = records_[next_++];
  *element = InterfacePtr<IGraphElement>(record.element).Detach();
  if (hitPoint) *hitPoint = InterfacePtr<IPointCoords>(record.hitPoint).Detach();
  if (distance) *distance = record.distance;
  return S_OK;
}
