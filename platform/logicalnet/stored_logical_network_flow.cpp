// StoredLogicalNetwork's flow directions (N_<n>_FloDir): along each edge's own direction, or away
// from the sources and toward the sinks over the enabled elements.
#include <algorithm>
#include <deque>
#include <new>

#include "logicalnet/logical_network_rows.h"
#include "logicalnet/network_sql_text.h"
#include "logicalnet/stored_logical_network.h"

namespace {

using logicalnet_rows::ForEachIntegerRow;
using logicalnet_rows::IntegerOf;
using logicalnet_rows::kEdge;
using logicalnet_rows::kJunction;
using logicalnet_rows::NetworkFailure;

}  // namespace

namespace stored_network_flow {

// These values are stored in the DIRECTION column, and ReadFlow accepts 1 to 3 only, so a new
// direction needs that check widened too. 0 marks a slot without an edge and is never written,
// because Batches skips it.
constexpr LONG kAlong = 1;
constexpr LONG kAgainst = 2;
constexpr LONG kIndeterminate = 3;
constexpr LONG kUnreached = -1;
constexpr size_t kRowsPerStatement = 400;

using State = StoredLogicalNetwork::State;

// EIDs index the slots directly and slot 0 is not used, so the range is checked before the slot is
// read. An edge end can fail it: SetEdgeEnd accepts 0 and junctions that do not exist.
bool EnabledJunction(const State& state, LONG eid) {
  return eid > 0 && size_t(eid) < state.elements[kJunction - 1].size() &&
         state.elements[kJunction - 1][size_t(eid)].exists && !state.elements[kJunction - 1][size_t(eid)].disabled;
}

// An existing, enabled edge between enabled junctions.
bool Passable(const State& state, const StoredLogicalNetwork::Element& edge) {
  return edge.exists && !edge.disabled && EnabledJunction(state, edge.from) && EnabledJunction(state, edge.to);
}

// The number of passable edges from the nearest of `starts` to each junction (kUnreached when none).
std::vector<LONG> Distances(const State& state, const std::vector<LONG>& starts) {
  std::vector<LONG> distance(state.elements[kJunction - 1].size(), kUnreached);
  std::deque<LONG> queue;
  // All starts enter at distance 0, so one search grows from all of them at once. Setting the
  // distance on entry also drops a start that is listed twice.
  for (LONG start : starts)
    if (EnabledJunction(state, start) && distance[size_t(start)] == kUnreached) {
      distance[size_t(start)] = 0;
      queue.push_back(start);
    }
  // Breadth first: the queue is first in, first out, so the first distance a junction gets is its
  // shortest and is never changed, and each junction is queued at most once. Cycles therefore end
  // by themselves.
  while (!queue.empty()) {
    const LONG junction = queue.front();
    queue.pop_front();
    for (const StoredLogicalNetwork::Incidence& at : state.incidences[size_t(junction)]) {
      const StoredLogicalNetwork::Element& edge = state.elements[kEdge - 1][size_t(at.edge)];
      if (!Passable(state, edge)) continue;
      // atToEnd says that this junction is the edge's to end, so the other one is its from end.
      // The walk crosses edges both ways; their own direction plays no part.
      const LONG other = at.atToEnd ? edge.from : edge.to;
      if (distance[size_t(other)] != kUnreached) continue;
      distance[size_t(other)] = distance[size_t(junction)] + 1;
      queue.push_back(other);
    }
  }
  return distance;
}

// The direction of each edge by EID (0 for a slot without an existing edge).
std::vector<LONG> Directions(const State& state, LONG method, const std::vector<LONG>& sources,
                             const std::vector<LONG>& sinks) {
  const auto& edges = state.elements[kEdge - 1];
  std::vector<LONG> directions(edges.size(), 0);
  std::vector<LONG> fromSources, toSinks;
  // Under method 0 both distance lists stay empty, which is sound only because the loop below
  // moves on before it reads them.
  if (method == 1) {
    fromSources = Distances(state, sources);
    toSinks = Distances(state, sinks);
  }
  for (size_t eid = 1; eid < edges.size(); ++eid) {
    const StoredLogicalNetwork::Element& edge = edges[eid];
    if (!edge.exists) continue;
    if (method == 0) {
      directions[eid] = kAlong;
      continue;
    }
    // This stays for an edge that is not passable, and for one whose ends neither the sources nor
    // the sinks can tell apart.
    directions[eid] = kIndeterminate;
    if (!Passable(state, edge)) continue;
    const LONG from = edge.from, to = edge.to;
    // Equal distances decide nothing. With a source at junction 1 and edges 1-2, 1-3 and 2-3,
    // junctions 2 and 3 are both at 1; a sink at 3 then gives them 1 and 0, so the edge from 2 to
    // 3 gets kAlong.
    const auto reached = [](const std::vector<LONG>& d, LONG a, LONG b) {
      return d[size_t(a)] != kUnreached && d[size_t(b)] != kUnreached && d[size_t(a)] != d[size_t(b)];
    };
    // The sources are asked first and the sinks only when they give no answer. Flow runs toward
    // the greater distance from a source, but toward the smaller distance to a sink.
    if (reached(fromSources, from, to))
      directions[eid] = fromSources[size_t(from)] < fromSources[size_t(to)] ? kAlong : kAgainst;
    else if (reached(toSinks, from, to))
      directions[eid] = toSinks[size_t(to)] < toSinks[size_t(from)] ? kAlong : kAgainst;
  }
  return directions;
}

// The FloDir rows of `directions` as VALUES texts of at most kRowsPerStatement rows, each with the
// range of EIDs it covers.
struct RowBatch {
  std::u16string values;
  LONG first = 0;
  LONG last = 0;
};
std::vector<RowBatch> Batches(const std::vector<LONG>& directions) {
  std::vector<RowBatch> batches;
  size_t inBatch = 0;
  for (size_t eid = 1; eid < directions.size(); ++eid) {
    if (directions[eid] == 0) continue;
    // Edges in slots 1 to 1000 give the ranges 1-400, 401-800 and 801-1000. Slots without an edge
    // do not count toward the 400, so a range can span more EIDs than it has rows.
    if (batches.empty() || inBatch == kRowsPerStatement) {
      batches.push_back({u"", LONG(eid), LONG(eid)});
      inBatch = 0;
    }
    RowBatch& batch = batches.back();
    batch.values += (inBatch++ ? u", (" : u"(") + NetworkDecimal(LONG(eid)) + u", " + NetworkDecimal(directions[eid]) + u")";
    batch.last = LONG(eid);
  }
  return batches;
}

}  // namespace stored_network_flow

HRESULT StoredLogicalNetwork::ReadFlow(State* state) const {
  // The edges must be loaded before this, since they set the size. An edge without a row keeps 0.
  state->flow.assign(state->elements[kEdge - 1].size(), 0);
  return ForEachIntegerRow(workspace_, Table(u"FloDir"), u"EID, DIRECTION", 2,
                           [&](const std::vector<LONG>& v) -> HRESULT {
                             if (v[0] < 1 || size_t(v[0]) >= state->flow.size() || v[1] < 1 || v[1] > 3)
                               return NetworkFailure(E_UNEXPECTED, u"A flow direction row is out of range.");
                             state->flow[size_t(v[0])] = v[1];
                             return S_OK;
                           });
}

// ILogicalNetworkFlow

HRESULT StoredLogicalNetwork::EstablishFlow(VARIANT method) {
  LONG chosen = -1;
  if (IntegerOf(method, &chosen) != S_OK || (chosen != 0 && chosen != 1))
    return NetworkFailure(E_INVALIDARG, u"The flow method is 0 (each edge's own direction) or 1 (sources and sinks).");
  try {
    using namespace stored_network_flow;
    // The new directions are worked out aside; state_ is untouched until the rows are written.
    std::vector<LONG> next = Directions(state_, chosen, sources_, sinks_);
    // Every old row goes, batch by batch, then the new rows come; each step knows its undo.
    const std::u16string table = Table(u"FloDir");
    const auto range = [](const RowBatch& batch) {
      return u" WHERE EID BETWEEN " + NetworkDecimal(batch.first) + u" AND " + NetworkDecimal(batch.last);
    };
    Steps steps;
    // The deletes must come first: their ranges would otherwise take the new rows as well. Their
    // undo texts are built from state_.flow, so it has to match the table.
    for (const RowBatch& batch : Batches(state_.flow))
      steps.emplace_back(u"DELETE FROM " + table + range(batch), u"INSERT INTO " + table + u" VALUES " + batch.values);
    for (const RowBatch& batch : Batches(next))
      steps.emplace_back(u"INSERT INTO " + table + u" VALUES " + batch.values, u"DELETE FROM " + table + range(batch));
    const HRESULT hr = Write(steps);
    if (FAILED(hr)) return hr;
    // Reached only after Write succeeds, so the directions in memory change together with the
    // rows, and any earlier failure leaves the old ones.
    state_.flow.swap(next);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT StoredLogicalNetwork::SetSourcesAndSinks(LONG sourceCount, const LONG* sources, LONG sinkCount,
                                                 const LONG* sinks) {
  if (sourceCount < 0 || sinkCount < 0) return E_INVALIDARG;
  if ((sourceCount > 0 && !sources) || (sinkCount > 0 && !sinks)) return E_POINTER;
  // Both lists are checked in full before either is replaced, so one bad EID leaves the earlier
  // sources and sinks in force.
  for (const auto& [count, eids] : {std::make_pair(sourceCount, sources), std::make_pair(sinkCount, sinks)})
    for (LONG i = 0; i < count; ++i) {
      const Element* junction = Find(eids[i], kJunction);
      if (!junction || !junction->exists)
        return NetworkFailure(E_INVALIDARG, u"Sources and sinks are existing junctions.");
    }
  try {
    // Both copies are made before the swaps, which cannot throw, so running out of memory changes
    // neither list. An empty list clears the old one. Directions already established stay as they
    // are until EstablishFlow runs again.
    std::vector<LONG> newSources, newSinks;
    if (sourceCount > 0) newSources.assign(sources, sources + sourceCount);
    if (sinkCount > 0) newSinks.assign(sinks, sinks + sinkCount);
    sources_.swap(newSources);
    sinks_.swap(newSinks);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
