// Fakes standing in for a versioning provider (SQLite keeps no versions), over real geodatabase
// files: the library's version checks of relationship classes and the geometric network's reconcile
// run against them; nothing in the library replaces them.
//   - ChangeSets<Base>: the change sets of one class of a version workspace: IConnectivityBuildItem's
//     fourteen sets A..N (by position: RowSetA is A, RowSetE is B, RowSetF is C, ... ConflictRowIds
//     is I), IClassIdSets' eight sets A..H and IReconcileClassChanges' two sets of its own (RowSetC,
//     RowSetD; its first nine are the item's), each a FIDSet the test fills and reads. Every set it
//     hands out and every call of the item goes into a log shared with its workspace ("Parcels C" for
//     set C, "Parcels class C" for IClassIdSets' set C, "Parcels RowSetC", "Parcels OpenWork",
//     "Parcels Add 7", "Parcels Mark 1: 3 4", "Parcels Kind 3 1", "Parcels Pair 3 4 2", "Parcels
//     GetRows 1000" for the rows it is asked for by ID, "Valves PrepareReconcile", "Valves
//     CompleteReconcile", "Valves MarkFeature 4", "Valves Differences 0: 3 4", "Mains ResolveRow 7 -1");
//     it answers a failure (kFakeFailure) for the one log entry the test names in `failOn`.
//     HasChangeState answers from `changeStates` (user ID, side, kind) and is not logged.
//   - ChangeSetTable: a class or relationship table of the SQLite provider whose IRowTable and
//     IObjectClassSchema go to the real table unchanged (its other interfaces are the real
//     table's), dressed with the change sets.
//   - ChangeSetFeatureClass: a network feature class of the SQLite provider dressed the same way,
//     answering IGeometryClass and INetworkFeatureClass with the real class's operations but for its
//     geometric network, which is the one the test names (`network`, not held: the network's count is
//     its feature dataset's).
//   - VersionWorkspace: the workspace a checked class or a reconciled network lives in. It forwards to
//     its own workspace (its file), hands out three further workspaces as the version workspaces
//     (IReconcileWorkspaces: BaseWorkspace `first`, FirstSideWorkspace `second`, SecondSideWorkspace
//     `third`) and itself as the current one (IWorkspaceVersion; its own workspace answers
//     IWorkspaceIdentity). Its tables and classes are ChangeSetTables, its feature classes (through a
//     VersionFeatureDataset) ChangeSetFeatureClasses, one per name for the workspace's life, so that
//     the library and the test see the same sets.
//   - VersionFeatureDataset: a feature dataset of the SQLite provider whose workspace is a
//     VersionWorkspace and whose classes are that workspace's ChangeSetFeatureClasses; it opens a
//     geometric network over itself (OpenNetwork), owning it as a feature dataset does.
// All hold what they are given; the test's thread. No GoogleTest: the benchmarks use them too.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "com/typed_array.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/idsets.h"
#include "interfaces/network.h"
#include "interfaces/provider.h"
#include "interfaces/tables.h"
#include "interfaces/versions.h"
#include "interfaces/workspace.h"
#include "system/text.h"
#include "test_support/table_forwarder.h"
#include "test_support/workspace_forwarder.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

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

// The change sets, the log and the reconcile hooks of a dressed class; Base is a TableForwarder
// over an object base listing IConnectivityBuildItem, IClassIdSets and IReconcileClassChanges.
template <class Base>
class ChangeSets : public Base {
 public:
  // IConnectivityBuildItem's set `letter` ('A'..'N'), IClassIdSets' ('A'..'H'), and
  // IReconcileClassChanges' RowSetC and RowSetD ('C', 'D').
  IObjectIdSet* Set(char letter) { return itemSets_[letter - 'A'].Get(); }
  IObjectIdSet* ClassSet(char letter) { return classSets_[letter - 'A'].Get(); }
  IObjectIdSet* ReconcileSet(char letter) { return reconcileSets_[letter - 'C'].Get(); }
  void Fill(char letter, std::initializer_list<LONG> ids) {
    for (LONG id : ids) Set(letter)->Add(id);
  }
  void FillClassSet(char letter, std::initializer_list<LONG> ids) {
    for (LONG id : ids) ClassSet(letter)->Add(id);
  }

  std::string failOn;                          // the log entry (without the name) that fails
  std::set<std::pair<LONG, LONG>> objectKinds;  // (oid, kind) TestObjectKind answers true for
  std::set<std::tuple<LONG, LONG, LONG>> pairKinds;  // (first, second, kind) for TestPairKind
  std::set<std::tuple<LONG, LONG, LONG>> changeStates;  // (user ID, side, kind) for HasChangeState
  std::vector<LONG> marked;                    // the user IDs MarkFeature was given, in order

  // Passed on, noting the number of IDs ("GetRows 3").
  HRESULT GetRows(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    Note("GetRows " + std::to_string(TypedArray(oids).Count()));
    return this->inner_->GetRows(oids, recycling, cursor);
  }

  // IObjectClassSchema's own operations: the real class's.
  HRESULT ObjectClassID(LONG* classId) override { return Class()->ObjectClassID(classId); }
  HRESULT RelationshipClasses(LONG role, IRelationshipClassEnumerator** enumerator) override {
    return Class()->RelationshipClasses(role, enumerator);
  }
  HRESULT AliasName(BSTR* name) override { return Class()->AliasName(name); }

  // IConnectivityBuildItem (and IReconcileClassChanges' first nine): the sets by position.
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
  HRESULT MarkObjects(LONG mark, IObjectIdSet* ids) override { return Note("Mark " + std::to_string(mark) + ":" + Listed(ids)); }
  HRESULT TestObjectKind(LONG oid, LONG kind, VARIANT_BOOL* is) override {
    *is = objectKinds.count({oid, kind}) ? VARIANT_TRUE : VARIANT_FALSE;
    return Note("Kind " + std::to_string(oid) + " " + std::to_string(kind));
  }
  HRESULT TestPairKind(LONG first, LONG second, LONG kind, VARIANT_BOOL* is) override {
    *is = pairKinds.count({first, second, kind}) ? VARIANT_TRUE : VARIANT_FALSE;
    return Note("Pair " + std::to_string(first) + " " + std::to_string(second) + " " + std::to_string(kind));
  }
  // The difference sets are kept (kinds 0, 2 and 1 in that order of the operations).
  HRESULT SetDifferenceSetKind0(IObjectIdSet* ids) override { return KeepDifferences(0, ids); }
  HRESULT SetDifferenceSetKind2(IObjectIdSet* ids) override { return KeepDifferences(2, ids); }
  HRESULT SetDifferenceSetKind1(IObjectIdSet* ids) override { return KeepDifferences(1, ids); }
  HRESULT PrepareReconcile() override { return Note("PrepareReconcile"); }
  HRESULT CompleteReconcile() override { return Note("CompleteReconcile"); }
  HRESULT MarkFeature(LONG userId) override {
    marked.push_back(userId);
    return Note("MarkFeature " + std::to_string(userId));
  }
  HRESULT HasChangeState(LONG userId, LONG side, LONG kind, VARIANT_BOOL* has) override {
    if (!has) return E_POINTER;
    *has = changeStates.count({userId, side, kind}) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  // IReconcileClassChanges' own operations.
  HRESULT RowSetC(IObjectIdSet** set) override { return HandOutReconcileSet('C', set); }
  HRESULT RowSetD(IObjectIdSet** set) override { return HandOutReconcileSet('D', set); }
  // Notes "ResolveRow <oid> <flag>"; hands out nothing.
  HRESULT ResolveRow(LONG oid, VARIANT_BOOL flag, IUnknown** object) override {
    if (object) *object = nullptr;
    return Note("ResolveRow " + std::to_string(oid) + " " + std::to_string(flag));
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
  ChangeSets(IRowTable* inner, std::string name, std::shared_ptr<VersionLog> log)
      : Base(inner), name_(std::move(name)), log_(std::move(log)) {
    for (auto& set : itemSets_) MakeSet(set);
    for (auto& set : classSets_) MakeSet(set);
    for (auto& set : reconcileSets_) MakeSet(set);
  }

  HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override { return this->inner_->QueryInterface(iid, out); }

 private:
  InterfacePtr<IObjectClassSchema> Class() {
    return InterfacePtr<IObjectClassSchema>::ConstructQuery(this->inner_);
  }
  static void MakeSet(InterfacePtr<IObjectIdSet>& set) {
    // A set that cannot be made stays empty: handing it out then fails the caller's step.
    set.CreateInstance(CLSID_FIDSet, nullptr, CLSCTX_INPROC_SERVER);
  }
  static std::string Listed(IObjectIdSet* ids) {
    std::string listed;
    for (LONG id : Members(ids)) listed += " " + std::to_string(id);
    return listed;
  }
  HRESULT Note(const std::string& entry) {
    log_->push_back(name_ + " " + entry);
    return entry == failOn ? kFakeFailure : S_OK;
  }
  HRESULT KeepDifferences(int kind, IObjectIdSet* ids) {
    differenceSets[kind] = InterfacePtr<IObjectIdSet>(ids);
    return Note("Differences " + std::to_string(kind) + ":" + Listed(ids));
  }
  static HRESULT HandOutOf(const InterfacePtr<IObjectIdSet>& source, HRESULT hr, IObjectIdSet** set) {
    *set = nullptr;
    if (SUCCEEDED(hr)) *set = InterfacePtr<IObjectIdSet>(source).Detach();
    return hr;
  }
  HRESULT HandOut(char letter, IObjectIdSet** set) {
    return HandOutOf(itemSets_[letter - 'A'], Note(std::string(1, letter)), set);
  }
  HRESULT HandOutClassSet(char letter, IObjectIdSet** set) {
    return HandOutOf(classSets_[letter - 'A'], Note("class " + std::string(1, letter)), set);
  }
  HRESULT HandOutReconcileSet(char letter, IObjectIdSet** set) {
    return HandOutOf(reconcileSets_[letter - 'C'], Note("RowSet" + std::string(1, letter)), set);
  }

  std::string name_;
  std::shared_ptr<VersionLog> log_;
  InterfacePtr<IObjectIdSet> itemSets_[14];
  InterfacePtr<IObjectIdSet> classSets_[8];
  InterfacePtr<IObjectIdSet> reconcileSets_[2];

 public:
  InterfacePtr<IObjectIdSet> differenceSets[3];  // what SetDifferenceSetKind0/1/2 were given
};

class ChangeSetTable final
    : public ChangeSets<test_support::TableForwarder<ComObject<IRowTable, IObjectClassSchema, IConnectivityBuildItem,
                                                               IClassIdSets, IReconcileClassChanges>>> {
 public:
  ChangeSetTable(IRowTable* inner, std::string name, std::shared_ptr<VersionLog> log)
      : ChangeSets(inner, std::move(name), std::move(log)) {}
};

class ChangeSetFeatureClass final
    : public ChangeSets<test_support::GeometryClassForwarder<test_support::TableForwarder<
          ComObject<IRowTable, INetworkFeatureClass, Via<IGeometryClass, INetworkFeatureClass>,
                    Via<IObjectClassSchema, INetworkFeatureClass>, IConnectivityBuildItem, IClassIdSets,
                    IReconcileClassChanges>>>> {
 public:
  ChangeSetFeatureClass(IRowTable* inner, std::string name, std::shared_ptr<VersionLog> log)
      : ChangeSets(inner, std::move(name), std::move(log)) {}
  static ChangeSetFeatureClass& Of(IUnknown* featureClass) {
    InterfacePtr<INetworkFeatureClass> found(InterfacePtr<INetworkFeatureClass>::ConstructQuery(featureClass));
    return *static_cast<ChangeSetFeatureClass*>(found.Get());
  }

  IUnknown* network = nullptr;  // what GeometricNetwork hands out (not held)

  // INetworkFeatureClass: the test's network; the rest the real class's.
  HRESULT GeometricNetwork(IUnknown** out) override {
    *out = network;
    if (network) network->AddRef();
    return S_OK;
  }
  HRESULT WeightIdOfField(LONG fieldIndex, LONG* weightId) override { return Real()->WeightIdOfField(fieldIndex, weightId); }
  HRESULT AncillaryRole(LONG* role) override { return Real()->AncillaryRole(role); }

 private:
  InterfacePtr<INetworkFeatureClass> Real() {
    return InterfacePtr<INetworkFeatureClass>::ConstructQuery(inner_);
  }
};

class VersionWorkspace final
    : public test_support::WorkspaceForwarder<
          ComObject<IWorkspace, IWorkspaceTableAccess, IReconcileWorkspaces, IWorkspaceVersion>> {
 public:
  // Forwards to `own`; `first`, `second` and `third` are the version workspaces.
  VersionWorkspace(IWorkspace* own, IWorkspace* first, IWorkspace* second, IWorkspace* third)
      : WorkspaceForwarder(own), first(first), second(second), third(third) {}

  // A new workspace as IWorkspace.
  static InterfacePtr<IWorkspace> Over(IWorkspace* own, IWorkspace* first, IWorkspace* second,
                                       IWorkspace* third = nullptr) {
    InterfacePtr<IWorkspace> made;
    made.Attach(static_cast<IWorkspace*>(new VersionWorkspace(own, first, second, third)));
    return made;
  }
  static VersionWorkspace& Of(IWorkspace* workspace) { return *static_cast<VersionWorkspace*>(workspace); }

  // The dressed table of `name`, made now when not opened yet.
  ChangeSetTable& Table(const char16_t* name) {
    InterfacePtr<IRowTable> table;
    Dressed(BString(name), nullptr, table.Reset());
    return *static_cast<ChangeSetTable*>(table.Get());
  }

  // The dressed feature class over `real` (a class of the own workspace named `name`), made now when
  // not dressed yet.
  ChangeSetFeatureClass& FeatureClass(const std::u16string& name, IGeometryClass* real) {
    auto found = featureClasses_.find(name);
    if (found == featureClasses_.end()) {
      InterfacePtr<IRowTable> dressed;
      dressed.Attach(static_cast<IRowTable*>(
          new ChangeSetFeatureClass(InterfacePtr<IRowTable>::ConstructQuery(real).Get(), Utf16ToUtf8(name), log)));
      found = featureClasses_.emplace(name, dressed).first;
    }
    return *static_cast<ChangeSetFeatureClass*>(found->second.Get());
  }

  const std::shared_ptr<VersionLog> log = std::make_shared<VersionLog>();
  InterfacePtr<IWorkspace> first, second, third;  // handed out as they are when asked

  // IWorkspaceTableAccess: tables, classes and relationship classes dressed; the rest the own
  // workspace's.
  HRESULT OpenTable(BSTR name, IRowTable** table) override { return Dressed(name, nullptr, table); }
  HRESULT OpenClassByName(BSTR name, IObjectClassSchema** objectClass) override {
    InterfacePtr<IRowTable> table;
    const HRESULT hr = Dressed(name, nullptr, table.Reset());
    return FAILED(hr) ? hr : table->QueryInterface(IID_IObjectClassSchema, reinterpret_cast<void**>(objectClass));
  }
  HRESULT OpenRelationshipClass(BSTR name, IUnknown** relationshipClass) override {
    InterfacePtr<IUnknown> real;
    HRESULT hr = Access()->OpenRelationshipClass(name, real.Reset());
    if (FAILED(hr)) return hr;
    InterfacePtr<IRowTable> table;
    hr = Dressed(name, InterfacePtr<IRowTable>::ConstructQuery(real).Get(), table.Reset());
    return FAILED(hr) ? hr : table->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(relationshipClass));
  }
  // IVersionWorkspaces and IWorkspaceVersion.
  HRESULT BaseWorkspace(IWorkspace** workspace) override { return Hand(first, workspace); }
  HRESULT FirstSideWorkspace(IWorkspace** workspace) override { return Hand(second, workspace); }
  HRESULT SecondSideWorkspace(IWorkspace** workspace) override { return Hand(third, workspace); }
  HRESULT CurrentWorkspace(IWorkspace** workspace) override {
    return Hand(InterfacePtr<IWorkspace>(static_cast<IWorkspace*>(this)), workspace);
  }

 private:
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

  std::map<std::u16string, InterfacePtr<IRowTable>> tables_;
  std::map<std::u16string, InterfacePtr<IRowTable>> featureClasses_;
};

class VersionFeatureDataset final : public ComObject<IDataset, IClassContainer, ISpatialExtentSource> {
 public:
  // Wraps `real` (a feature dataset of `versions`' own workspace).
  VersionFeatureDataset(IFeatureDataset* real, IWorkspace* versions)
      : ComObjectOn(nullptr), real_(InterfacePtr<IUnknown>(real)), versions_(versions) {}

  static InterfacePtr<IDataset> Over(IFeatureDataset* real, IWorkspace* versions) {
    InterfacePtr<IDataset> made;
    made.Attach(static_cast<IDataset*>(new VersionFeatureDataset(real, versions)));
    return made;
  }
  static VersionFeatureDataset& Of(IDataset* dataset) { return *static_cast<VersionFeatureDataset*>(dataset); }

  // Opens network `networkId` named `name` over this dataset as a feature dataset does, the member
  // classes dressed with it as their network. The network's count is this dataset's from then on.
  HRESULT OpenNetwork(LONG networkId, const char16_t* name, IGeometricNetworkAccess** network) {
    InterfacePtr<IGeometricNetworkAccess> access;
    HRESULT hr = access.CreateInstance(CLSID_GeometricNetwork, nullptr, CLSCTX_INPROC_SERVER);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = access->OpenNetworkWithoutKeyword(static_cast<IDataset*>(this), networkId, BString(name),
                                                      Variant(), VARIANT_FALSE)))
      return hr;
    network_ = access.Detach();  // its own reference; every other one is this dataset's now
    access = InterfacePtr<IGeometricNetworkAccess>(network_);
    auto container = InterfacePtr<IClassContainer>::ConstructQuery(access);
    LONG count = 0;
    container->ClassCount(&count);
    for (LONG i = 0; i < count; ++i) {
      InterfacePtr<IGeometryClass> member;
      if (SUCCEEDED(container->ClassAt(i, member.Reset())))
        ChangeSetFeatureClass::Of(member.Get()).network = access.Get();
    }
    *network = access.Detach();
    return S_OK;
  }

  // IDataset: the real dataset's, but for its workspace.
  HRESULT Name(BSTR* name) override { return Real<IDataset>()->Name(name); }
  HRESULT FullName(INameMoniker** name) override { return Real<IDataset>()->FullName(name); }
  HRESULT BrowseName(BSTR* name) override { return Real<IDataset>()->BrowseName(name); }
  HRESULT SetBrowseName(BSTR name) override { return Real<IDataset>()->SetBrowseName(name); }
  HRESULT Type(LONG* type) override { return Real<IDataset>()->Type(type); }
  HRESULT Category(BSTR* category) override { return Real<IDataset>()->Category(category); }
  HRESULT Subsets(IEnumDataset** subsets) override { return Real<IDataset>()->Subsets(subsets); }
  HRESULT Workspace(IWorkspace** workspace) override {
    *workspace = InterfacePtr<IWorkspace>(versions_).Detach();
    return S_OK;
  }
  HRESULT PropertySet(IPropertyCollection** properties) override { return Real<IDataset>()->PropertySet(properties); }
  HRESULT CanCopy(VARIANT_BOOL* can) override { return Real<IDataset>()->CanCopy(can); }
  HRESULT Copy(BSTR copyName, IWorkspace* target, IDataset** copy) override {
    return Real<IDataset>()->Copy(copyName, target, copy);
  }
  HRESULT CanDelete(VARIANT_BOOL* can) override { return Real<IDataset>()->CanDelete(can); }
  HRESULT Delete() override { return Real<IDataset>()->Delete(); }
  HRESULT CanRename(VARIANT_BOOL* can) override { return Real<IDataset>()->CanRename(can); }
  HRESULT Rename(BSTR name) override { return Real<IDataset>()->Rename(name); }

  // IClassContainer: the real classes dressed by the version workspace.
  HRESULT ClassAt(LONG index, IGeometryClass** featureClass) override {
    InterfacePtr<IGeometryClass> real;
    const HRESULT hr = Real<IClassContainer>()->ClassAt(index, real.Reset());
    return FAILED(hr) ? hr : Dress(real.Get(), featureClass);
  }
  HRESULT ClassByID(LONG classId, IGeometryClass** featureClass) override {
    InterfacePtr<IGeometryClass> real;
    const HRESULT hr = Real<IClassContainer>()->ClassByID(classId, real.Reset());
    return FAILED(hr) ? hr : Dress(real.Get(), featureClass);
  }
  HRESULT ClassByName(BSTR name, IGeometryClass** featureClass) override {
    InterfacePtr<IGeometryClass> real;
    const HRESULT hr = Real<IClassContainer>()->ClassByName(name, real.Reset());
    return FAILED(hr) ? hr : Dress(real.Get(), featureClass);
  }
  HRESULT ClassCount(LONG* count) override { return Real<IClassContainer>()->ClassCount(count); }
  HRESULT Classes(IEnumDatasetClasses** classes) override { return Real<IClassContainer>()->Classes(classes); }

  // ISpatialExtentSource: the real dataset's.
  HRESULT SpatialReference(ISpatialReference** reference) override {
    return Real<ISpatialExtentSource>()->SpatialReference(reference);
  }
  HRESULT Extent(IImportedShape** extent) override { return Real<ISpatialExtentSource>()->Extent(extent); }

 private:
  template <class I>
  InterfacePtr<I> Real() const {
    return InterfacePtr<I>::ConstructQuery(real_);
  }
  HRESULT Dress(IGeometryClass* real, IGeometryClass** featureClass) {
    *featureClass = nullptr;
    if (!real) return E_FAIL;
    BString name;
    const HRESULT hr = InterfacePtr<IDataset>::ConstructQuery(real)->Name(&name);
    if (FAILED(hr)) return hr;
    InterfacePtr<IRowTable> dressed(
        static_cast<IRowTable*>(&VersionWorkspace::Of(versions_.Get()).FeatureClass(std::u16string(name), real)));
    return dressed->QueryInterface(IID_IGeometryClass, reinterpret_cast<void**>(featureClass));
  }
  // The network let go as a feature dataset lets its networks go: unlinked, then its own reference
  // released.
  void FinalRelease() noexcept override {
    if (!network_) return;
    IOwnerDatasetLink* link = nullptr;
    if (SUCCEEDED(network_->QueryInterface(IID_IOwnerDatasetLink, reinterpret_cast<void**>(&link))) && link) {
      link->Release();
      link->SetOwnerDataset(nullptr);
    }
    std::exchange(network_, nullptr)->Release();
  }

  InterfacePtr<IUnknown> real_;
  InterfacePtr<IWorkspace> versions_;
  IGeometricNetworkAccess* network_ = nullptr;  // the network's own reference
};

}  // namespace sqlite_test
