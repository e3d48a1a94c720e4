// StoredLogicalNetwork's feature descriptions (N_<n>_Desc), kept apart from the elements: the
// feature look-ups and INetworkElementDescriptions read them, and the description deletes touch
// them alone.
#include <algorithm>
#include <climits>
#include <new>

#include "logicalnet/element_description_list.h"
#include "logicalnet/logical_network_rows.h"
#include "logicalnet/network_eid_list.h"
#include "logicalnet/network_sql_text.h"
#include "logicalnet/stored_logical_network.h"

namespace {

using logicalnet_rows::ForEachIntegerRow;
using logicalnet_rows::IsElementType;
using logicalnet_rows::kEdge;
using logicalnet_rows::kJunction;
using logicalnet_rows::NetworkFailure;

}  // namespace

namespace stored_network_descriptions {

using Description = StoredLogicalNetwork::Description;

// The descriptions of the feature (classId, userId), in owner order.
template <class Visit>
void ForEachOfFeature(const std::set<Description>& descriptions, LONG classId, LONG userId, Visit visit) {
  // The set sorts by class, user, sub ID and then EID, so filling the last two fields with
  // LONG_MIN lands on the feature's first description whatever its sub ID. The walk ends at the
  // first entry of another feature. The iterator stays live during the call, so visit must not
  // erase from the set.
  for (auto it = descriptions.lower_bound({classId, userId, LONG_MIN, LONG_MIN});
       it != descriptions.end() && std::get<0>(*it) == classId && std::get<1>(*it) == userId; ++it)
    visit(*it);
}

// A row of N_<n>_Desc as its VALUES text.
std::u16string RowText(LONG type, const Description& d) {
  // The columns follow the order ReadDescriptions selects, while the tuple keeps the EID last: {7,
  // 12, 0, 5} of type 2 becomes (5, 2, 7, 12, 0).
  return u"(" + NetworkDecimal(std::get<3>(d)) + u", " + NetworkDecimal(type) + u", " + NetworkDecimal(std::get<0>(d)) + u", " +
         NetworkDecimal(std::get<1>(d)) + u", " + NetworkDecimal(std::get<2>(d)) + u")";
}

}  // namespace stored_network_descriptions

// Enters the description in both indexes or in neither. Both arrays are indexed by type - 1, so
// the caller must have checked the type.
HRESULT StoredLogicalNetwork::State::Describe(LONG type, const Description& description) {
  try {
    // A description already held counts as success. It has to stop here, because the index by EID
    // would accept a second equal entry that Undescribe would then leave behind.
    if (!descriptions[type - 1].insert(description).second) return S_OK;
    try {
      descriptionsByEid[type - 1].emplace(std::get<3>(description), description);
    } catch (const std::bad_alloc&) {
      // The set already took the description, so it is removed again to keep the two indexes in
      // step before the failure is answered.
      descriptions[type - 1].erase(description);
      throw;
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Counterpart of Describe: a description that is not held changes nothing, otherwise it leaves
// both indexes.
void StoredLogicalNetwork::State::Undescribe(LONG type, const Description& description) {
  if (!descriptions[type - 1].erase(description)) return;
  // One EID may carry several descriptions, so the entries under it are compared in full and just
  // the equal one goes. The loop must be left right after the erase, since that iterator is no
  // longer valid.
  for (auto [at, end] = descriptionsByEid[type - 1].equal_range(std::get<3>(description)); at != end; ++at)
    if (at->second == description) {
      descriptionsByEid[type - 1].erase(at);
      return;
    }
}

// Keeps the highest EID of an owner in owners and the lower ones in shadowed. Taking 4, 9 and then
// 6 for one owner leaves 9 as holder and 4 and 6 shadowed.
void StoredLogicalNetwork::State::TakeOwner(LONG type, const std::tuple<LONG, LONG, LONG>& owner, LONG eid) {
  auto [holder, fresh] = owners[type - 1].try_emplace(owner, eid);
  if (fresh) return;
  // The lower EID is stored before the holder changes, so running out of memory here leaves an
  // existing holder as it was.
  shadowed[type - 1].emplace(owner, std::min(holder->second, eid));
  holder->second = std::max(holder->second, eid);
}

// Takes one EID away from an owner and, if it was the holder, promotes the highest shadowed one.
// With holder 9 and 4 and 6 shadowed, releasing 9 makes 6 the holder and leaves 4 shadowed;
// releasing 4 merely drops it. An unknown owner or EID is ignored.
void StoredLogicalNetwork::State::ReleaseOwner(LONG type, const std::tuple<LONG, LONG, LONG>& owner,
                                               LONG eid) noexcept {
  auto [first, end] = shadowed[type - 1].equal_range(owner);
  const auto holder = owners[type - 1].find(owner);
  if (holder == owners[type - 1].end()) return;
  if (holder->second != eid) {
    for (auto at = first; at != end; ++at)
      if (at->second == eid) {
        shadowed[type - 1].erase(at);
        return;
      }
    return;
  }
  if (first == end) {
    owners[type - 1].erase(holder);
    return;
  }
  // Shadowed entries are sorted by owner but not by EID within an owner, so the highest has to be
  // searched for.
  auto newest = first;
  for (auto at = first; at != end; ++at)
    if (at->second > newest->second) newest = at;
  holder->second = newest->second;
  shadowed[type - 1].erase(newest);
}

// Adds the rows that match where to the set of their element type, without emptying the sets
// first. Equal rows collapse into one description.
HRESULT StoredLogicalNetwork::ReadDescriptions(const State& state, const std::u16string& where,
                                               std::set<Description> (&into)[2]) const {
  return ForEachIntegerRow(
      workspace_, Table(u"Desc"), u"EID, ELEMENTTYPE, USERCLASSID, USERID, USERSUBID", 5,
      [&](const std::vector<LONG>& v) -> HRESULT {
        // A description may disagree with its element, but names an EID handed out.
        if (!IsElementType(v[1]) || v[0] < 1 || size_t(v[0]) >= state.elements[v[1] - 1].size() || v[4] < 0)
          return NetworkFailure(E_UNEXPECTED, u"A feature description holds an element ID or type out of range.");
        into[v[1] - 1].emplace(v[2], v[3], v[4], v[0]);
        return S_OK;
      },
      where);
}

// Appends one step, a delete paired with the single INSERT that restores all the element's rows.
// The undo text comes from the index, so this must run before the descriptions are taken out of
// it; afterwards no step would be added. The index itself is left alone.
void StoredLogicalNetwork::DescriptionDeleteSteps(LONG type, LONG eid, Steps* steps) const {
  std::u16string undo;
  for (auto [at, end] = state_.descriptionsByEid[type - 1].equal_range(eid); at != end; ++at)
    undo += (undo.empty() ? u"INSERT INTO " + Table(u"Desc") + u" VALUES " : u", ") +
            stored_network_descriptions::RowText(type, at->second);
  if (undo.empty()) return;  // no row to remove
  steps->emplace_back(u"DELETE FROM " + Table(u"Desc") + u" WHERE EID = " + NetworkDecimal(eid) + u" AND ELEMENTTYPE = " +
                          NetworkDecimal(type),
                      undo);
}

// ILogicalNetworkBulkLookup

HRESULT StoredLogicalNetwork::ElementsOfFeatures(LONG classId, LONG type, LONG count, const LONG* userIds,
                                                 IEnumNetworkEID** eids) {
  if (!eids) return E_POINTER;
  *eids = nullptr;
  if (!IsElementType(type) || count < 0) return E_INVALIDARG;
  if (count > 0 && !userIds) return E_POINTER;
  try {
    std::vector<LONG> found;
    // A user ID given twice is answered once, at its first place. For IDs 8, 3, 8, where 8 has
    // EIDs 20 and 5 and 3 has EID 5, the answer is 5, 20, 5: EIDs are made unique within a
    // feature, not across features.
    std::set<LONG> seen;
    for (LONG i = 0; i < count; ++i) {
      if (!seen.insert(userIds[i]).second) continue;
      std::vector<LONG> feature;
      stored_network_descriptions::ForEachOfFeature(state_.descriptions[type - 1], classId, userIds[i],
                                                    [&](const Description& d) { feature.push_back(std::get<3>(d)); });
      // The descriptions arrive by sub ID first, so EIDs may be out of order and the same one may
      // appear under several sub IDs. Sorting brings equal ones together, which std::unique relies
      // on.
      std::sort(feature.begin(), feature.end());
      feature.erase(std::unique(feature.begin(), feature.end()), feature.end());
      found.insert(found.end(), feature.begin(), feature.end());
    }
    // Noted before the vector is moved away. When nothing is found the caller still gets a list,
    // an empty one, with S_FALSE.
    const bool none = found.empty();
    *eids = NetworkEIDList::Make(std::move(found), type);
    if (!*eids) return E_OUTOFMEMORY;
    return none ? S_FALSE : S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// INetworkElementDescriptions

HRESULT StoredLogicalNetwork::QueryFeatureElements(LONG type, LONG classId, LONG count, const LONG* objectIds,
                                                   IElementDescriptionList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  // Null objectIds asks for the whole class, and count is then ignored.
  if (!IsElementType(type) || (objectIds && count < 0)) return E_INVALIDARG;
  try {
    std::vector<ElementDescriptionList::Entry> entries;
    const auto add = [&](const Description& d) { entries.push_back({std::get<3>(d), std::get<1>(d), std::get<2>(d)}); };
    const auto& descriptions = state_.descriptions[type - 1];
    if (!objectIds) {
      for (auto it = descriptions.lower_bound({classId, LONG_MIN, LONG_MIN, LONG_MIN});
           it != descriptions.end() && std::get<0>(*it) == classId; ++it)
        add(*it);
    } else {
      // Unlike in ElementsOfFeatures, an object ID given twice lists its descriptions twice.
      for (LONG i = 0; i < count; ++i)
        stored_network_descriptions::ForEachOfFeature(descriptions, classId, objectIds[i], add);
    }
    *list = ElementDescriptionList::Make(std::move(entries));
    return *list ? S_OK : E_OUTOFMEMORY;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Fills edges with the feature's distinct edge EIDs, ascending unless the chain gives a better
// order. Running out of memory is not caught here, so callers need their own handler.
HRESULT StoredLogicalNetwork::DescribedEdges(LONG classId, LONG userId, std::vector<LONG>* edges) {
  edges->clear();
  stored_network_descriptions::ForEachOfFeature(state_.descriptions[kEdge - 1], classId, userId,
                                                [&](const Description& d) { edges->push_back(std::get<3>(d)); });
  std::sort(edges->begin(), edges->end());
  edges->erase(std::unique(edges->begin(), edges->end()), edges->end());
  // In chain order when the kept chain holds exactly the described edges.
  const std::vector<ChainLink>* chain = nullptr;
  const HRESULT hr = KeptChain({classId, userId}, &chain);
  if (FAILED(hr)) return hr;
  // The chain supplies the order only if it holds the same edges. For edges 3, 5, 8 a chain 8, 3,
  // 5 is taken over, while 8, 3, 4 leaves them ascending.
  if (chain && chain->size() == edges->size()) {
    std::vector<LONG> ordered;
    for (const ChainLink& link : *chain) ordered.push_back(link.edge);
    std::vector<LONG> sorted = ordered;
    std::sort(sorted.begin(), sorted.end());
    if (sorted == *edges) edges->swap(ordered);
  }
  return S_OK;
}

HRESULT StoredLogicalNetwork::QueryEdgeElements(LONG classId, LONG objectId, IEnumNetworkEID** eids) {
  if (!eids) return E_POINTER;
  *eids = nullptr;
  if (edgeQueriesFail_) return E_OUTOFMEMORY;  // the test control's failing queries
  try {
    std::vector<LONG> edges;
    const HRESULT hr = DescribedEdges(classId, objectId, &edges);
    if (FAILED(hr)) return hr;
    *eids = NetworkEIDList::Make(std::move(edges), kEdge);
    return *eids ? S_OK : E_OUTOFMEMORY;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT StoredLogicalNetwork::QueryEdgeJunctions(LONG classId, LONG objectId, IEnumNetworkEID** eids) {
  if (!eids) return E_POINTER;
  *eids = nullptr;
  if (edgeQueriesFail_) return E_OUTOFMEMORY;  // the test control's failing queries
  try {
    std::vector<LONG> edges, junctions;
    const HRESULT hr = DescribedEdges(classId, objectId, &edges);
    if (FAILED(hr)) return hr;
    for (LONG edge : edges) {
      const Element* element = Find(edge, kEdge);
      if (!element || !element->exists) continue;  // a description without its element
      // Along the chain an edge may run either way: the junction shared with the previous edge first.
      LONG first = element->from, second = element->to;
      if (!junctions.empty() && second == junctions.back()) std::swap(first, second);
      // An end of zero or below names no junction and is skipped. Each junction stays at its first
      // appearance, so a ring 10-11, 11-12, 12-10 gives 10, 11, 12.
      for (LONG junction : {first, second})
        if (junction > 0 && std::find(junctions.begin(), junctions.end(), junction) == junctions.end())
          junctions.push_back(junction);
    }
    *eids = NetworkEIDList::Make(std::move(junctions), kJunction);
    return *eids ? S_OK : E_OUTOFMEMORY;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Deletes a feature's descriptions of one element type, with subId -1 standing for all sub IDs.
// Without a match it answers S_FALSE and writes nothing.
HRESULT StoredLogicalNetwork::DeleteDescriptions(LONG type, LONG classId, LONG userId, LONG subId) {
  if (!IsElementType(type)) return E_INVALIDARG;
  try {
    // Copies are collected because Undescribe erases from the very set being walked, and the undo
    // text needs them too.
    std::vector<Description> gone;
    stored_network_descriptions::ForEachOfFeature(state_.descriptions[type - 1], classId, userId,
                                                  [&](const Description& d) {
                                                    if (subId == -1 || std::get<2>(d) == subId) gone.push_back(d);
                                                  });
    if (gone.empty()) return S_FALSE;
    const std::u16string owner = u" WHERE ELEMENTTYPE = " + NetworkDecimal(type) + u" AND USERCLASSID = " + NetworkDecimal(classId) +
                                 u" AND USERID = " + NetworkDecimal(userId);
    std::u16string undo;
    for (const Description& d : gone)
      undo += (undo.empty() ? u"INSERT INTO " + Table(u"Desc") + u" VALUES " : u", ") +
              stored_network_descriptions::RowText(type, d);
    const HRESULT hr = Write({{u"DELETE FROM " + Table(u"Desc") + owner +
                                   (subId == -1 ? u"" : u" AND USERSUBID = " + NetworkDecimal(subId)),
                               undo}});
    if (FAILED(hr)) return hr;
    // The indexes change only after the write succeeded, so a failed write leaves them matching
    // the rows. Undescribe merely finds and erases, so it needs no memory at this point.
    for (const Description& d : gone) state_.Undescribe(type, d);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT StoredLogicalNetwork::DeleteFeatureDescriptions(LONG type, LONG classId, LONG objectId) {
  return DeleteDescriptions(type, classId, objectId, -1);
}

HRESULT StoredLogicalNetwork::DeleteSubElementDescription(LONG type, LONG classId, LONG objectId, LONG subId) {
  // Refusing negative values keeps a caller's -1 from reaching DeleteDescriptions, where it would
  // delete every sub ID of the feature.
  if (subId < 0) return E_INVALIDARG;
  return DeleteDescriptions(type, classId, objectId, subId);
}

// This and PrepareDirectEdits touch no state, so they may be called at any time and repeatedly.
HRESULT StoredLogicalNetwork::EndClassUpdate() { return S_OK; }

HRESULT StoredLogicalNetwork::PrepareDirectEdits() { return S_OK; }
