// StoredLogicalNetwork's test control (ILogicalNetworkTestControl): breaks made on purpose, in the
// rows and in the indexes alike, around the checks of the ordinary operations.
#include <algorithm>
#include <string>
#include <vector>

#include "logicalnet/network_sql_text.h"
#include "logicalnet/stored_logical_network.h"
#include "wendle/bstring.h"

namespace stored_network_test_control {

// The inserts into Desc name no columns, so this order must match the table's: class, user and sub
// id follow EID and element type.
std::u16string Owner(LONG classId, LONG userId, LONG subId) {
  return NetworkDecimal(classId) + u", " + NetworkDecimal(userId) + u", " + NetworkDecimal(subId);
}

}  // namespace stored_network_test_control

// Clears the owner in the element's description row and in memory. The element itself stays, with
// its topology and any rows in Desc.
HRESULT StoredLogicalNetwork::DropElementOwner(LONG eid, LONG type) {
  const Element* element = Find(eid, type);
  if (!element || !element->exists) return E_INVALIDARG;
  try {
    const std::u16string statement = u"UPDATE " + Table(type == 1 ? u"JDesc" : u"EDesc") +
                                     u" SET USERCLASSID = 0, USERID = 0, USERSUBID = 0 WHERE EID = " + NetworkDecimal(eid);
    const HRESULT hr = Bracket([&] { return workspace_->ExecuteSQL(BString(statement.c_str())); }, [] {});
    if (FAILED(hr)) return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  Element& changed = state_.elements[type - 1][size_t(eid)];
  // The look-up is found by the old owner, so this must come before the three ids are set to 0.
  state_.ReleaseOwner(type, {changed.classId, changed.userId, changed.subId}, eid);
  changed.classId = changed.userId = changed.subId = 0;
  return S_OK;
}

// Gives the element one more owner by way of Desc; the owner in its own description row is not
// changed.
HRESULT StoredLogicalNetwork::ShareElement(LONG eid, LONG type, LONG classId, LONG userId, LONG subId) {
  const Element* element = Find(eid, type);
  if (!element || !element->exists) return E_INVALIDARG;
  const Description shared{classId, userId, subId, eid};
  try {
    const std::u16string statement = u"INSERT INTO " + Table(u"Desc") + u" VALUES (" + NetworkDecimal(eid) + u", " +
                                     NetworkDecimal(type) + u", " + stored_network_test_control::Owner(classId, userId, subId) +
                                     u")";
    // The look-up goes first because it can fail without a trace in the table. If the statement
    // then fails, Undescribe takes the entry out again.
    if (HRESULT hr = state_.Describe(type, shared); FAILED(hr)) return hr;
    const HRESULT hr = Bracket([&] { return workspace_->ExecuteSQL(BString(statement.c_str())); }, [] {});
    if (FAILED(hr)) {
      state_.Undescribe(type, shared);
      return hr;
    }
  } catch (const std::bad_alloc&) {
    state_.Undescribe(type, shared);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Moves one end of an edge. The junction may be 0 or one that does not exist: the edge then names
// it, but no junction lists the edge.
HRESULT StoredLogicalNetwork::SetEdgeEnd(LONG edge, VARIANT_BOOL atToEnd, LONG junction) {
  const Element* element = Find(edge, 2);
  if (!element || !element->exists || junction < 0) return E_INVALIDARG;
  const bool toEnd = atToEnd != VARIANT_FALSE;
  // Copied now, because the edge is overwritten at the end and the old junction's incidence must
  // still be found before that.
  const LONG old = toEnd ? element->to : element->from;
  const Element* target = Find(junction, 1);
  const bool attaches = target && target->exists;
  try {
    // Room is made before any row is written, so the push_back below cannot run out of memory once
    // the tables have changed.
    if (attaches) state_.incidences[size_t(junction)].reserve(state_.incidences[size_t(junction)].size() + 1);
    // Moving the to end of edge 7 from junction 3 to 5 sets TOEID to 5, deletes the JTopo row (3,
    // 7, 1) and inserts (5, 7, 1). When the new junction does not exist, the insert is left out.
    std::vector<std::u16string> statements = {
        u"UPDATE " + Table(u"ETopo") + (toEnd ? u" SET TOEID = " : u" SET FROMEID = ") + NetworkDecimal(junction) +
            u" WHERE EID = " + NetworkDecimal(edge),
        u"DELETE FROM " + Table(u"JTopo") + u" WHERE EDGEEID = " + NetworkDecimal(edge) + u" AND ATTOEND = " +
            NetworkDecimal(toEnd ? 1 : 0)};
    if (attaches)
      statements.push_back(u"INSERT INTO " + Table(u"JTopo") + u" VALUES (" + NetworkDecimal(junction) + u", " +
                           NetworkDecimal(edge) + u", " + NetworkDecimal(toEnd ? 1 : 0) + u")");
    const HRESULT hr = Bracket(
        [&] {
          for (const std::u16string& statement : statements)
            if (HRESULT step = workspace_->ExecuteSQL(BString(statement.c_str())); FAILED(step)) return step;
          return S_OK;
        },
        [] {});
    if (FAILED(hr)) return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // The old end can be 0 or out of range after an earlier call here, so it is checked before it is
  // used as an index.
  if (old > 0 && size_t(old) < state_.incidences.size()) {
    auto& at = state_.incidences[size_t(old)];
    // The side is compared as well as the edge: an edge that starts and ends at one junction is
    // listed there twice, and only the moved end may go.
    at.erase(std::remove_if(at.begin(), at.end(),
                            [&](const Incidence& i) { return i.edge == edge && i.atToEnd == toEnd; }),
             at.end());
  }
  if (attaches) state_.incidences[size_t(junction)].push_back({edge, toEnd});
  Element& changed = state_.elements[1][size_t(edge)];
  (toEnd ? changed.to : changed.from) = junction;
  return S_OK;
}

// Replaces all Desc rows of one EID and type with a single row. Whether the element exists is not
// checked, so a row can be written for a missing one.
HRESULT StoredLogicalNetwork::WriteDescription(LONG eid, LONG type, LONG classId, LONG userId, LONG subId) {
  if (eid < 1 || (type != 1 && type != 2)) return E_INVALIDARG;
  try {
    const std::u16string remove = u"DELETE FROM " + Table(u"Desc") + u" WHERE EID = " + NetworkDecimal(eid) +
                                  u" AND ELEMENTTYPE = " + NetworkDecimal(type);
    const std::u16string insert = u"INSERT INTO " + Table(u"Desc") + u" VALUES (" + NetworkDecimal(eid) + u", " +
                                  NetworkDecimal(type) + u", " + stored_network_test_control::Owner(classId, userId, subId) +
                                  u")";
    // Copied before the write for two reasons: Undescribe changes the very index that is walked
    // here, and a copy that runs out of memory must do so while the rows are still untouched.
    std::vector<Description> replaced;
    for (auto [at, end] = state_.descriptionsByEid[type - 1].equal_range(eid); at != end; ++at)
      replaced.push_back(at->second);
    const Description written{classId, userId, subId, eid};
    const HRESULT hr = Bracket(
        [&] {
          HRESULT step = workspace_->ExecuteSQL(BString(remove.c_str()));
          return FAILED(step) ? step : workspace_->ExecuteSQL(BString(insert.c_str()));
        },
        [] {});
    if (FAILED(hr)) return hr;
    // The rows are written: the look-ups follow them (an index that cannot grow reads them again).
    for (const Description& old : replaced) state_.Undescribe(type, old);
    if (FAILED(state_.Describe(type, written))) return DiscardCachedRows();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT StoredLogicalNetwork::KeepChainOrder(VARIANT_BOOL keep) {
  keepsChainOrder_ = keep != VARIANT_FALSE;
  return S_OK;
}

HRESULT StoredLogicalNetwork::FailEdgeQueries(VARIANT_BOOL fail) {
  edgeQueriesFail_ = fail != VARIANT_FALSE;
  return S_OK;
}

HRESULT StoredLogicalNetwork::HideRole(LONG role, VARIANT_BOOL hidden) {
  // Role 1 is ISchemaLockControl and role 2 is IOptionalDatasetExtension; FindInterface reads both
  // flags.
  if (role != 1 && role != 2) return E_INVALIDARG;
  (role == 1 ? hidesSchemaLocks_ : hidesExtension_) = hidden != VARIANT_FALSE;
  return S_OK;
}
