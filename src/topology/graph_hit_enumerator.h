// EnumTGHitInfo: the answer of a topology graph's HitTestAll (topology_graph.h), the nodes and edges
// found within a search radius, each with the point where it was hit and its distance from the
// query point (nodes first, then edges, each group in the graph's list order). Only the graph makes
// one, through Create. It holds its own references to the elements and hit points, so later purges
// or builds of the graph do not change what it hands out. One apartment, no locks; not copyable.
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "geometry/points.h"
#include "interfaces/topology.h"

// One element found by a hit test.
struct GraphHitRecord {
  InterfacePtr<IGraphElement> element;  // the node's IGraphNode or the edge's IGraphEdge
  InterfacePtr<IPointCoords> hitPoint;  // where the element was hit
  double distance = 0.0;                // from the query point, in the graph's units
};

class EnumTGHitInfo final : public ComObject<IGraphHitEnumerator> {
 public:
  explicit EnumTGHitInfo(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // A new enumerator over `records`, at the first, in *hits. S_OK; E_POINTER; E_OUTOFMEMORY (*hits
  // null, the records released).
  static HRESULT Create(std::vector<GraphHitRecord> records, IGraphHitEnumerator** hits) noexcept;

  const OLECHAR* ErrorSource() const noexcept override { return u"\"vorn.EnumTGHitInfo\""; }

  // Back to the first record. S_OK.
  HRESULT Reset() override;
  // The number of records. S_OK; E_POINTER.
  HRESULT GetCount(LONG* count) override;
  // The next record: S_OK with the element and the hit point (a reference each; hitPoint and
  // distance may be null and are then not written), advancing; S_FALSE with nulls after the last.
  // E_POINTER for a null element pointer.
  HRESULT Next(IGraphElement** element, IPointCoords** hitPoint, double* distance) override;

 protected:
  // Releases the records from the last to the first, each element before its hit point.
  ~EnumTGHitInfo() override;

 private:
  std::vector<GraphHitRecord> records_;
  size_t next_ = 0;
};
