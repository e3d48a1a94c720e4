// StoredLogicalNetwork's differences against a base network of the same history: EIDs up to the
// base's counts name the same elements in both, so the two are compared EID by EID. The base is
// read through its interfaces only.
//
// In detail: `ILogicalNetworkDifferences` (`stored_logical_network_differences.cpp`) compares the
// network EID by EID with a base of the same history, read through the base's `ILogicalNetwork` and
// `ILogicalNetworkTopology`: `ElementDifferences` mode 1 lists the base's elements missing here
// (base owner), mode 0 this network's elements the base lacks or whose owner or ends differ, each
// with its reason (`kDifferenceMissing`, `kDifferenceOwner`, `kDifferenceEnds`);
// `EdgeConnectivityDifferences` the edges new here or whose end junctions' owners differ, then the
// base's edges deleted here (flag set, base owners); an edge whose end junction has no owner is
// answered with 0x80040507.
#include <new>

#include "logicalnet/element_difference_list.h"
#include "logicalnet/logical_network_rows.h"
#include "logicalnet/stored_logical_network.h"

namespace {

using logicalnet_rows::Ask;
using logicalnet_rows::IsElementType;
using logicalnet_rows::kEdge;
using logicalnet_rows::kJunction;
using logicalnet_rows::NetworkFailure;

}  // namespace

namespace stored_network_differences {

// An element as one network holds it: whether it exists, its owner and an edge's ends (the
// disabled state is not compared).
using Seen = StoredLogicalNetwork::Element;

// Reads elements of a network through its interfaces.
class Reader {
 public:
  explicit Reader(IUnknown* network)
      : elements_(Ask<ILogicalNetwork>(network)), topology_(Ask<ILogicalNetworkTopology>(network)) {}
  bool Usable() const { return elements_ && topology_; }

  HRESULT Count(LONG type, LONG* count) const {
    return type == kJunction ? elements_->JunctionCount(count) : elements_->EdgeCount(count);
  }
  // Element `eid` of `type` (not existing for an EID beyond the count).
  HRESULT Read(LONG eid, LONG type, Seen* seen) const {
    *seen = Seen{};
    VARIANT_BOOL exists = VARIANT_FALSE;
    HRESULT hr = elements_->ElementExists(eid, type, &exists);
    if (FAILED(hr) || exists != VARIANT_TRUE) return FAILED(hr) ? hr : S_OK;
    seen->exists = true;
    if (FAILED(hr = elements_->ElementOwner(eid, type, &seen->classId, &seen->userId, &seen->subId))) return hr;
    return type == kEdge ? topology_->EdgeEnds(eid, &seen->from, &seen->to) : S_OK;
  }

 private:
  ole::HeldRef<ILogicalNetwork> elements_;
  ole::HeldRef<ILogicalNetworkTopology> topology_;
};

bool SameOwner(const Seen& a, const Seen& b) {
  return a.classId == b.classId && a.userId == b.userId && a.subId == b.subId;
}

// The record of an edge and its end junctions as `network` holds them; kInconsistentElements when
// an end junction has no owner.
HRESULT EdgeEntry(const Reader& network, LONG eid, const Seen& edge, bool baseEdgeDeleted,
                  EdgeDifferenceList::Entry* entry) {
  Seen from, to;
  HRESULT hr;
  if ((edge.from > 0 && FAILED(hr = network.Read(edge.from, kJunction, &from))) ||
      (edge.to > 0 && FAILED(hr = network.Read(edge.to, kJunction, &to))))
    return hr;
  entry->record = {edge.classId, from.classId, to.classId, edge.userId, edge.subId,
                   from.userId,  from.subId,  to.userId,  to.subId,   eid};
  entry->baseEdgeDeleted = baseEdgeDeleted;
  entry->answer = from.classId == 0 || to.classId == 0 ? kInconsistentElements : S_OK;
  return S_OK;
}

// Whether the end junctions of an edge held by both networks have other owners.
HRESULT EndOwnersDiffer(const Reader& here, const Seen& mine, const Reader& base, const Seen& theirs, bool* differ) {
  *differ = false;
  for (const auto& [ours, others] : {std::make_pair(mine.from, theirs.from), std::make_pair(mine.to, theirs.to)}) {
    Seen a, b;
    HRESULT hr;
    if ((ours > 0 && FAILED(hr = here.Read(ours, kJunction, &a))) ||
        (others > 0 && FAILED(hr = base.Read(others, kJunction, &b))))
      return hr;
    if (!SameOwner(a, b)) *differ = true;
  }
  return S_OK;
}

}  // namespace stored_network_differences

// ILogicalNetworkDifferences

HRESULT StoredLogicalNetwork::ElementDifferences(IUnknown* baseNetwork, LONG type, LONG mode,
                                                 IEnumElementDifference** differences) {
  using namespace stored_network_differences;
  if (!differences) return E_POINTER;
  *differences = nullptr;
  if (!baseNetwork) return E_POINTER;
  if (!IsElementType(type) || (mode != 0 && mode != 1))
    return NetworkFailure(E_INVALIDARG, u"Differences are asked by element type 1 or 2 and mode 0 or 1.");
  try {
    const Reader here(static_cast<ILogicalNetwork*>(this)), base(baseNetwork);
    if (!base.Usable()) return E_NOINTERFACE;
    LONG hereCount = 0, baseCount = 0;
    HRESULT hr;
    if (FAILED(hr = here.Count(type, &hereCount)) || FAILED(hr = base.Count(type, &baseCount))) return hr;
    std::vector<ElementDifferenceRecord> records;
    // Mode 1 walks the base's elements, mode 0 this network's.
    const LONG last = mode == 1 ? baseCount : hereCount;
    for (LONG eid = 1; eid <= last; ++eid) {
      Seen mine, theirs;
      if (FAILED(hr = here.Read(eid, type, &mine))) return hr;
      if (eid <= baseCount && FAILED(hr = base.Read(eid, type, &theirs))) return hr;
      const Seen& listed = mode == 1 ? theirs : mine;
      const Seen& other = mode == 1 ? mine : theirs;
      if (!listed.exists) continue;
      LONG reason = 0;
      if (!other.exists)
        reason = kDifferenceMissing;
      else if (mode == 0 && !SameOwner(mine, theirs))
        reason = kDifferenceOwner;
      else if (mode == 0 && (mine.from != theirs.from || mine.to != theirs.to))
        reason = kDifferenceEnds;
      if (reason) records.push_back({eid, listed.classId, listed.userId, listed.subId, reason});
    }
    *differences = ElementDifferenceList::Make(std::move(records));
    return *differences ? S_OK : E_OUTOFMEMORY;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT StoredLogicalNetwork::EdgeConnectivityDifferences(IUnknown* baseNetwork, LONG,
                                                          IEnumEdgeDifference** differences) {
  using namespace stored_network_differences;
  if (!differences) return E_POINTER;
  *differences = nullptr;
  if (!baseNetwork) return E_POINTER;
  try {
    const Reader here(static_cast<ILogicalNetwork*>(this)), base(baseNetwork);
    if (!base.Usable()) return E_NOINTERFACE;
    LONG hereCount = 0, baseCount = 0;
    HRESULT hr;
    if (FAILED(hr = here.Count(kEdge, &hereCount)) || FAILED(hr = base.Count(kEdge, &baseCount))) return hr;
    std::vector<EdgeDifferenceList::Entry> entries;
    // This network's edges that are new or whose ends' owners differ.
    for (LONG eid = 1; eid <= hereCount; ++eid) {
      Seen mine, theirs;
      if (FAILED(hr = here.Read(eid, kEdge, &mine))) return hr;
      if (!mine.exists) continue;
      if (eid <= baseCount && FAILED(hr = base.Read(eid, kEdge, &theirs))) return hr;
      bool differ = !theirs.exists;
      if (!differ && FAILED(hr = EndOwnersDiffer(here, mine, base, theirs, &differ))) return hr;
      if (!differ) continue;
      EdgeDifferenceList::Entry entry{};
      if (FAILED(hr = EdgeEntry(here, eid, mine, false, &entry))) return hr;
      entries.push_back(entry);
    }
    // The base's edges deleted here, as the base holds them.
    for (LONG eid = 1; eid <= baseCount; ++eid) {
      Seen mine, theirs;
      if (FAILED(hr = base.Read(eid, kEdge, &theirs))) return hr;
      if (!theirs.exists) continue;
      if (FAILED(hr = here.Read(eid, kEdge, &mine))) return hr;
      if (mine.exists) continue;
      EdgeDifferenceList::Entry entry{};
      if (FAILED(hr = EdgeEntry(base, eid, theirs, true, &entry))) return hr;
      entries.push_back(entry);
    }
    *differences = EdgeDifferenceList::Make(std::move(entries));
    return *differences ? S_OK : E_OUTOFMEMORY;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
