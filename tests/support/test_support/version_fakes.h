// Fakes for the version checks of the relationship classes, over real geodatabase files (SQLite
// keeps no versions):
//   - ChangeSetTable: a class or relationship table of the SQLite provider whose IRowTable and
//     IObjectClassSchema go to the real table unchanged (its other interfaces are the real
//     table's), dressed with the change sets of a versioning provider: IConnectivityBuildItem's
//     fourteen sets A..N and IClassIdSets' eight sets A..H, each a FIDSet the test fills and reads.
//     It writes every set it hands out and every call of the item into a log shared with its
//     workspace ("Parcels C" for set C, "Parcels class C" for IClassIdSets' set C, "Parcels OpenWork",
//     "Parcels Add 7", "Parcels Mark 1: 3 4", "Parcels Kind 3 1", "Parcels Pair 3 4 2", and
//     "Parcels GetRows 1000" for the rows it is asked for by ID), and answers
//     a failure (kFakeFailure) for the one log entry the test names in `failOn`.
//   - VersionWorkspace: the workspace a checked relationship class lives in. It forwards to the
//     class's own workspace (its file), hands out two further workspaces as the first and second
//     version workspaces (IVersionWorkspaces: BaseWorkspace, FirstSideWorkspace) and itself as the
//     current one (IWorkspaceVersion). Its tables, classes and relationship classes are
//     ChangeSetTables, one per name for the workspace's life, so that the class's checks and the
//     test see the same sets.
// Both hold what they are given; the test's thread.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "com/typed_array.h"
#include "interfaces/classes.h"
#include "interfaces/provider.h"
#include "interfaces/tables.h"
#include "interfaces/versions.h"
#include "interfaces/workspace.h"
#include "test_support/sqlite_fixture.h"
#include "test_support/table_forwarder.h"

namespace sqlite_test {

// The code a fake answers for the call the test makes fail.
inline constexpr HRESULT kFakeFailure = E_ABORT;

using VersionLog = std::vector<std::string>;

// The members of `set` in ascending order.
inline std::vector<LONG> Members(IObjectIdSet* set) {
  std::vector<LONG> ids;
  LONG id = -1;
  set->Reset();
  while (set->Next(&id) == S_OK) ids.push_back(id);
  return ids;
}

class ChangeSetTable final : public test_support::TableForwarder<
                                 ComObject<IRowTable, IObjectClassSchema, IConnectivityBuildItem, IClassIdSets>> {
 public:
  ChangeSetTable(IRowTable* inner, std::string name, std::shared_ptr<VersionLog> log)
      : TableForwarder(inner), name_(std::move(name)), log_(std::move(log)) {
    for (auto& set : itemSets_) EXPECT_EQ(set.CreateInstance(CLSID_FIDSet, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    for (auto& set : classSets_) EXPECT_EQ(set.CreateInstance(CLSID_FIDSet, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  }

  // IConnectivityBuildItem's set `letter` ('A'..'N'), IClassIdSets' ('A'..'H').
  IObjectIdSet* Set(char letter) { return itemSets_[letter - 'A'].Get(); }
  IObjectIdSet* ClassSet(char letter) { return classSets_[letter - 'A'].Get(); }
  void Fill(char letter, std::initializer_list<LONG> ids) {
    for (LONG id : ids) Set(letter)->Add(id);
  }
  void FillClassSet(char letter, std::initializer_list<LONG> ids) {
    for (LONG id : ids) ClassSet(letter)->Add(id);
  }

  std::string failOn;                          // the log entry (without the name) that fails
  std::set<std::pair<LONG, LONG>> objectKinds;  // (oid, kind) TestObjectKind answers true for
  std::set<std::tuple<LONG, LONG, LONG>> pairKinds;  // (first, second, kind) for TestPairKind

  // Passed on, noting the number of IDs ("GetRows 3").
  HRESULT GetRows(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    Note("GetRows " + std::to_string(TypedArray(oids).Count()));
    return inner_->GetRows(oids, recycling, cursor);
  }

  // IObjectClassSchema's own operations: the real class's.
  HRESULT ObjectClassID(LONG* classId) override { return Class()->ObjectClassID(classId); }
  HRESULT RelationshipClasses(LONG role, IRelationshipClassEnumerator** enumerator) override {
    return Class()->RelationshipClasses(role, enumerator);
  }
  HRESULT AliasName(BSTR* name) override { return Class()->AliasName(name); }

  // IConnectivityBuildItem: the sets by position.
  HRESULT RowSetA(IObjectIdSet** set) override { return HandOut('A', set); }
  HRESULT RowSetE(IObjectIdSet** set) override { return HandOut('B', set); }
  HRESULT RowSetF(IObjectIdSet** set) override { return HandOut('C', set); }
  HRESULT RowSetB(IObjectIdSet** set) override { return HandOut('D', set); }
  HRESULT RowSetG(IObjectIdSet** set) override { return HandOut('E', set); }
  HRESULT RowSetH(IObjectIdSet** set) override { return HandOut('F', set); }
  HRESULT RowSetI(IObjectIdSet** set) override { return HandOut('G', set); }
  HRESULT RowSetJ(IObjectIdSet** set) override { return HandOut('H', set); }
  HRESULT ConflictRowIds(IObjectIdSet** set) override { return HandOut('I', set); }
  HRESULT RowSetK(IObjectIdSet** set) override { return HandOut('J', set); }
  HRESULT RowSetL(IObjectIdSet** set) override { return HandOut('K', set); }
  HRESULT RowSetM(IObjectIdSet** set) override { return HandOut('L', set); }
  HRESULT RowSetN(IObjectIdSet** set) override { return HandOut('M', set); }
  HRESULT RowSetO(IObjectIdSet** set) override { return HandOut('N', set); }
  HRESULT OpenWork() override { return Note("OpenWork"); }
  HRESULT CloseWork() override { return Note("CloseWork"); }
  HRESULT AddRelatedObject(LONG oid) override { return Note("Add " + std::to_string(oid)); }
  HRESULT MarkObjects(LONG mark, IObjectIdSet* ids) override {
    std::string entry = "Mark " + std::to_string(mark) + ":";
    for (LONG id : Members(ids)) entry += " " + std::to_string(id);
    return Note(entry);
  }
  HRESULT TestObjectKind(LONG oid, LONG kind, VARIANT_BOOL* is) override {
    *is = objectKinds.count({oid, kind}) ? VARIANT_TRUE : VARIANT_FALSE;
    return Note("Kind " + std::to_string(oid) + " " + std::to_string(kind));
  }
  HRESULT TestPairKind(LONG first, LONG second, LONG kind, VARIANT_BOOL* is) override {
    *is = pairKinds.count({first, second, kind}) ? VARIANT_TRUE : VARIANT_FALSE;
    return Note("Pair " + std::to_string(first) + " " + std::to_string(second) + " " + std::to_string(kind));
  }
  // The reconcile's operations are not the checks'.
  HRESULT SetDifferenceSetKind0(IObjectIdSet* ids) override { return ReturnNotImplemented(ids); }
  HRESULT SetDifferenceSetKind2(IObjectIdSet* ids) override { return ReturnNotImplemented(ids); }
  HRESULT SetDifferenceSetKind1(IObjectIdSet* ids) override { return ReturnNotImplemented(ids); }
  HRESULT PrepareReconcile() override { return ReturnNotImplemented(); }
  HRESULT CompleteReconcile() override { return ReturnNotImplemented(); }
  HRESULT MarkFeature(LONG userId) override { return ReturnNotImplemented(userId); }
  HRESULT HasChangeState(LONG userId, LONG side, LONG kind, VARIANT_BOOL* has) override {
    return ReturnNotImplemented(userId, side, kind, has);
  }

  // IClassIdSets.
  HRESULT IdSetA(IObjectIdSet** set) override { return HandOutClassSet('A', set); }
  HRESULT IdSetB(IObjectIdSet** set) override { return HandOutClassSet('B', set); }
  HRESULT IdSetC(IObjectIdSet** set) override { return HandOutClassSet('C', set); }
  HRESULT IdSetD(IObjectIdSet** set) override { return HandOutClassSet('D', set); }
  HRESULT IdSetE(IObjectIdSet** set) override { return HandOutClassSet('E', set); }
  HRESULT IdSetF(IObjectIdSet** set) override { return HandOutClassSet('F', set); }
  HRESULT IdSetG(IObjectIdSet** set) override { return HandOutClassSet('G', set); }
  HRESULT IdSetH(IObjectIdSet** set) override { return HandOutClassSet('H', set); }

 protected:
  HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override { return inner_->QueryInterface(iid, out); }

 private:
  InterfacePtr<IObjectClassSchema> Class() { return InterfacePtr<IObjectClassSchema>::ConstructQuery(inner_); }
  HRESULT Note(const std::string& entry) {
    log_->push_back(name_ + " " + entry);
    return entry == failOn ? kFakeFailure : S_OK;
  }
  HRESULT HandOut(char letter, IObjectIdSet** set) {
    *set = nullptr;
    const HRESULT hr = Note(std::string(1, letter));
    if (SUCCEEDED(hr)) *set = InterfacePtr<IObjectIdSet>(itemSets_[letter - 'A']).Detach();
    return hr;
  }
  HRESULT HandOutClassSet(char letter, IObjectIdSet** set) {
    *set = nullptr;
    const HRESULT hr = Note("class " + std::string(1, letter));
    if (SUCCEEDED(hr)) *set = InterfacePtr<IObjectIdSet>(classSets_[letter - 'A']).Detach();
    return hr;
  }

  std::string name_;
  std::shared_ptr<VersionLog> log_;
  InterfacePtr<IObjectIdSet> itemSets_[14];
  InterfacePtr<IObjectIdSet> classSets_[8];
};

class VersionWorkspace final
    : public ComObject<IWorkspace, IWorkspaceTableAccess, IReconcileWorkspaces, IWorkspaceVersion> {
 public:
  // Forwards to `own`; `first` and `second` are the first and second version workspaces.
  VersionWorkspace(IWorkspace* own, IWorkspace* first, IWorkspace* second)
      : ComObjectOn(nullptr), first(first), second(second), own_(own) {}

  // A new workspace as IWorkspace.
  static InterfacePtr<IWorkspace> Over(IWorkspace* own, IWorkspace* first, IWorkspace* second) {
    InterfacePtr<IWorkspace> made;
    made.Attach(static_cast<IWorkspace*>(new VersionWorkspace(own, first, second)));
    return made;
  }
  static VersionWorkspace& Of(IWorkspace* workspace) { return *static_cast<VersionWorkspace*>(workspace); }

  // The dressed table of `name`, made now when not opened yet.
  ChangeSetTable& Table(const char16_t* name) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(Dressed(BString(name), nullptr, table.Reset()), S_OK);
    return *static_cast<ChangeSetTable*>(table.Get());
  }

  const std::shared_ptr<VersionLog> log = std::make_shared<VersionLog>();
  InterfacePtr<IWorkspace> first, second;  // handed out as they are when asked

  // IWorkspace: the own workspace's.
  HRESULT ConnectionProperties(IPropertyCollection** properties) override {
    return own_->ConnectionProperties(properties);
  }
  HRESULT WorkspaceFactory(IWorkspaceProviderFactory** factory) override { return own_->WorkspaceFactory(factory); }
  HRESULT DatasetsOfType(LONG type, IEnumDataset** datasets) override { return own_->DatasetsOfType(type, datasets); }
  HRESULT WorkspaceType(LONG* type) override { return own_->WorkspaceType(type); }
  HRESULT PathName(BSTR* path) override { return own_->PathName(path); }
  HRESULT RequiresDatasetOwnership(VARIANT_BOOL* required) override {
    return own_->RequiresDatasetOwnership(required);
  }
  HRESULT SkipsDictionaryLookups(VARIANT_BOOL* skips) override { return own_->SkipsDictionaryLookups(skips); }
  HRESULT Reserved8() override { return own_->Reserved8(); }
  HRESULT ExecuteSQL(BSTR statement) override { return own_->ExecuteSQL(statement); }

  // IWorkspaceTableAccess: tables, classes and relationship classes dressed; the rest the own
  // workspace's.
  HRESULT OpenTable(BSTR name, IRowTable** table) override { return Dressed(name, nullptr, table); }
  HRESULT CreateTable(BSTR name, IFieldList* fields, IUID* instanceClassId, IUID* extensionClassId, BSTR keyword,
                      IRowTable** table) override {
    return Access()->CreateTable(name, fields, instanceClassId, extensionClassId, keyword, table);
  }
  HRESULT OpenFeatureClass(BSTR name, IGeometryClass** featureClass) override {
    return Access()->OpenFeatureClass(name, featureClass);
  }
  HRESULT OpenClassByName(BSTR name, IObjectClassSchema** objectClass) override {
    InterfacePtr<IRowTable> table;
    const HRESULT hr = Dressed(name, nullptr, table.Reset());
    return FAILED(hr) ? hr : table->QueryInterface(IID_IObjectClassSchema, reinterpret_cast<void**>(objectClass));
  }
  HRESULT OpenFeatureDataset(BSTR name, IFeatureDataset** dataset) override {
    return Access()->OpenFeatureDataset(name, dataset);
  }
  HRESULT CreateFeatureClass(BSTR name, IFieldList* fields, IUID* instanceClassId, IUID* extensionClassId,
                             LONG featureType, BSTR shapeFieldName, BSTR keyword,
                             IGeometryClass** featureClass) override {
    return Access()->CreateFeatureClass(name, fields, instanceClassId, extensionClassId, featureType, shapeFieldName,
                                        keyword, featureClass);
  }
  HRESULT CreateQueryDefinition(IQueryDefinition** query) override { return Access()->CreateQueryDefinition(query); }
  HRESULT OpenQueryDefinition(BSTR name, IQueryDefinition* query, IUnknown** container) override {
    return Access()->OpenQueryDefinition(name, query, container);
  }
  HRESULT OpenRelationshipClass(BSTR name, IUnknown** relationshipClass) override {
    InterfacePtr<IUnknown> real;
    HRESULT hr = Access()->OpenRelationshipClass(name, real.Reset());
    if (FAILED(hr)) return hr;
    InterfacePtr<IRowTable> table;
    hr = Dressed(name, InterfacePtr<IRowTable>::ConstructQuery(real).Get(), table.Reset());
    return FAILED(hr) ? hr : table->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(relationshipClass));
  }
  HRESULT CreateRelationshipClass(BSTR name, IUnknown* origin, IUnknown* destination, IPropertyCollection* settings,
                                  IUnknown** relationshipClass) override {
    return Access()->CreateRelationshipClass(name, origin, destination, settings, relationshipClass);
  }

  // IVersionWorkspaces and IWorkspaceVersion.
  HRESULT BaseWorkspace(IWorkspace** workspace) override { return Hand(first, workspace); }
  HRESULT FirstSideWorkspace(IWorkspace** workspace) override { return Hand(second, workspace); }
  HRESULT SecondSideWorkspace(IWorkspace** workspace) override { return ReturnNotImplemented(workspace); }
  HRESULT CurrentWorkspace(IWorkspace** workspace) override {
    return Hand(InterfacePtr<IWorkspace>(static_cast<IWorkspace*>(this)), workspace);
  }

 protected:
  HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override { return own_->QueryInterface(iid, out); }

 private:
  InterfacePtr<IWorkspaceTableAccess> Access() { return InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(own_); }
  static HRESULT Hand(const InterfacePtr<IWorkspace>& workspace, IWorkspace** out) {
    *out = InterfacePtr<IWorkspace>(workspace).Detach();
    return workspace ? S_OK : E_FAIL;
  }
  // The dressed table of `name` (over `real`, or the own workspace's table of that name).
  HRESULT Dressed(BSTR name, IRowTable* real, IRowTable** table) {
    const std::u16string key = name ? std::u16string(name) : std::u16string();
    auto found = tables_.find(key);
    if (found == tables_.end()) {
      InterfacePtr<IRowTable> inner(real);
      if (!inner) {
        const HRESULT hr = Access()->OpenTable(name, inner.Reset());
        if (FAILED(hr)) return hr;
      }
      InterfacePtr<IRowTable> dressed;
      dressed.Attach(static_cast<IRowTable*>(new ChangeSetTable(inner.Get(), Utf16ToUtf8(key), log)));
      found = tables_.emplace(key, dressed).first;
    }
    *table = InterfacePtr<IRowTable>(found->second).Detach();
    return S_OK;
  }

  InterfacePtr<IWorkspace> own_;
  std::map<std::u16string, InterfacePtr<IRowTable>> tables_;
};

}  // namespace sqlite_test
