// Test doubles that stand for a workspace provider's versioning, for the topology's reconcile. SQLite
// keeps no versions: each version is a real geodatabase file (copies of one file, then edited
// apart), and the doubles only add the versioning interfaces on top of the provider's objects:
//   - VersionWorkspace: forwards to a file's workspace; its feature datasets are VersionDatasets
//     (one per name for its life); it hands out the related versions' workspaces
//     (IWorkspaceVersionAccess) and records the difference sets it is given (IWorkspaceReconcile).
//   - VersionDataset: forwards to the file's feature dataset; its topology is a Topology made and
//     initialised over the double (as the feature dataset makes its own), so that the topology
//     reaches its workspace and classes through the doubles; member classes and error tables are
//     VersionClasses (one per class for its life), the dirty-area class the provider's own.
//   - VersionClass: forwards to a class of the file; keeps the reconcile's three ID sets
//     (IConnectivityBuildItem setters, IReconcileIdSets getters), notes its hooks and the rows it is
//     asked for by ID, and lists the rows that differ from the same table of another version's file
//     (IVersionedTableDifferences: kind 0 only here, 1 only there, 2 in both with other values).
// Every double writes what it is asked into one log shared by the versions ("<version> <class>
// <call>") and answers kFakeFailure for the one entry named in the log's `failOn`. A version
// workspace holds its datasets, a dataset its classes; a dataset knows its workspace without a
// reference (the test holds the workspaces). The test's thread.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "com/typed_array.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/fields.h"
#include "interfaces/filters.h"
#include "interfaces/idsets.h"
#include "interfaces/provider.h"
#include "interfaces/tables.h"
#include "interfaces/topology.h"
#include "interfaces/versions.h"
#include "interfaces/workspace.h"
#include "test_support/dataset_forwarder.h"
#include "test_support/sqlite_fixture.h"
#include "test_support/table_forwarder.h"
#include "test_support/workspace_forwarder.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace topology_reconcile_test {

// The code a double answers for the call the test makes fail.
inline constexpr HRESULT kFakeFailure = E_ABORT;

struct VersionLog {
  std::vector<std::string> entries;
  std::string failOn;  // the entry that answers kFakeFailure

  HRESULT Note(const std::string& entry) {
    entries.push_back(entry);
    return entry == failOn ? kFakeFailure : S_OK;
  }
};

// The members of `set` in ascending order, as " 1 2 3".
inline std::string MemberText(IObjectIdSet* set) {
  std::set<LONG> ids;
  LONG id = -1;
  set->Reset();
  while (set->Next(&id) == S_OK) ids.insert(id);
  std::string text;
  for (LONG member : ids) text += " " + std::to_string(member);
  return text;
}

// `text` in UTF-8 ("" for null).
inline std::string Narrow(BSTR text) { return text ? Utf16ToUtf8(text) : std::string(); }

inline InterfacePtr<IObjectIdSet> NewFidSet() {
  InterfacePtr<IObjectIdSet> set;
  EXPECT_EQ(set.CreateInstance(CLSID_FIDSet, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  return set;
}

// IDs handed out one at a time.
class DifferenceCursor final : public ComObject<IVersionDifferenceCursor> {
 public:
  explicit DifferenceCursor(std::vector<LONG> ids) : ComObjectOn(nullptr), ids_(std::move(ids)) {}
  HRESULT Next(LONG* id, LONG) override {
    if (next_ >= ids_.size()) return S_FALSE;
    *id = ids_[next_++];
    return S_OK;
  }

 private:
  std::vector<LONG> ids_;
  size_t next_ = 0;
};

class VersionClass final
    : public test_support::GeometryClassForwarder<test_support::TableForwarder<
          ComObject<IRowTable, IGeometryClass, IConnectivityBuildItem, IReconcileIdSets, IVersionedTableDifferences>>> {
 public:
  VersionClass(IRowTable* inner, std::string name, std::shared_ptr<VersionLog> log)
      : GeometryClassForwarder(inner), name_(std::move(name)), log_(std::move(log)) {
    for (auto& set : sets_) set = NewFidSet();
  }

  // The reconcile set `i` (0 first, 1 second, 2 third) the class keeps.
  IObjectIdSet* Set(int i) { return sets_[i].Get(); }
  void Fill(int i, std::initializer_list<LONG> ids) {
    for (LONG id : ids) Set(i)->Add(id);
  }

  // Passed on, noting the number of IDs ("GetRows 3").
  HRESULT GetRows(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    const HRESULT hr = Note("GetRows " + std::to_string(TypedArray(oids).Count()));
    return FAILED(hr) ? hr : inner_->GetRows(oids, recycling, cursor);
  }

  // IObjectClassSchema: the real class's (IGeometryClass's own go through the forwarder).
  HRESULT ObjectClassID(LONG* classId) override { return Geometry()->ObjectClassID(classId); }
  HRESULT RelationshipClasses(LONG role, IRelationshipClassEnumerator** enumerator) override {
    return Geometry()->RelationshipClasses(role, enumerator);
  }
  HRESULT AliasName(BSTR* name) override { return Geometry()->AliasName(name); }

  // IConnectivityBuildItem: the three setters keep the sets given, the hooks are noted; the
  // operations of other checks are not the reconcile's.
  HRESULT SetDifferenceSetKind0(IObjectIdSet* ids) override { return Keep(0, "Kind0", ids); }
  HRESULT SetDifferenceSetKind2(IObjectIdSet* ids) override { return Keep(1, "Kind2", ids); }
  HRESULT SetDifferenceSetKind1(IObjectIdSet* ids) override { return Keep(2, "Kind1", ids); }
  HRESULT PrepareReconcile() override { return Note("PrepareReconcile"); }
  HRESULT CompleteReconcile() override { return Note("CompleteReconcile"); }
  HRESULT RowSetA(IObjectIdSet** set) override { return ReturnNotImplemented(set); }
  HRESULT RowSetE(IObjectIdSet** set) override { return ReturnNotImplemented(set); }
  HRESULT RowSetF(IObjectIdSet** set) override { return ReturnNotImplemented(set); }
  HRESULT RowSetB(IObjectIdSet** set) override { return ReturnNotImplemented(set); }
  HRESULT RowSetG(IObjectIdSet** set) override { return ReturnNotImplemented(set); }
  HRESULT RowSetH(IObjectIdSet** set) override { return ReturnNotImplemented(set); }
  HRESULT RowSetI(IObjectIdSet** set) override { return ReturnNotImplemented(set); }
  HRESULT RowSetJ(IObjectIdSet** set) override { return ReturnNotImplemented(set); }
  HRESULT ConflictRowIds(IObjectIdSet** set) override { return ReturnNotImplemented(set); }
  HRESULT RowSetK(IObjectIdSet** set) override { return ReturnNotImplemented(set); }
  HRESULT RowSetL(IObjectIdSet** set) override { return ReturnNotImplemented(set); }
  HRESULT RowSetM(IObjectIdSet** set) override { return ReturnNotImplemented(set); }
  HRESULT RowSetN(IObjectIdSet** set) override { return ReturnNotImplemented(set); }
  HRESULT RowSetO(IObjectIdSet** set) override { return ReturnNotImplemented(set); }
  HRESULT OpenWork() override { return ReturnNotImplemented(); }
  HRESULT CloseWork() override { return ReturnNotImplemented(); }
  HRESULT AddRelatedObject(LONG oid) override { return ReturnNotImplemented(oid); }
  HRESULT MarkObjects(LONG mark, IObjectIdSet* ids) override { return ReturnNotImplemented(mark, ids); }
  HRESULT TestObjectKind(LONG oid, LONG kind, VARIANT_BOOL* is) override {
    return ReturnNotImplemented(oid, kind, is);
  }
  HRESULT TestPairKind(LONG first, LONG second, LONG kind, VARIANT_BOOL* is) override {
    return ReturnNotImplemented(first, second, kind, is);
  }
  HRESULT MarkFeature(LONG userId) override { return ReturnNotImplemented(userId); }
  HRESULT HasChangeState(LONG userId, LONG side, LONG kind, VARIANT_BOOL* has) override {
    return ReturnNotImplemented(userId, side, kind, has);
  }

  // IReconcileIdSets: the kept sets.
  HRESULT FirstIdSet(IObjectIdSet** set) override { return HandOut(0, set); }
  HRESULT SecondIdSet(IObjectIdSet** set) override { return HandOut(1, set); }
  HRESULT ThirdIdSet(IObjectIdSet** set) override { return HandOut(2, set); }

  // IVersionedTableDifferences: the rows of this file's table against `other`'s, by the values of
  // their attribute fields; noted with the filter's sub-fields ("Differences 2 OBJECTID").
  HRESULT Differences(IRowTable* other, LONG kind, IRowFilter* filter, IVersionDifferenceCursor** ids) override {
    *ids = nullptr;
    BString subFields;
    if (filter) filter->SubFields(&subFields);
    HRESULT hr = Note("Differences " + std::to_string(kind) + " " + Narrow(subFields));
    if (FAILED(hr)) return hr;
    const auto here = RowTexts(inner_.Get());
    const auto there = RowTexts(other);
    // Kind 0: only here; kind 1: only there; kind 2: in both with other values.
    const auto& from = kind == 1 ? there : here;
    const auto& to = kind == 1 ? here : there;
    std::vector<LONG> found;
    for (const auto& [id, text] : from) {
      const auto counterpart = to.find(id);
      if (kind == 2 ? counterpart != to.end() && counterpart->second != text : counterpart == to.end())
        found.push_back(id);
    }
    *ids = NewComObject<DifferenceCursor>(std::move(found));
    return S_OK;
  }

  bool hidesVersioning = false;  // answers none of the three versioning interfaces

 protected:
  void* FindInterface(REFIID iid) noexcept override {
    if (hidesVersioning && (iid == IID_IConnectivityBuildItem || iid == IID_IReconcileIdSets ||
                            iid == IID_IVersionedTableDifferences))
      return nullptr;
    return TableForwarder::FindInterface(iid);
  }
  HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override { return inner_->QueryInterface(iid, out); }

 private:
  HRESULT Note(const std::string& entry) { return log_->Note(name_ + " " + entry); }
  HRESULT Keep(int i, const char* what, IObjectIdSet* ids) {
    const HRESULT hr = Note(std::string(what) + MemberText(ids));
    if (SUCCEEDED(hr)) sets_[i].Assign(ids);
    return hr;
  }
  HRESULT HandOut(int i, IObjectIdSet** set) {
    *set = InterfacePtr<IObjectIdSet>(sets_[i]).Detach();
    return S_OK;
  }
  // Every row of `table` by ID: the text of its values but the shape and the ID.
  static std::map<LONG, std::string> RowTexts(IRowTable* table) {
    std::map<LONG, std::string> texts;
    InterfacePtr<IRowCursor> rows;
    EXPECT_EQ(table->Search(nullptr, VARIANT_FALSE, rows.Reset()), S_OK);
    InterfacePtr<IStoredRow> row;
    while (rows && rows->NextRow(row.Reset()) == S_OK && row) {
      auto values = InterfacePtr<IRowValues>::ConstructQuery(row);
      InterfacePtr<IFieldList> fields;
      LONG count = 0, id = -1;
      EXPECT_EQ(values->Fields(fields.Reset()), S_OK);
      fields->FieldCount(&count);
      row->OID(&id);
      std::string text;
      for (LONG i = 0; i < count; ++i) {
        InterfacePtr<IFieldDefinition> field;
        LONG type = -1;
        fields->FieldAt(i, field.Reset());
        field->Type(&type);
        if (type == kFieldTypeGeometry || type == kFieldTypeOID) continue;
        Variant value;
        values->GetValue(i, &value);
        Variant asText;
        text += VariantChangeType(&asText, &value, 0, VT_BSTR) == S_OK ? Utf16ToUtf8(asText.bstrVal) + "|" : "null|";
      }
      texts[id] = text;
    }
    return texts;
  }

  std::string name_;
  std::shared_ptr<VersionLog> log_;
  InterfacePtr<IObjectIdSet> sets_[3];
};

class VersionWorkspace;

// The object base of VersionDataset, holding the real dataset for DatasetForwarder.
class VersionDatasetBase : public ComObject<IFeatureDataset, Via<IDataset, IFeatureDataset>, IClassContainer,
                                            IUnfilteredClassLookup, IDatasetTopologies> {
 protected:
  explicit VersionDatasetBase(IFeatureDataset* inner) : ComObjectOn(nullptr), inner_(inner) {}
  InterfacePtr<IFeatureDataset> inner_;
};

class VersionDataset final : public test_support::DatasetForwarder<VersionDatasetBase> {
 public:
  VersionDataset(IFeatureDataset* inner, IWorkspace* workspace, std::string version, std::shared_ptr<VersionLog> log)
      : DatasetForwarder(inner), workspace_(workspace), version_(std::move(version)), log_(std::move(log)) {}
  ~VersionDataset() override {
    // As a feature dataset ends its topology: unlinked, then the creation's references given back.
    if (link_) link_->SetOwnerDataset(nullptr);
    link_ = nullptr;
    topology_ = nullptr;
  }

  // The dressed class `name` (a member class or an error table), made now when not yet.
  VersionClass& Class(const char16_t* name) {
    InterfacePtr<IGeometryClass> found;
    EXPECT_EQ(UnfilteredClassByName(BString(name), found.Reset()), S_OK);
    return *static_cast<VersionClass*>(Dressed(found.Get()));
  }

  // IDataset: the real dataset's (DatasetForwarder), but for the workspace.
  HRESULT Workspace(IWorkspace** workspace) override {
    *workspace = workspace_;
    workspace_->AddRef();
    return S_OK;
  }
  HRESULT CreateFeatureClassInDataset(BSTR name, IFieldListEdit* fields, const GUID* instanceClassId,
                                      const GUID* extensionClassId, LONG featureType, BSTR shapeFieldName,
                                      BSTR keyword, IGeometryClass** featureClass) override {
    return inner_->CreateFeatureClassInDataset(name, fields, instanceClassId, extensionClassId, featureType,
                                               shapeFieldName, keyword, featureClass);
  }

  // IClassContainer and IUnfilteredClassLookup: the real dataset's classes, dressed.
  HRESULT ClassAt(LONG index, IGeometryClass** featureClass) override {
    return DressAnswer(Container()->ClassAt(index, featureClass), featureClass);
  }
  HRESULT ClassByID(LONG classId, IGeometryClass** featureClass) override {
    return DressAnswer(Container()->ClassByID(classId, featureClass), featureClass);
  }
  HRESULT ClassByName(BSTR name, IGeometryClass** featureClass) override {
    return DressAnswer(Container()->ClassByName(name, featureClass), featureClass);
  }
  HRESULT ClassCount(LONG* count) override { return Container()->ClassCount(count); }
  HRESULT Classes(IEnumDatasetClasses** classes) override { return Container()->Classes(classes); }
  HRESULT UnfilteredClassByName(BSTR name, IGeometryClass** featureClass) override {
    return DressAnswer(Lookup()->UnfilteredClassByName(name, featureClass), featureClass);
  }
  HRESULT UnfilteredClassByID(LONG classId, IGeometryClass** featureClass) override {
    return DressAnswer(Lookup()->UnfilteredClassByID(classId, featureClass), featureClass);
  }

  // IDatasetTopologies: by name, a Topology over this double made on the first call, with the
  // stored topology's settings; the rest is not the reconcile's.
  HRESULT GetTopologyByName(BSTR name, ITopologyDataset** topology) override {
    *topology = nullptr;
    HRESULT hr = log_->Note(version_ + " topology " + Narrow(name));
    if (FAILED(hr) || (!topology_ && FAILED(hr = MakeTopology(name)))) return hr;
    *topology = InterfacePtr<ITopologyDataset>(topology_).Detach();
    return S_OK;
  }
  HRESULT GetTopologyByIndex(LONG index, ITopologyDataset** topology) override {
    return ReturnNotImplemented(index, topology);
  }
  HRESULT GetTopologyByID(LONG id, ITopologyDataset** topology) override { return ReturnNotImplemented(id, topology); }
  HRESULT CountTopologies(LONG* count) override { return ReturnNotImplemented(count); }
  HRESULT CreateTopologyInDataset(BSTR name, double tolerance, LONG maxErrors, BSTR keyword,
                                  ITopologyDataset** topology) override {
    return ReturnNotImplemented(name, tolerance, maxErrors, keyword, topology);
  }
  HRESULT GetMinimumClusterTolerance(double* tolerance) override { return ReturnNotImplemented(tolerance); }
  HRESULT GetMinimumClusterToleranceAgain(double* tolerance) override { return ReturnNotImplemented(tolerance); }
  HRESULT GetMaximumClusterTolerance(double* tolerance) override { return ReturnNotImplemented(tolerance); }

 protected:
  HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override { return inner_->QueryInterface(iid, out); }

 private:
  InterfacePtr<IClassContainer> Container() { return InterfacePtr<IClassContainer>::ConstructQuery(inner_); }
  InterfacePtr<IUnfilteredClassLookup> Lookup() { return InterfacePtr<IUnfilteredClassLookup>::ConstructQuery(inner_); }

  // The dressed class of `real`, made on first sight; the dirty-area class stays the provider's.
  IGeometryClass* Dressed(IGeometryClass* real) {
    BString name;
    InterfacePtr<IDataset>::ConstructQuery(real)->Name(&name);
    const std::string key = Narrow(name);
    if (key.ends_with("_DirtyAreas")) return real;
    auto found = classes_.find(key);
    if (found == classes_.end()) {
      auto* made = NewComObject<VersionClass>(InterfacePtr<IRowTable>::ConstructQuery(real).Get(),
                                              version_ + " " + key, log_);
      InterfacePtr<IGeometryClass> dressed;
      dressed.Attach(static_cast<IGeometryClass*>(made));
      found = classes_.emplace(key, dressed).first;
    }
    return found->second.Get();
  }
  HRESULT DressAnswer(HRESULT hr, IGeometryClass** featureClass) {
    if (FAILED(hr) || !*featureClass) return hr;
    InterfacePtr<IGeometryClass> real;
    real.Attach(*featureClass);
    *featureClass = InterfacePtr<IGeometryClass>(Dressed(real.Get())).Detach();
    return hr;
  }
  // A Topology made by class ID and initialised over this double with the stored one's settings.
  HRESULT MakeTopology(BSTR name) {
    InterfacePtr<ITopologyDataset> stored;
    HRESULT hr = InterfacePtr<IDatasetTopologies>::ConstructQuery(inner_)->GetTopologyByName(name, stored.Reset());
    if (FAILED(hr)) return hr;
    LONG id = 0, maxErrors = 0;
    double tolerance = 0;
    BString keyword;
    stored->TopologyID(&id);
    stored->GetClusterTolerance(&tolerance);
    stored->MaxErrorCount(&maxErrors);
    InterfacePtr<ITopologyDefinition>::ConstructQuery(stored)->ConfigurationKeyword(&keyword);
    // Only the references kept here stay on the topology's own count: once linked, its AddRef and
    // Release go to this dataset.
    if (FAILED(hr = topology_.CreateInstance(CLSID_Topology, nullptr, CLSCTX_INPROC_SERVER))) return hr;
    link_ = InterfacePtr<IOwnerDatasetLink>::ConstructQuery(topology_);
    ITopologyDefinition* definition = InterfacePtr<ITopologyDefinition>::ConstructQuery(topology_).Get();
    return definition->InitTopology(static_cast<IFeatureDataset*>(this), id, name, tolerance, maxErrors, nullptr,
                                    VARIANT_FALSE, VARIANT_FALSE, keyword);
  }

  IWorkspace* workspace_;  // not held: the workspace holds this dataset
  std::string version_;
  std::shared_ptr<VersionLog> log_;
  std::map<std::string, InterfacePtr<IGeometryClass>> classes_;
  // The creation's references, on the topology's own count.
  InterfacePtr<ITopologyDataset> topology_;
  InterfacePtr<IOwnerDatasetLink> link_;
};

class VersionWorkspace final
    : public test_support::WorkspaceForwarder<
          ComObject<IWorkspace, IWorkspaceTableAccess, IWorkspaceVersionAccess, IWorkspaceReconcile>> {
 public:
  VersionWorkspace(IWorkspace* own, std::string version, std::shared_ptr<VersionLog> log)
      : WorkspaceForwarder(own), version_(std::move(version)), log_(std::move(log)) {}

  // A new double over `own` as IWorkspace.
  static InterfacePtr<IWorkspace> Over(IWorkspace* own, std::string version, std::shared_ptr<VersionLog> log) {
    InterfacePtr<IWorkspace> made;
    made.Attach(static_cast<IWorkspace*>(NewComObject<VersionWorkspace>(own, std::move(version), std::move(log))));
    return made;
  }
  static VersionWorkspace& Of(IWorkspace* workspace) { return *static_cast<VersionWorkspace*>(workspace); }

  // The dressed feature dataset `name`.
  VersionDataset& Dataset(const char16_t* name) {
    InterfacePtr<IFeatureDataset> dataset;
    EXPECT_EQ(OpenFeatureDataset(BString(name), dataset.Reset()), S_OK);
    return *static_cast<VersionDataset*>(dataset.Get());
  }

  InterfacePtr<IWorkspace> base, source, prior;  // the related versions, handed out as they are

  // IWorkspaceTableAccess: feature datasets dressed; the rest the file's.
  HRESULT OpenFeatureDataset(BSTR name, IFeatureDataset** dataset) override {
    *dataset = nullptr;
    const std::string key = Narrow(name);
    auto found = datasets_.find(key);
    if (found == datasets_.end()) {
      InterfacePtr<IFeatureDataset> real;
      const HRESULT hr = Access()->OpenFeatureDataset(name, real.Reset());
      if (FAILED(hr)) return hr;
      InterfacePtr<IFeatureDataset> dressed;
      dressed.Attach(static_cast<IFeatureDataset*>(NewComObject<VersionDataset>(
          real.Get(), static_cast<IWorkspace*>(this), version_, log_)));
      found = datasets_.emplace(key, dressed).first;
    }
    *dataset = InterfacePtr<IFeatureDataset>(found->second).Detach();
    return S_OK;
  }
  // IWorkspaceVersionAccess: base, source and prior as set; the current version is this one.
  HRESULT BaseWorkspace(IWorkspace** workspace) override { return Hand("base", base, workspace); }
  HRESULT FirstSideWorkspace(IWorkspace** workspace) override { return Hand("source", source, workspace); }
  HRESULT SecondSideWorkspace(IWorkspace** workspace) override { return Hand("prior", prior, workspace); }
  HRESULT CurrentWorkspace(IWorkspace** workspace) override { return ReturnNotImplemented(workspace); }

  // IWorkspaceReconcile: noted as "<version> Apply <table> <argument> |<first>|<second>|<third>".
  HRESULT ApplyDifferenceSets(IRowTable* table, IUnknown* argument, IObjectIdSet* first, IObjectIdSet* second,
                              IObjectIdSet* third) override {
    BString name;
    InterfacePtr<IDataset>::ConstructQuery(table)->Name(&name);
    lastArgument = argument;
    return log_->Note(version_ + " Apply " + Narrow(name) + " |" + MemberText(first) + " |" +
                      MemberText(second) + " |" + MemberText(third));
  }
  IUnknown* lastArgument = nullptr;  // not held: compared only

 private:
  HRESULT Hand(const char* which, const InterfacePtr<IWorkspace>& workspace, IWorkspace** out) {
    *out = nullptr;
    const HRESULT hr = log_->Note(version_ + " " + which);
    if (FAILED(hr)) return hr;
    *out = InterfacePtr<IWorkspace>(workspace).Detach();
    return workspace ? S_OK : E_FAIL;
  }

  std::string version_;
  std::shared_ptr<VersionLog> log_;
  std::map<std::string, InterfacePtr<IFeatureDataset>> datasets_;
};

}  // namespace topology_reconcile_test
