// DirtyAreaChange: the record of a dirty-area change and the freeing of a chain of them.
#include "topology/dirty_area_change.h"

#include "com/class_ids.h"
#include "geometry/overlay.h"

// Hands the tail to the loop in DiscardChain; left to the member's own destruction, a long chain
// would nest one destructor call per record.
DirtyAreaChange::~DirtyAreaChange() { DiscardChain(std::move(next)); }

HRESULT DirtyAreaChange::Init() {
  return polygon.CreateInstance(CLSID_PolygonGeometry, nullptr, CLSCTX_INPROC_SERVER);
}

HRESULT DirtyAreaChange::PutGeometry(IImportedGeometry* geometry, uint8_t changeKind) {
  // The kind is compared only once a geometry is in: a fresh record starts as kAddition yet takes
  // a removal first.
  if (!open || (hasGeometry && kind != changeKind)) return E_FAIL;
  VARIANT_BOOL empty = VARIANT_TRUE;
  if (!geometry || FAILED(geometry->IsEmpty(&empty)) || empty) return S_OK;
  // The union goes into a separate pointer, so a failure leaves the old polygon in place.
  InterfacePtr<IImportedGeometry> joined;
  if (!polygon) {
    joined.Assign(geometry);
  } else {
    auto overlay = InterfacePtr<IGeometryOverlay>::ConstructQuery(polygon);
    if (!overlay) return E_NOINTERFACE;
    if (const HRESULT hr = overlay->Union(geometry, joined.Reset()); FAILED(hr)) return hr;
  }
  hasGeometry = true;
  kind = changeKind;
  polygon = joined;
  return S_OK;
}

// Each step detaches the tail before the old head is deleted, so that record's destructor finds an
// empty chain.
void DiscardChain(std::unique_ptr<DirtyAreaChange> first) {
  while (first) first = std::move(first->next);
}
