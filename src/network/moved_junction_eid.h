// MovedJunctionEid: the junction element an edge follows when a junction feature moves. Used by the
// edge features' FollowJunctionMove. Header-only; no state.
#pragma once

#include "com/interface_ptr.h"
#include "interfaces/network_features.h"

// A simple junction's own element, or (while it has none) the one handed to it before its element
// can be found; a complex junction's element at `newPoint`; 0 for any other junction. The junction's
// failure.
inline HRESULT MovedJunctionEid(IJunctionFeatureAccess* junction, IImportedGeometry* newPoint, LONG* eid) {
  *eid = 0;
  if (auto simple = InterfacePtr<ISimpleJunctionAccess>::ConstructQuery(junction)) {
    const HRESULT hr = simple->JunctionEID(eid);
    if (FAILED(hr)) return hr;
    if (*eid != 0) return S_OK;
    auto pending = InterfacePtr<IPendingJunctionEID>::ConstructQuery(junction);
    return pending ? pending->PendingJunctionEID(eid) : S_OK;
  }
  if (auto complex = InterfacePtr<IComplexJunctionAccess>::ConstructQuery(junction))
    return complex->JunctionAtPoint(newPoint, eid);
  return S_OK;
}
