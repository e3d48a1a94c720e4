// Topology: the member list a stored topology reads from GDB_TopoClasses, and what its open says when
// those rows, or the topology's own ID, are damaged. Choices:
// - A member row whose ClassID is no 32-bit integer (NULL, text) names no class: the open fails with
//   the system table's inconsistency rather than leave a member out unnoticed.
// - A stored topology that finds no member is empty, or its ID is no longer the one its members
//   carry. The two are told apart through the GraphID of the feature dataset's classes: when classes
//   carry an ID that no topology of the dataset has, and this is the dataset's only topology that no
//   class carries, the ID is taken for damaged and the open fails naming both IDs. With several such
//   topologies the damaged one cannot be told, and each opens as empty. The check reads what it
//   needs only for a topology without members; a failure of its own reads is passed over.
#include <algorithm>
#include <vector>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/topology_records.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "ole/error_info.h"
#include "topology/topology.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace topology_stored_members_detail {

// A feature class of the dataset that carries a topology ID in GraphID.
struct LinkedClass {
  LONG topologyId;
  String name;
};

// The classes of feature dataset `datasetId` whose GraphID holds a topology ID (GDB_FeatureClasses
// joined with GDB_ObjectClasses), into *linked. S_OK or the failure of the query or a read.
HRESULT ReadLinkedClasses(IWorkspace* workspace, LONG datasetId, std::vector<LinkedClass>* linked) {
  using FC = GDB_FeatureClasses;
  using OC = GDB_ObjectClasses;
  SystemTableJoin join;
  HRESULT hr = join.Open(workspace, FC::kTable, OC::kTable);
  if (FAILED(hr)) return hr;
  const String columns[2] = {join.First().Column(FC::GraphID), join.Second().Column(OC::Name)};
  String subFields, where;
  subFields.Format(u"%s, %s", columns[0], columns[1]);
  where.Format(u"%s = %s AND %s = %d AND %s IS NOT NULL", join.First().Column(FC::ObjectClassID),
               join.Second().Column(OC::ID), join.Second().Column(OC::DatasetID), datasetId, columns[0]);
  InterfacePtr<IQueryDefinition> definition;
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(hr = join.NewQuery(subFields, where, definition.Reset())) ||
      FAILED(hr = definition->Evaluate(cursor.Reset())))
    return hr;
  LONG positions[2];
  if (FAILED(hr = FindColumns(cursor.Get(), columns, positions))) return hr;
  InterfacePtr<IStoredRow> row;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
    Variant values[2];
    if (FAILED(hr = ReadColumnValues(row.Get(), positions, 2, values))) return hr;
    const LONG topologyId = StoredIdOrNone(values[0]);
    const BSTR name = StoredTextOrNull(values[1]);
    if (topologyId > 0) linked->push_back({topologyId, name ? TextOf(name) : String(u"?")});
  }
  return FAILED(hr) ? hr : S_OK;
}

bool Holds(const BaseArray<LONG>& ids, LONG id) noexcept {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace topology_stored_members_detail

namespace tsm = topology_stored_members_detail;

HRESULT Topology::LoadMemberClassIDs(IWorkspace* workspace) {
  using TC = GDB_TopoClasses;
  const HRESULT hr = LoadMemberClassIdsOf(workspace, TC::kTable, TC::TopologyID, TC::ClassID);
  if (hr != DISP_E_TYPEMISMATCH) return hr;
  const String detail = u"a member class ID of the topology " + name + u" in GDB_TopoClasses cannot be read";
  return ReportError(kTopoClassesInconsistent, &IID_ITopologyDataset, detail.c_str());
}

HRESULT Topology::CheckIdOfMemberlessTopology(IWorkspace* workspace) {
  if (memberClassIds.count > 0) return S_OK;
  LONG ownDatasetId = -1;
  auto deletable = InterfacePtr<IDeletableDataset>::ConstructQuery(classSource);
  StringArray names;
  BaseArray<LONG> topologyIds;
  std::vector<tsm::LinkedClass> linked;
  if (!deletable || FAILED(deletable->DatasetID(&ownDatasetId)) ||
      FAILED(ListTopologiesOfDataset(workspace, ownDatasetId, &names, &topologyIds)) ||
      FAILED(tsm::ReadLinkedClasses(workspace, ownDatasetId, &linked))) {
    SetErrorInfo(0, nullptr);  // the check only tells a damaged ID from an empty topology
    return S_OK;
  }
  const auto stray = std::find_if(linked.begin(), linked.end(), [&](const tsm::LinkedClass& link) {
    return !tsm::Holds(topologyIds, link.topologyId);
  });
  if (stray == linked.end() || !tsm::Holds(topologyIds, datasetId)) return S_OK;
  // This topology must be the dataset's only one that no class carries.
  for (const LONG topologyId : topologyIds) {
    const bool carried = std::any_of(linked.begin(), linked.end(),
                                     [&](const tsm::LinkedClass& link) { return link.topologyId == topologyId; });
    if (carried == (topologyId == datasetId)) return S_OK;
  }
  String detail;
  detail.Format(u"the topology %s has the ID %d, which no member class carries, while the class %s of its feature "
                u"dataset carries the ID %d, which no topology of the dataset has",
                name, datasetId, stray->name, stray->topologyId);
  return ReportError(kInvalidTopologyId, &IID_ITopologyDataset, detail.c_str());
}
