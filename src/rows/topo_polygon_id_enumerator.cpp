/*
 * Walks over its own copy of an ID list, so changes to the source list do not disturb a walk under
 * way.
 */
#include "rows/topo_polygon_id_enumerator.h"

#include <new>

HRESULT TopoPolygonIdEnumerator::Create(const std::vector<LONG>& ids, IObjectIdEnumerator** enumerator) noexcept {
  if (!enumerator) return E_POINTER;
  *enumerator = nullptr;
  TopoPolygonIdEnumerator* made = NewComObject<TopoPolygonIdEnumerator>();
  if (!made) return E_OUTOFMEMORY;
  try {
    made->ids_ = ids;
  } catch (const std::bad_alloc&) {
    // The object was not handed out yet, so its one reference is given back here.
    made->InnerUnknown()->Release();
    return E_OUTOFMEMORY;
  }
  *enumerator = made;
  return S_OK;
}

HRESULT TopoPolygonIdEnumerator::Next(LONG* id) {
  if (!id) return E_POINTER;
  *id = -1;
  if (position_ >= ids_.size()) return S_FALSE;
  *id = ids_[position_++];
  return S_OK;
}

HRESULT TopoPolygonIdEnumerator::Reset() {
  position_ = 0;
  return S_OK;
}
