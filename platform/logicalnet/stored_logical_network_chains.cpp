// StoredLogicalNetwork's chains of complex features (N_<n>_JTopo2) and the sub-element look-ups:
// the chain of a feature is worked out from its edges whenever they change, written with the change,
// and cached; the cache operations re-read or forget cached entries, never rows.
#include <algorithm>
#include <climits>
#include <map>
#include <new>

#include "logicalnet/logical_network_rows.h"
#include "logicalnet/network_eid_list.h"
#include "logicalnet/network_sql_text.h"
#include "logicalnet/stored_logical_network.h"
#include "ole/hand_out.h"

namespace {

using logicalnet_rows::ForEachIntegerRow;
using logicalnet_rows::IsElementType;
using logicalnet_rows::kEdge;
using logicalnet_rows::kJunction;
using logicalnet_rows::NetworkFailure;

}  // namespace

namespace stored_network_chains {

// "EID IN (a, b, ...)" for `eids`.
std::u16string EidsIn(const std::vector<LONG>& eids) {
  // The callers here pass at least one EID, since an empty list would give "EID IN ()". For {4, 7}
  // the result is "EID IN (4, 7)".
  std::u16string list;
  for (LONG eid : eids) list += (list.empty() ? u"" : u", ") + NetworkDecimal(eid);
  return u"EID IN (" + list + u")";
}

// Lengths are compared as well, and order counts: the same edges walked from the other end make a
// different chain.
bool SameChain(const std::vector<StoredLogicalNetwork::ChainLink>& a,
               const std::vector<StoredLogicalNetwork::ChainLink>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const auto& x, const auto& y) { return x.edge == y.edge && x.junction == y.junction; });
}

}  // namespace stored_network_chains

// The owner map is keyed by class ID and user ID first, so a feature's edges lie side by side. The
// scan starts at the smallest possible third key and stops at the first entry of another feature.
std::vector<StoredLogicalNetwork::ChainEdge> StoredLogicalNetwork::FeatureEdges(const Feature& feature) const {
  std::vector<ChainEdge> edges;
  const auto& owners = state_.owners[kEdge - 1];
  for (auto it = owners.lower_bound({feature.first, feature.second, LONG_MIN});
       it != owners.end() && std::get<0>(it->first) == feature.first && std::get<1>(it->first) == feature.second; ++it) {
    const Element& edge = state_.elements[kEdge - 1][size_t(it->second)];
    edges.push_back({it->second, edge.subId, edge.from, edge.to});
  }
  return edges;
}

// Gives a chain only when the edges form one unbranched path or one ring that takes in all of
// them; any other shape gives an empty chain. Each link holds an edge and the junction where the
// walk enters it: edges 7 (3 to 4) and 9 (4 to 5) give (7, 3), (9, 4).
std::vector<StoredLogicalNetwork::ChainLink> StoredLogicalNetwork::WorkOutChain(std::vector<ChainEdge> edges) {
  // A lone edge gets no chain and so no rows; Ordered answers for it from the edge itself.
  if (edges.size() < 2) return {};
  // The edges at each junction: two at an inner junction, one at each end of a path.
  std::map<LONG, std::vector<size_t>> at;
  for (size_t i = 0; i < edges.size(); ++i) {
    // An edge from a junction to itself would be entered twice at that junction and pass for the
    // two edges of an inner one.
    if (edges[i].from == 0 || edges[i].to == 0 || edges[i].from == edges[i].to) return {};
    at[edges[i].from].push_back(i);
    at[edges[i].to].push_back(i);
  }
  std::vector<LONG> ends;
  for (const auto& [junction, incident] : at) {
    // Three or more edges at a junction are a branch, where no single order exists.
    if (incident.size() == 1) ends.push_back(junction);
    else if (incident.size() != 2) return {};
  }
  // With one or two edges at each junction, the ends come in pairs: two mean one path, none means
  // rings only, four or more mean separate paths. Extra rings beside these are not noticed until
  // the count after the walk.
  size_t first = 0;
  LONG start = 0;
  if (ends.size() == 2) {
    // From the end where its edge starts; the edge of the lower sub ID breaks a tie.
    const auto rank = [&](LONG end) {
      // If the end edges are 10 to 11 with sub ID 5 and 12 to 11 with sub ID 3, both ends are
      // starts, so the ranks are (0, 5) and (0, 3) and the walk begins at 12.
      const ChainEdge& edge = edges[at[end][0]];
      return std::make_pair(edge.from == end ? 0 : 1, edge.subId);
    };
    start = rank(ends[0]) <= rank(ends[1]) ? ends[0] : ends[1];
    first = at[start][0];
  } else if (ends.empty()) {
    // A ring: from the edge of the lowest sub ID, along its own direction.
    for (size_t i = 1; i < edges.size(); ++i)
      if (edges[i].subId < edges[first].subId) first = i;
    start = edges[first].from;
  } else {
    return {};
  }
  std::vector<ChainLink> chain;
  std::vector<bool> used(edges.size(), false);
  // Edges are marked by index, not by junction, so two edges joining the same pair of junctions
  // are still walked as a ring of two.
  for (size_t i = first; chain.size() < edges.size();) {
    chain.push_back({edges[i].edge, start});
    used[i] = true;
    // Steps to the edge's other end, against its own direction if need be.
    start = edges[i].from == start ? edges[i].to : edges[i].from;
    const std::vector<size_t>& next = at[start];
    const auto unused = std::find_if(next.begin(), next.end(), [&](size_t j) { return !used[j]; });
    if (unused == next.end()) break;
    i = *unused;
  }
  // A path of two edges beside a separate ring of three has two ends, but the walk stops after two
  // of the five edges.
  if (chain.size() != edges.size()) return {};  // the edges fall apart
  return chain;
}

// A row names only its edge, so the feature it belongs to is taken from the edge's owner in
// `state`. Links are appended to whatever `into` holds for a feature, so callers pass an empty
// map.
HRESULT StoredLogicalNetwork::ReadChains(const State& state, const std::u16string& where, Chains* into) const {
  const auto outOfRange = [] {
    return NetworkFailure(E_UNEXPECTED, u"A chain row names no edge, a junction out of range or a gap in its order.");
  };
  std::map<Feature, std::vector<std::tuple<LONG, LONG, LONG>>> rows;  // (position, edge, junction)
  HRESULT hr = ForEachIntegerRow(
      workspace_, Table(u"JTopo2"), u"EID, POSITION, JUNCTIONEID", 3,
      [&](const std::vector<LONG>& v) -> HRESULT {
        const auto& edges = state.elements[kEdge - 1];
        // The range tests come before the element is indexed. The junction is checked for range
        // only, not for existence.
        if (v[0] < 1 || size_t(v[0]) >= edges.size() || !edges[size_t(v[0])].exists || v[2] < 1 ||
            size_t(v[2]) >= state.elements[kJunction - 1].size())
          return outOfRange();
        const Element& edge = edges[size_t(v[0])];
        rows[{edge.classId, edge.userId}].emplace_back(v[1], v[0], v[2]);
        return S_OK;
      },
      where);
  if (FAILED(hr)) return hr;
  for (auto& [feature, links] : rows) {
    // Position is first in the tuple, so this puts the links in chain order.
    std::sort(links.begin(), links.end());
    std::vector<ChainLink>& chain = (*into)[feature];
    for (size_t i = 0; i < links.size(); ++i) {
      // Positions must run 0, 1, 2 and so on. Both 0, 2 and 0, 0 fail at the second link.
      if (std::get<0>(links[i]) != LONG(i)) return outOfRange();
      chain.push_back({std::get<1>(links[i]), std::get<2>(links[i])});
    }
  }
  return S_OK;
}

// Sets `chain` to null when the feature has no chain. Otherwise it points into the cache, so it
// holds only until that entry is replaced or erased. Forgotten entries are read again here, on
// first use; if the read fails, the marks stay and the next call tries again.
HRESULT StoredLogicalNetwork::KeptChain(const Feature& feature, const std::vector<ChainLink>** chain) {
  *chain = nullptr;
  if (chainsForgotten_) {
    Chains fresh;
    const HRESULT hr = ReadThroughSession([&] { return ReadChains(state_, u"", &fresh); });
    if (FAILED(hr)) return hr;
    // Swapped in only after a full read has succeeded. It covers the features marked one by one
    // too, so their marks go as well.
    state_.chains.swap(fresh);
    chainsForgotten_ = false;
    forgottenChains_.clear();
  } else if (forgottenChains_.count(feature)) {
    std::vector<LONG> edges;
    for (const ChainEdge& edge : FeatureEdges(feature)) edges.push_back(edge.edge);
    Chains fresh;
    // Without edges there is nothing to ask for; `fresh` stays empty and the cached entry is
    // erased below.
    if (!edges.empty()) {
      const HRESULT hr =
          ReadThroughSession([&] { return ReadChains(state_, stored_network_chains::EidsIn(edges), &fresh); });
      if (FAILED(hr)) return hr;
    }
    auto read = fresh.find(feature);
    if (read == fresh.end())
      state_.chains.erase(feature);
    else
      state_.chains[feature].swap(read->second);
    forgottenChains_.erase(feature);
  }
  const auto kept = state_.chains.find(feature);
  if (kept != state_.chains.end() && !kept->second.empty()) *chain = &kept->second;
  return S_OK;
}

// Only plans: it adds statements to `steps`, each paired with the one that reverses it, and hands
// the new chain back in `next`. The cached chain is left as it is, and an unchanged chain adds no
// step.
HRESULT StoredLogicalNetwork::PlanChain(const Feature& feature, const std::vector<ChainEdge>& edges, Steps* steps,
                                        std::vector<ChainLink>* next) {
  const std::vector<ChainLink>* kept = nullptr;
  const HRESULT hr = KeptChain(feature, &kept);
  if (FAILED(hr)) return hr;
  *next = WorkOutChain(edges);
  const std::vector<ChainLink> none;
  const std::vector<ChainLink>& old = kept ? *kept : none;
  if (stored_network_chains::SameChain(old, *next)) return S_OK;
  const auto rows = [&](const std::vector<ChainLink>& chain, std::u16string* values, std::vector<LONG>* eids) {
    // The index becomes the position: links (7, 3), (9, 4) give "(7, 0, 3), (9, 1, 4)". The INSERT
    // names no columns, so this order has to match the table's.
    for (size_t i = 0; i < chain.size(); ++i) {
      *values += (i ? u", (" : u"(") + NetworkDecimal(chain[i].edge) + u", " + NetworkDecimal(LONG(i)) + u", " +
                 NetworkDecimal(chain[i].junction) + u")";
      eids->push_back(chain[i].edge);
    }
  };
  const std::u16string table = Table(u"JTopo2");
  if (!old.empty()) {
    std::u16string values;
    std::vector<LONG> eids;
    rows(old, &values, &eids);
    // Must come before the insert: an edge is often in both chains, and deleting by EID afterwards
    // would take the new rows too.
    steps->emplace_back(u"DELETE FROM " + table + u" WHERE " + stored_network_chains::EidsIn(eids),
                        u"INSERT INTO " + table + u" VALUES " + values);
  }
  if (!next->empty()) {
    std::u16string values;
    std::vector<LONG> eids;
    rows(*next, &values, &eids);
    steps->emplace_back(u"INSERT INTO " + table + u" VALUES " + values,
                        u"DELETE FROM " + table + u" WHERE " + stored_network_chains::EidsIn(eids));
  }
  return S_OK;
}

// ILogicalNetworkSubElements

HRESULT StoredLogicalNetwork::Ordered(LONG classId, LONG userId, bool junctions, IEnumNetworkEID** eids, LONG* unused) {
  // A chain of n edges yields n edge EIDs or n + 1 junction EIDs. A feature without edges gets an
  // empty enumerator and S_FALSE; several edges without a chain give kNoChainOrder.
  if (!eids) return E_POINTER;
  *eids = nullptr;
  if (unused) *unused = 0;
  if (!keepsChainOrder_) return kNoChainOrder;
  try {
    const std::vector<ChainEdge> edges = FeatureEdges({classId, userId});
    std::vector<ChainLink> chain;
    if (edges.size() == 1) {
      chain.push_back({edges[0].edge, edges[0].from});
    } else if (edges.size() > 1) {
      const std::vector<ChainLink>* kept = nullptr;
      const HRESULT hr = KeptChain({classId, userId}, &kept);
      if (FAILED(hr)) return hr;
      if (!kept) return kNoChainOrder;
      chain = *kept;
    }
    std::vector<LONG> list;
    for (const ChainLink& link : chain) list.push_back(junctions ? link.junction : link.edge);
    if (junctions && !chain.empty()) {
      // The far end of the last edge closes the chain.
      const Element& last = state_.elements[kEdge - 1][size_t(chain.back().edge)];
      // For links (7, 3), (9, 4) with edge 9 from 4 to 5, this adds 5 to give 3, 4, 5. A ring ends
      // on the junction it started from.
      list.push_back(last.from == chain.back().junction ? last.to : last.from);
    }
    // Noted before the list is moved away.
    const bool none = list.empty();
    *eids = NetworkEIDList::Make(std::move(list), junctions ? kJunction : kEdge);
    if (!*eids) return E_OUTOFMEMORY;
    return none ? S_FALSE : S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT StoredLogicalNetwork::OrderedEdges(LONG classId, LONG userId, IEnumNetworkEID** eids, LONG* unused) {
  return Ordered(classId, userId, false, eids, unused);
}

HRESULT StoredLogicalNetwork::OrderedJunctions(LONG classId, LONG userId, IEnumNetworkEID** eids, LONG* unused) {
  return Ordered(classId, userId, true, eids, unused);
}

// Gives the highest sub ID in use by the feature's edges or their descriptions, or 0 when there is
// none. With 3 on the elements and 5 in a description the base is 5.
HRESULT StoredLogicalNetwork::SubIdBase(LONG, LONG classId, LONG userId, LONG* base) {
  if (!base) return E_POINTER;
  const auto found = state_.highestEdgeSubIds.find({classId, userId});
  LONG highest = found == state_.highestEdgeSubIds.end() ? 0 : found->second;
  // A description may name a sub ID no element has.
  const auto& descriptions = state_.descriptions[kEdge - 1];
  for (auto it = descriptions.lower_bound({classId, userId, LONG_MIN, LONG_MIN});
       it != descriptions.end() && std::get<0>(*it) == classId && std::get<1>(*it) == userId; ++it)
    highest = std::max(highest, std::get<2>(*it));
  *base = highest;
  return S_OK;
}

// Replaces the cached descriptions of the given features with what the rows say now. Duplicate
// user IDs collapse in the set.
HRESULT StoredLogicalNetwork::RefreshFeatureEntries(LONG classId, LONG type, LONG count, const LONG* userIds) {
  if (!IsElementType(type) || count < 0) return E_INVALIDARG;
  if (count > 0 && !userIds) return E_POINTER;
  try {
    // The rows first, a few hundred features per statement; nothing changes when one fails.
    std::set<LONG> users(userIds, userIds + count);
    std::set<Description> read[2];
    const std::vector<LONG> all(users.begin(), users.end());
    const HRESULT hr = ReadThroughSession([&] {
      // 1200 features take three statements, of 500, 500 and 200.
      for (size_t at = 0; at < all.size(); at += 500) {
        std::u16string list;
        for (size_t i = at; i < std::min(all.size(), at + 500); ++i)
          list += (i > at ? u", " : u"") + NetworkDecimal(all[i]);
        const HRESULT hr = ReadDescriptions(state_,
                                            u"ELEMENTTYPE = " + NetworkDecimal(type) + u" AND USERCLASSID = " +
                                                NetworkDecimal(classId) + u" AND USERID IN (" + list + u")",
                                            read);
        if (FAILED(hr)) return hr;
      }
      return S_OK;
    });
    if (FAILED(hr)) return hr;
    for (LONG user : users) {
      // Copied out first, so that no change Undescribe makes to the set can upset the iteration.
      std::vector<Description> old;
      const auto& descriptions = state_.descriptions[type - 1];
      for (auto it = descriptions.lower_bound({classId, user, LONG_MIN, LONG_MIN});
           it != descriptions.end() && std::get<0>(*it) == classId && std::get<1>(*it) == user; ++it)
        old.push_back(*it);
      for (const Description& d : old) state_.Undescribe(type, d);
      // Chains consist of edges, so only an edge refresh makes them stale.
      if (type == kEdge) forgottenChains_.insert({classId, user});
    }
    // A feature with no rows left is not described again, so its old entries stay gone.
    for (const Description& d : read[type - 1])
      if (HRESULT hr = state_.Describe(type, d); FAILED(hr)) return hr;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Reads nothing itself; the next KeptChain call reloads all chains. The single marks are dropped
// because the flag covers them.
HRESULT StoredLogicalNetwork::ResetSubElementCache() {
  chainsForgotten_ = true;
  forgottenChains_.clear();
  return S_OK;
}

// Marks the chains an element takes part in, to be read again on next use. An edge touches its
// owner's chain, if it has an owner; an unknown element gives S_FALSE.
HRESULT StoredLogicalNetwork::DropElementEntries(LONG eid, LONG type) {
  if (!IsElementType(type)) return E_INVALIDARG;
  const Element* element = Find(eid, type);
  if (!element) return S_FALSE;
  try {
    if (type == kEdge) {
      if (element->classId != 0) forgottenChains_.insert({element->classId, element->userId});
    } else if (element->exists) {
      // The chains through the junction: those of the features of its edges.
      for (const Incidence& at : state_.incidences[size_t(eid)]) {
        const Element& edge = state_.elements[kEdge - 1][size_t(at.edge)];
        forgottenChains_.insert({edge.classId, edge.userId});
      }
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    // Setting a flag and clearing a set need no memory, so this still works when the insert has
    // failed for lack of it.
    ResetSubElementCache();  // forgetting more than asked is safe
    return S_OK;
  }
}

// Answers only for an element that is gone but whose entry still carries its owner. Existing,
// unknown and ownerless elements give S_FALSE with all three IDs zero.
HRESULT StoredLogicalNetwork::DeletedElementOwner(LONG eid, LONG type, LONG* classId, LONG* userId, LONG* subId) {
  if (!classId || !userId || !subId) return E_POINTER;
  *classId = *userId = *subId = 0;
  if (!IsElementType(type)) return E_INVALIDARG;
  const Element* element = Find(eid, type);
  if (!element || element->exists || element->classId == 0) return S_FALSE;
  *classId = element->classId;
  *userId = element->userId;
  *subId = element->subId;
  return S_OK;
}
