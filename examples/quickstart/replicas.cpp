// The quickstart's replicas: a child geodatabase is made beside the tour's file with a copy of the
// table Towns; a replica of Towns is generated for it (the child side of a replica pair, its
// connection the parent geodatabase), registered in the child geodatabase, found there again by
// name, the datasets its records list are printed with their IDs in the child, and the connection
// text of its parent is printed.
#include <cstdio>

#include "com/array_enumerator.h"
#include "com/base_array.h"
#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "editing/connection_info.h"
#include "editing/replica_dataset_listing.h"
#include "editing/replica_generation.h"
#include "editing/replication_names.h"
#include "interfaces/datasets.h"
#include "interfaces/names.h"
#include "interfaces/replicas.h"
#include "interfaces/replication.h"
#include "interfaces/tables.h"
#include "quickstart.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/string.h"

namespace quickstart {
namespace {

// One item of a name mapping as a replication client hands it: the dataset of the parent (its name
// object) and the name its copy has in the child. No members.
class TableMapping final : public ComObject<INameMapping> {
 public:
  TableMapping(IUnknown* source, const char16_t* target) : ComObjectOn(nullptr), source_(source), target_(target) {}
  HRESULT GetSourceName(IUnknown** name) override {
    if (!name) return E_POINTER;
    *name = InterfacePtr<IUnknown>(source_).Detach();
    return S_OK;
  }
  HRESULT MappingOperation2() override { return E_NOTIMPL; }
  HRESULT GetTargetName(BSTR* name) override { return HandOutText(target_, name); }
  HRESULT MappingOperation4() override { return E_NOTIMPL; }
  HRESULT MappingOperation5() override { return E_NOTIMPL; }
  HRESULT MappingOperation6() override { return E_NOTIMPL; }
  HRESULT GetChildMappings(IEnumNameMapping** children) override {
    if (!children) return E_POINTER;
    *children = nullptr;
    return S_OK;
  }

 private:
  InterfacePtr<IUnknown> source_;
  String target_;
};

// The mapping of the parent's table `name` to a table of the same name in the child.
bool MapTable(IWorkspaceTableAccess* access, const char16_t* name, InterfacePtr<IEnumNameMapping>& mapping) {
  InterfacePtr<IRowTable> table;
  InterfacePtr<INameMoniker> tableName;
  if (!Check(access->OpenTable(BString(name), table.Reset()), "Opening the table to replicate")) return false;
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(table);
  if (!dataset || !Check(dataset->FullName(tableName.Reset()), "Reading the table's name object")) return false;
  InterfacePtr<INameMapping> item;
  item.Attach(new TableMapping(tableName.Get(), name));
  BaseArray<INameMapping*> items;
  items.Add(item.Get());
  return Check(ArrayEnumerator<IEnumNameMapping>::Create(nullptr, items, true, mapping.Reset()), "Making the mapping");
}

// Prints the object classes the child's records list for replica `id`, with their IDs in the child.
bool PrintReplicaClasses(IWorkspace* child, LONG id) {
  BaseArray<IReplicaDataset*> datasets;
  const HRESULT hr = GDBReplicationUtil::GetReplicaObjectClasses(child, id, datasets);
  bool ok = Check(hr, "Listing the replica's datasets");
  if (ok) std::printf("Datasets of the replica, as the child geodatabase records them:\n");
  for (IReplicaDataset* dataset : datasets) {
    BString name;
    LONG type = 0, datasetId = 0;
    if (ok) {
      dataset->GetName(&name);
      dataset->GetDatasetType(&type);
      dataset->GetDatasetID(&datasetId);
      std::printf("  %s (dataset type %d, ID %d in the child)\n", Utf8(name).c_str(), type, datasetId);
    }
    dataset->Release();
  }
  return ok && datasets.count > 0;
}

// Prints the connection text of the other side of `replica` (no credentials in it).
bool PrintConnection(IReplica* replica) {
  InterfacePtr<IWorkspaceName> connection;
  BString text;
  if (!Check(replica->GetConnection(connection.Reset()), "Reading the replica's connection") || !connection ||
      !Check(GDBReplicationUtil::GetConnectionInfo(connection.Get(), &text), "Writing its connection text"))
    return Check(E_FAIL, "Reading the replica's connection");
  std::printf("Its parent's connection text: %s\n", Utf8(text).c_str());
  return true;
}

}  // namespace

bool ReplicateTowns(IWorkspace* workspace, IWorkspaceTableAccess* access) {
  InterfacePtr<IWorkspace> child = CreateGeodatabase(u"quickstart_child");
  auto childAccess = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(child);
  InterfacePtr<IRowTable> copy;
  if (!childAccess || !Check(childAccess->CreateTable(BString(u"Towns"), TownFields().Get(), nullptr, nullptr, nullptr,
                                                      copy.Reset()),
                             "Creating the copy of Towns in the child"))
    return false;
  InterfacePtr<IEnumNameMapping> mapping;
  if (!MapTable(access, u"Towns", mapping)) return false;
  DATE now = 0;
  GDBReplicationUtil::GetCurrentVariantTime(&now);
  InterfacePtr<IReplica> replica;
  if (!Check(GDBReplicationUtil::GenerateReplica(workspace, nullptr, mapping.Get(), BString(u"Harbour"), now,
                                                 child.Get(), nullptr, kReplicaTypeNew, replica.Reset()),
             "Generating the replica"))
    return false;
  std::printf("Generated the child replica Harbour of Towns\n");
  LONG id = -1;
  auto replicas = InterfacePtr<IWorkspaceReplicas>::ConstructQuery(child);
  if (!replicas || !Check(replicas->RegisterReplica(replica.Get(), &id), "Registering the replica")) return false;
  std::printf("Registered it in the child geodatabase under ID %d\n", id);
  InterfacePtr<IReplica> found;
  auto cache = InterfacePtr<IWorkspaceReplicaCache>::ConstructQuery(child);
  if (!cache || cache->FindReplicaByName(BString(u"Harbour"), found.Reset()) != S_OK || !found)
    return Check(E_FAIL, "Finding the replica by name");
  LONG foundId = -1, role = 0;
  found->GetID(&foundId);
  found->GetRole(&role);
  std::printf("Found the replica Harbour by name: ID %d, role %d (child)\n", foundId, role);
  if (foundId != id) return Check(E_FAIL, "Finding the replica under its ID");
  return PrintReplicaClasses(child.Get(), id) && PrintConnection(found.Get());
}

}  // namespace quickstart
