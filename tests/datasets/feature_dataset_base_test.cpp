// FeatureDatasetBase through a small derived dataset over a real SQLite workspace: the interface
// table, a new dataset's answers, initialisation up to the member steps still to come, the
// transaction bracket on the workspace, the spatial frame and extent, refreshing and releasing
// members (the detach of a class whose references go to its owner, the schema locks of the member
// names), and the small operations.
#include "datasets/feature_dataset_base.h"

#include <gtest/gtest.h>

#include <vector>

#include "com/method_bodies.h"
#include "com/object_base.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/hand_out.h"

namespace sqlite_test {
namespace {

// A provider's dataset reduced to what the base asks of it: one identity, its own count, an
// open step and an extent the test sets; every other provider operation answers E_NOTIMPL.
class TestDataset final : public FeatureDatasetBase {
 public:
  static InterfacePtr<IFeatureDataset> New(IWorkspace* workspace, TestDataset** raw) {
    auto* dataset = new TestDataset();
    if (workspace) dataset->SetDatasetWorkspace(InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace).Get());
    *raw = dataset;
    InterfacePtr<IFeatureDataset> held;
    held.Attach(static_cast<IFeatureDataset*>(dataset));
    return held;
  }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = FindDatasetInterface(iid);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ULONG(++references_); }
  ULONG Release() override {
    const LONG count = --references_;
    if (count == 0) {
      references_ = 1000;  // members released below may pass references through their owner
      ReleaseMembers();
      delete this;
    }
    return ULONG(count);
  }

  HRESULT OpenDatasetStep() override {
    ++openSteps;
    return openStepResult;
  }
  HRESULT StoreSpatialReference(ISpatialReference* reference, LONG* srid) override {
    return ReturnNotImplemented(reference, srid);
  }
  HRESULT PrepareFieldsForGeometryType(IFieldListEdit* fields, BSTR shapeFieldName, LONG geometryType) override {
    return ReturnNotImplemented(fields, shapeFieldName, geometryType);
  }
  HRESULT DatasetExtent(IImportedShape** envelope) override {
    if (FAILED(extentResult)) return extentResult;
    *envelope = InterfacePtr<IImportedShape>(extent).Detach();
    return S_OK;
  }
  bool UsesSystemTables() override { return usesSystemTables; }
  HRESULT ProviderDatasetOperation() override { return ReturnNotImplemented(); }
  HRESULT GetRecordedSpatialReference(ISpatialReference** reference) override {
    return ReturnNotImplemented(reference);
  }
  HRESULT NewQueryDefinition(IQueryDefinition** query) override { return ReturnNotImplemented(query); }
  HRESULT EvaluateQueryDefinition(IQueryDefinition* query, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    return ReturnNotImplemented(query, recycling, cursor);
  }
  bool CanEditDataset() override { return canEdit; }
  HRESULT OpenClassFromCachedEntry(IUnknown* entry, LONG flag, IObjectClassSchema** objectClass) override {
    return ReturnNotImplemented(entry, flag, objectClass);
  }
  HRESULT OpenClassFromDescription(BSTR name, IUnknown* description, IObjectClassSchema** objectClass) override {
    return ReturnNotImplemented(name, description, objectClass);
  }
  HRESULT OpenClassByName(BSTR name, LONG flag, IObjectClassSchema** objectClass) override {
    return ReturnNotImplemented(name, flag, objectClass);
  }

  // IDataset's provider operations.
  HRESULT FullName(INameMoniker** name) override { return ReturnNotImplemented(name); }
  HRESULT BrowseName(BSTR* name) override { return ReturnNotImplemented(name); }
  HRESULT SetBrowseName(BSTR name) override { return ReturnNotImplemented(name); }
  HRESULT Category(BSTR* category) override { return ReturnNotImplemented(category); }
  HRESULT CanCopy(VARIANT_BOOL* can) override { return ReturnNotImplemented(can); }
  HRESULT Copy(BSTR name, IWorkspace* target, IDataset** copy) override {
    return ReturnNotImplemented(name, target, copy);
  }
  HRESULT CanDelete(VARIANT_BOOL* can) override { return ReturnNotImplemented(can); }
  HRESULT CanRename(VARIANT_BOOL* can) override { return ReturnNotImplemented(can); }

  // What the member steps of the other parts will do, done by the test.
  void AddClass(const char16_t* name, IObjectClassSchema* opened) {
    classNames_.Add(String(name));
    classIds_.Add(LONG(classIds_.count + 1));
    if (opened) opened->AddRef();
    classObjects_.Add(opened);
  }
  void AddTopology(const char16_t* name, IUnknown* opened, IImportedGeometry* trustedArea) {
    auto* entry = new TopologyEntry();
    entry->topology = opened;
    if (opened) opened->AddRef();
    entry->trustedArea = trustedArea;
    if (trustedArea) trustedArea->AddRef();
    entry->configurationKeyword = SysAllocString(u"DEFAULTS");
    topologyEntries_.Add(entry);
    topologyNames_.Add(String(name));
  }
  void HoldSpatialReference(ISpatialReference* reference) { spatialReference_.Assign(reference); }

  LONG ClassNameCount() const { return classNames_.Count(); }
  LONG ClassObjectCount() const { return classObjects_.count; }
  LONG TopologyCount() const { return topologyEntries_.count; }
  LONG Srid() const { return srid_; }
  bool StandAlone() const { return standAlone_; }

  int openSteps = 0;
  HRESULT openStepResult = S_OK;
  HRESULT extentResult = S_OK;
  InterfacePtr<IImportedShape> extent;
  bool usesSystemTables = true;
  bool canEdit = true;

 private:
  TestDataset() = default;
  ~TestDataset() override = default;
  LONG references_ = 1;
};

// A member (network or topology) as the refresh sees it: counts its refreshes and answers `result`.
class MemberDouble final : public ComObject<IDeletableDataset> {
 public:
  MemberDouble() : ComObjectOn(nullptr) {}
  HRESULT DeleteClassRecords() override { return ReturnNotImplemented(); }
  HRESULT DropDataset() override { return ReturnNotImplemented(); }
  HRESULT IsDeleted(VARIANT_BOOL* value) override { return HandOutFlag(deleted, value); }
  HRESULT DiscardCachedRows() override {
    ++refreshes;
    return result;
  }
  HRESULT DatasetID(LONG* id) override { return HandOutValue(LONG(7), id); }
  HRESULT MarkDeleted() override { return ReturnNotImplemented(); }

  bool deleted = false;
  HRESULT result = S_OK;
  int refreshes = 0;
};

// An object that is no dataset at all.
class PlainObject final : public ComObject<IDatasetCopyCheck> {
 public:
  PlainObject() : ComObjectOn(nullptr) {}
  HRESULT CanCopyDataset(VARIANT_BOOL* can) override { return HandOutFlag(false, can); }
};

template <class T>
InterfacePtr<IUnknown> Held(T* object) {
  InterfacePtr<IUnknown> held;
  held.Attach(object->InnerUnknown());
  return held;
}

class FeatureDatasetBaseTest : public SqliteTest {
 protected:
  InterfacePtr<IFeatureDataset> NewDataset(bool withWorkspace = true) {
    return TestDataset::New(withWorkspace ? workspace_.Get() : nullptr, &raw_);
  }
  void AddDatasetRow(const char16_t* name, LONG srid) {
    const std::u16string sql = u"INSERT INTO GDB_FeatureDataset (ID, Name, SRID) VALUES (20, " +
                               std::u16string(SqlTextLiteral(name).View()) + u", " +
                               Wide(std::to_string(srid)) + u")";
    ASSERT_EQ(Execute(sql.c_str()), S_OK) << Utf16ToUtf8(PendingError());
  }
  InterfacePtr<IObjectClassSchema> NewClass(const char16_t* name) {
    CreateTable(name, MakeFields({{u"OBJECTID", kFieldTypeOID}}));
    InterfacePtr<IObjectClassSchema> opened;
    EXPECT_EQ(Access()->OpenClassByName(BString(name), opened.Reset()), S_OK);
    return opened;
  }
  LONG RowCount(const char16_t* table) {
    return LONG(Column(OpenTable(table).Get(), Filter(u"").Get(), 0).size());
  }

  TestDataset* raw_ = nullptr;
};

template <class I>
void* Expected(TestDataset* dataset) {
  return static_cast<I*>(dataset);
}

TEST_F(FeatureDatasetBaseTest, AnswersEveryInterfaceOnOneIdentity) {
  auto dataset = NewDataset();
  struct Case {
    const IID* iid;
    void* expected;
  };
  const Case cases[] = {
      {&IID_ISpatialExtentSource, Expected<ISpatialExtentSource>(raw_)},
      {&IID_ISpatialReferenceChange, Expected<ISpatialReferenceChange>(raw_)},
      {&IID_IDeletableDataset, Expected<IDeletableDataset>(raw_)},
      {&IID_IClassCapabilityFlags, Expected<IClassCapabilityFlags>(raw_)},
      {&IID_IEditSessionSink, Expected<IEditSessionSink>(raw_)},
      {&IID_IFeatureDataset, Expected<IFeatureDataset>(raw_)},
      {&IID_IDataset, Expected<IFeatureDataset>(raw_)},
      {&IID_IFeatureDatasetCreation, Expected<IFeatureDatasetCreation>(raw_)},
      {&IID_IObjectClassContainer, Expected<IObjectClassContainer>(raw_)},
      {&IID_IObjectClassByIndex, Expected<IObjectClassByIndex>(raw_)},
      {&IID_IClassContainer, Expected<IClassContainer>(raw_)},
      {&IID_IUnfilteredClassLookup, Expected<IUnfilteredClassLookup>(raw_)},
      {&IID_IDatasetRelationshipClasses, Expected<IDatasetRelationshipClasses>(raw_)},
      {&IID_IDatasetGeometricNetworks, Expected<IDatasetGeometricNetworks>(raw_)},
      {&IID_IMetadataHolder, Expected<IMetadataHolder>(raw_)},
      {&IID_IDatasetCopyCheck, Expected<IDatasetCopyCheck>(raw_)},
      {&IID_ISchemaLockControl, Expected<ISchemaLockControl>(raw_)},
      {&IID_IEditContextLink, Expected<IEditContextLink>(raw_)},
      {&IID_IDatasetMemberUpkeep, Expected<IDatasetMemberUpkeep>(raw_)},
      {&IID_IDatasetNameQuery, Expected<IDatasetNameQuery>(raw_)},
      {&IID_IDatasetInfoSource, Expected<IDatasetInfoSource>(raw_)},
      {&IID_IDatasetTopologies, Expected<IDatasetTopologies>(raw_)},
      {&IID_ITopologyEntryUpdate, Expected<ITopologyEntryUpdate>(raw_)},
  };
  void* identity = nullptr;
  ASSERT_EQ(dataset->QueryInterface(IID_IUnknown, &identity), S_OK);
  for (const Case& c : cases) {
    void* answered = nullptr;
    ASSERT_EQ(dataset->QueryInterface(*c.iid, &answered), S_OK);
    EXPECT_EQ(answered, c.expected);
    void* unknown = nullptr;
    ASSERT_EQ(static_cast<IUnknown*>(answered)->QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(unknown, identity);
    static_cast<IUnknown*>(unknown)->Release();
    static_cast<IUnknown*>(answered)->Release();
  }
  static_cast<IUnknown*>(identity)->Release();
  void* other = &other;
  EXPECT_EQ(dataset->QueryInterface(IID_IRowTable, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
}

TEST_F(FeatureDatasetBaseTest, NewDatasetAnswersItsStartingValues) {
  auto dataset = NewDataset();
  LONG id = 0;
  EXPECT_EQ(raw_->DatasetIDValue(&id), S_OK);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(As<IDeletableDataset>(dataset)->DatasetID(&id), S_OK);
  EXPECT_EQ(id, -1);
  BSTR name = nullptr;
  EXPECT_EQ(dataset->Name(&name), S_OK);
  EXPECT_EQ(Take(name), u"");
  LONG type = 0;
  EXPECT_EQ(dataset->Type(&type), S_OK);
  EXPECT_EQ(type, kDatasetTypeFeatureDataset);
  InterfacePtr<IPropertyCollection> properties;
  EXPECT_EQ(dataset->PropertySet(properties.Reset()), E_FAIL);
  EXPECT_FALSE(properties);
  InterfacePtr<ISpatialReference> reference;
  EXPECT_EQ(raw_->SpatialReference(reference.Reset()), S_OK);
  EXPECT_FALSE(reference);

  // The flags: deleted FALSE; edit capability from the provider, then TRUE twice; the spatial
  // reference may change.
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(raw_->IsDeleted(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  raw_->canEdit = false;
  EXPECT_EQ(raw_->CanEdit(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  for (auto ask : {&IClassCapabilityFlags::SupportsEditing, &IClassCapabilityFlags::SupportsEditingEx}) {
    flag = VARIANT_FALSE;
    EXPECT_EQ((static_cast<IClassCapabilityFlags*>(raw_)->*ask)(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
  }
  flag = VARIANT_FALSE;
  EXPECT_EQ(raw_->CanChangeSpatialReference(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(raw_->DropDataset(), S_OK);  // the dataset stores no table of its own

  // The workspace is the held one, as IWorkspace; without one, null.
  InterfacePtr<IWorkspace> workspace;
  EXPECT_EQ(dataset->Workspace(workspace.Reset()), S_OK);
  EXPECT_EQ(com_detail::Identity(workspace.Get()), com_detail::Identity(workspace_.Get()));
  auto detached = NewDataset(false);
  EXPECT_EQ(detached->Workspace(workspace.Reset()), E_NOINTERFACE);
  EXPECT_FALSE(workspace);
}

TEST_F(FeatureDatasetBaseTest, NullOutPointersAreRefused) {
  auto dataset = NewDataset();
  EXPECT_EQ(raw_->DatasetIDValue(nullptr), E_POINTER);
  EXPECT_EQ(raw_->DatasetID(nullptr), E_POINTER);
  EXPECT_EQ(dataset->Name(nullptr), E_POINTER);
  EXPECT_EQ(dataset->Type(nullptr), E_POINTER);
  EXPECT_EQ(dataset->Workspace(nullptr), E_POINTER);
  EXPECT_EQ(dataset->PropertySet(nullptr), E_POINTER);
  EXPECT_EQ(raw_->SpatialReference(nullptr), E_POINTER);
  EXPECT_EQ(raw_->Extent(nullptr), E_POINTER);
  EXPECT_EQ(raw_->IsDeleted(nullptr), E_POINTER);
  EXPECT_EQ(raw_->CanEdit(nullptr), E_POINTER);
  EXPECT_EQ(raw_->SupportsEditing(nullptr), E_POINTER);
  EXPECT_EQ(raw_->SupportsEditingEx(nullptr), E_POINTER);
  EXPECT_EQ(raw_->CanChangeSpatialReference(nullptr), E_POINTER);
  EXPECT_EQ(raw_->BeginDatasetTransaction(nullptr), E_POINTER);
}

// The steps after the member lists (topologies, extent, schema locks) answer E_NOTIMPL until their
// parts land; these tests pin what initialisation does up to them.
TEST_F(FeatureDatasetBaseTest, InitializationFindsTheRecordBeforeTheMemberSteps) {
  AddDatasetRow(u"Parcels", 7);
  auto dataset = NewDataset();
  EXPECT_EQ(raw_->InitializeDataset(BString(u"parcels"), nullptr), E_NOTIMPL);
  LONG id = 0;
  EXPECT_EQ(raw_->DatasetIDValue(&id), S_OK);
  EXPECT_EQ(id, 20);
  EXPECT_EQ(raw_->Srid(), 7);
  EXPECT_EQ(raw_->openSteps, 1);
  BSTR name = nullptr;
  EXPECT_EQ(dataset->Name(&name), S_OK);
  EXPECT_EQ(Take(name), u"parcels");  // the name as given
  EXPECT_EQ(raw_->ClassNameCount(), 0);

  // A failing open step ends it at once.
  auto failing = NewDataset();
  raw_->openStepResult = E_ACCESSDENIED;
  EXPECT_EQ(raw_->InitializeDataset(BString(u"Parcels"), nullptr), E_ACCESSDENIED);
  EXPECT_EQ(raw_->openSteps, 1);
}

TEST_F(FeatureDatasetBaseTest, InitializationWithoutARecord) {
  // Without a GDB_FeatureDataset row: E_FAIL, the name kept, nothing opened or listed.
  auto dataset = NewDataset();
  EXPECT_EQ(raw_->InitializeDataset(BString(u"Missing"), nullptr), E_FAIL);
  BSTR name = nullptr;
  EXPECT_EQ(dataset->Name(&name), S_OK);
  EXPECT_EQ(Take(name), u"Missing");
  EXPECT_EQ(raw_->openSteps, 0);
  EXPECT_EQ(raw_->ClassNameCount(), 0);
  EXPECT_FALSE(raw_->StandAlone());
  // The name is the connected user's: it has no owner part.
  EXPECT_TRUE(raw_->IsDatasetOwnedByConnectedUser());

  // A provider without system tables makes the class of the dataset's own name the only member;
  // a failure of that step is answered and leaves the dataset not stand-alone.
  auto own = NewDataset();
  raw_->usesSystemTables = false;
  EXPECT_EQ(raw_->InitializeDataset(BString(u"Missing"), nullptr), E_NOTIMPL);
  EXPECT_EQ(raw_->openSteps, 0);
  EXPECT_FALSE(raw_->StandAlone());

  // With a description the record is never consulted, even where it exists.
  AddDatasetRow(u"Parcels", 7);
  auto described = NewDataset();
  auto description = Held(new PlainObject());
  EXPECT_EQ(raw_->InitializeDataset(BString(u"Parcels"), description.Get()), E_NOTIMPL);
  LONG id = 0;
  EXPECT_EQ(raw_->DatasetIDValue(&id), S_OK);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(raw_->openSteps, 0);
}

TEST_F(FeatureDatasetBaseTest, TransactionBracketOnTheWorkspace) {
  CreateTable(u"Notes", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N", kFieldTypeInteger}}));
  auto dataset = NewDataset();
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  VARIANT_BOOL open = VARIANT_FALSE;

  // The call that started the transaction ends it; committing keeps the row.
  bool started = false;
  ASSERT_EQ(raw_->BeginDatasetTransaction(&started), S_OK);
  EXPECT_TRUE(started);
  ASSERT_EQ(Execute(u"INSERT INTO Notes (N) VALUES (1)"), S_OK);
  // A write inside another's transaction starts nothing and leaves the end to the outer one.
  bool inner = true;
  EXPECT_EQ(raw_->BeginDatasetTransaction(&inner), S_FALSE);
  EXPECT_FALSE(inner);
  EXPECT_EQ(raw_->CommitDatasetTransaction(inner), S_FALSE);
  EXPECT_EQ(raw_->AbortDatasetTransaction(inner), S_FALSE);
  EXPECT_EQ(transactions->IsInTransaction(&open), S_OK);
  EXPECT_EQ(open, VARIANT_TRUE);
  EXPECT_EQ(raw_->CommitDatasetTransaction(started), S_OK);
  EXPECT_EQ(transactions->IsInTransaction(&open), S_OK);
  EXPECT_EQ(open, VARIANT_FALSE);
  EXPECT_EQ(RowCount(u"Notes"), 1);

  // Aborting undoes the writes.
  ASSERT_EQ(raw_->BeginDatasetTransaction(&started), S_OK);
  ASSERT_EQ(Execute(u"INSERT INTO Notes (N) VALUES (2)"), S_OK);
  EXPECT_EQ(raw_->AbortDatasetTransaction(started), S_OK);
  EXPECT_EQ(RowCount(u"Notes"), 1);

  // A dataset whose workspace has no transactions writes without one.
  auto detached = NewDataset(false);
  started = true;
  EXPECT_EQ(raw_->BeginDatasetTransaction(&started), S_FALSE);
  EXPECT_FALSE(started);
  EXPECT_EQ(raw_->CommitDatasetTransaction(started), S_FALSE);
  EXPECT_EQ(raw_->AbortDatasetTransaction(started), S_FALSE);
}

TEST_F(FeatureDatasetBaseTest, SpatialFrameAndExtent) {
  auto dataset = NewDataset();
  auto held = Create<ISpatialReference>(CLSID_SpatialReference);

  // With members but no held spatial reference, the first member is opened for its own: the
  // failure of that opening is answered, with a null out.
  raw_->AddClass(u"Roads", nullptr);
  InterfacePtr<ISpatialReference> reference;
  EXPECT_EQ(raw_->SpatialReference(reference.Reset()), E_NOTIMPL);
  EXPECT_FALSE(reference);

  // A held spatial reference is answered first, with a reference of its own.
  raw_->HoldSpatialReference(held.Get());
  EXPECT_EQ(raw_->SpatialReference(reference.Reset()), S_OK);
  EXPECT_EQ(reference.Get(), held.Get());

  // The extent is the provider's envelope carrying the held spatial reference.
  raw_->extent = As<IImportedShape>(Box(0, 0, 10, 10));
  InterfacePtr<IImportedShape> extent;
  EXPECT_EQ(raw_->Extent(extent.Reset()), S_OK);
  EXPECT_EQ(extent.Get(), raw_->extent.Get());
  EXPECT_EQ(extent->SpatialReference(reference.Reset()), S_OK);
  EXPECT_EQ(reference.Get(), held.Get());
  // Without a held one the envelope's is cleared.
  auto plain = NewDataset();
  raw_->extent = extent;
  EXPECT_EQ(raw_->Extent(extent.Reset()), S_OK);
  EXPECT_EQ(extent->SpatialReference(reference.Reset()), S_OK);
  EXPECT_FALSE(reference);
  // The provider's failure is answered.
  raw_->extentResult = E_ACCESSDENIED;
  EXPECT_EQ(raw_->Extent(extent.Reset()), E_ACCESSDENIED);
  EXPECT_FALSE(extent);
}

TEST_F(FeatureDatasetBaseTest, RefreshReachesOpenedMembersOnly) {
  auto dataset = NewDataset();
  auto roads = NewClass(u"Roads");
  raw_->AddClass(u"Roads", roads.Get());
  raw_->AddClass(u"Unopened", nullptr);
  auto* first = new MemberDouble();
  auto* deleted = new MemberDouble();
  auto* failing = new MemberDouble();
  auto holds = std::vector{Held(first), Held(deleted), Held(failing)};
  deleted->deleted = true;
  deleted->result = E_ACCESSDENIED;  // never asked: deleted members are skipped
  raw_->AddTopology(u"T1", first->InnerUnknown(), nullptr);
  raw_->AddTopology(u"T2", deleted->InnerUnknown(), nullptr);
  EXPECT_EQ(raw_->DiscardCachedRows(), S_OK);
  EXPECT_EQ(first->refreshes, 1);
  EXPECT_EQ(deleted->refreshes, 0);

  // The first failure is answered; a member without IDeletableDataset is E_FAIL.
  failing->result = E_ACCESSDENIED;
  raw_->AddTopology(u"T3", failing->InnerUnknown(), nullptr);
  EXPECT_EQ(raw_->DiscardCachedRows(), E_ACCESSDENIED);
  auto other = NewDataset();
  auto plain = Held(new PlainObject());
  raw_->AddTopology(u"T4", plain.Get(), nullptr);
  EXPECT_EQ(raw_->DiscardCachedRows(), E_FAIL);
}

TEST_F(FeatureDatasetBaseTest, IsDeletedDatasetReadsTheMembersFlag) {
  auto* member = new MemberDouble();
  auto held = Held(member);
  auto plain = Held(new PlainObject());
  EXPECT_TRUE(FeatureDatasetBase::IsDeletedDataset(nullptr));
  EXPECT_FALSE(FeatureDatasetBase::IsDeletedDataset(held.Get()));
  EXPECT_FALSE(FeatureDatasetBase::IsDeletedDataset(plain.Get()));
  member->deleted = true;
  EXPECT_TRUE(FeatureDatasetBase::IsDeletedDataset(held.Get()));
}

TEST_F(FeatureDatasetBaseTest, ReleaseDetachesAndReleasesOpenedMembers) {
  auto dataset = NewDataset();
  auto roads = NewClass(u"Roads");
  // The class as the member steps will open it: held once by the dataset, then given the dataset
  // as its owner, to which its own AddRef and Release go from then on.
  raw_->AddClass(u"Roads", roads.Get());
  IOwnerDatasetLink* link = As<IOwnerDatasetLink>(roads).Get();  // kept alive by `roads`
  ASSERT_EQ(link->SetOwnerDataset(static_cast<IFeatureDataset*>(raw_)), S_OK);
  raw_->AddClass(u"Unopened", nullptr);
  auto* topology = new MemberDouble();
  auto topologyHeld = Held(topology);
  raw_->AddTopology(u"T1", topology->InnerUnknown(), Box(0, 0, 1, 1).Get());
  raw_->AddTopology(u"T2", nullptr, nullptr);

  EXPECT_EQ(raw_->ReleaseMembers(), S_OK);
  EXPECT_EQ(raw_->ClassObjectCount(), 0);
  EXPECT_EQ(raw_->TopologyCount(), 0);
  EXPECT_EQ(raw_->ClassNameCount(), 2);  // names stay until destruction
  // The class has no owner any more and is still the test's to use.
  InterfacePtr<IUnknown> owner;
  EXPECT_EQ(As<IOwnerDatasetLink>(roads)->OwnerDataset(owner.Reset()), S_OK);
  EXPECT_FALSE(owner);
  EXPECT_EQ(topology->RefCount(), 1);
  // Releasing twice releases nothing more.
  EXPECT_EQ(raw_->ReleaseMembers(), S_OK);
}

TEST_F(FeatureDatasetBaseTest, ReleaseGivesBackTheSchemaLocksOfEveryMemberName) {
  auto dataset = NewDataset();
  auto locks = As<IClassSchemaLocks>(workspace_);
  for (const char16_t* name : {u"Roads", u"Rivers"}) {
    CreateTable(name, MakeFields({{u"OBJECTID", kFieldTypeOID}}));
    ASSERT_TRUE(SUCCEEDED(locks->AcquireSchemaLock(BString(name), kSchemaLockShared))) << Utf16ToUtf8(PendingError());
    raw_->AddClass(name, nullptr);
  }
  InterfacePtr<IEnumSchemaLockInfo> held;
  ASSERT_EQ(locks->SchemaLocks(BString(u"Rivers"), held.Reset()), S_OK);
  EXPECT_EQ(raw_->ReleaseMembers(), S_OK);
  for (const char16_t* name : {u"Roads", u"Rivers"}) {
    EXPECT_EQ(locks->SchemaLocks(BString(name), held.Reset()), S_FALSE) << Utf16ToUtf8(name);
  }
}

}  // namespace
}  // namespace sqlite_test
