// FeatureDatasetBase through a small derived dataset over a real SQLite workspace: the interface
// table, a new dataset's answers, initialisation up to the member steps still to come, the
// transaction bracket on the workspace, the spatial frame and extent, refreshing and releasing
// members (the detach of a class whose references go to its owner, the schema locks of the member
// names), the small operations, and the settings: metadata and its synchronisation pass (the
// library's own synchronisers, a double only for failing steps), the spatial-reference change and member checks on real feature
// classes, dataset-wide schema locks against another workspace on the file, dataset information.
#include "datasets/feature_dataset_base.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "com/array_enumerator.h"
#include "com/error_codes.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "datasets/feature_dataset_info.h"
#include "dictionary/metadata_sync_doubles.h"
#include "dictionary/user_metadata_records.h"
#include "interfaces/relationships.h"
#include "metadata/real_synchronizers.h"
#include "../dictionary/class_double_registration.h"
#include "com/error_codes.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "dictionary/topology_properties.h"
#include "dictionary/topology_records.h"
#include "test_support/ref_count.h"
#include "test_support/release_geodatabase.h"
#include "test_support/sqlite_fixture.h"
#include "topoengine/mbr_tolerance.h"
#include "schema_lock_types.h"
#include "topology_double.h"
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
  // Records the reference, writes `storeSql` (when set) to show which transaction it ran in, and
  // answers `storeResult` with `storedSrid`.
  HRESULT StoreSpatialReference(ISpatialReference* reference, LONG* srid) override {
    stored.Assign(reference);
    if (storeSql) InterfacePtr<IWorkspace>::ConstructQuery(workspace_)->ExecuteSQL(BString(storeSql));
    if (SUCCEEDED(storeResult)) *srid = storedSrid;
    return storeResult;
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
  // The query definitions of the workspace, as the provider's are.
  HRESULT NewQueryDefinition(IQueryDefinition** query) override {
    return workspace_ ? workspace_->CreateQueryDefinition(query) : E_FAIL;
  }
  HRESULT EvaluateQueryDefinition(IQueryDefinition* query, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    return query->EvaluateRecycling(recycling, cursor);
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

  // The containers a metadata pass walks, when the test sets them (else the base's).
  HRESULT ClassCount(LONG* count) override {
    if (!scriptedContainers) return FeatureDatasetBase::ClassCount(count);
    return HandOutValue(LONG(containerClasses.size()), count);
  }
  HRESULT ClassAt(LONG index, IGeometryClass** featureClass) override {
    if (!scriptedContainers) return FeatureDatasetBase::ClassAt(index, featureClass);
    *featureClass = InterfacePtr<IGeometryClass>(containerClasses.at(size_t(index))).Detach();
    return S_OK;
  }
  HRESULT GetRelationshipClasses(IRelationshipClassEnumerator** relationshipClasses) override {
    if (!scriptedContainers) return FeatureDatasetBase::GetRelationshipClasses(relationshipClasses);
    BaseArray<IRelationshipClassAccess*> items(4);
    for (const auto& item : containerRelationships) items.Add(item.Get());
    return ArrayEnumerator<IRelationshipClassEnumerator>::Create(nullptr, items, true, relationshipClasses);
  }

  // The member look-up the schema locks ask, when the test sets it: the workspace's feature class of
  // that name (else the base's).
  HRESULT UnfilteredClassByName(BSTR name, IGeometryClass** featureClass) override {
    if (!scriptedLookup) return FeatureDatasetBase::UnfilteredClassByName(name, featureClass);
    *featureClass = nullptr;
    InterfacePtr<IObjectClassSchema> opened;
    const HRESULT hr = workspace_->OpenClassByName(name, opened.Reset());
    return FAILED(hr) ? hr : opened->QueryInterface(IID_IGeometryClass, reinterpret_cast<void**>(featureClass));
  }
  // The dataset's own lock changes and member check, when the test scripts them (else the base's):
  // lock changes are recorded and answered from lockResults (kind 1 shared, 2 exclusive), and the
  // member check answers mismatching names.
  HRESULT ChangeSchemaLock(LONG lockType) override {
    if (!scriptedLockChecks) return FeatureDatasetBase::ChangeSchemaLock(lockType);
    lockChanges.push_back(lockType);
    return lockResults[lockType == kSchemaLockExclusive];
  }
  HRESULT CheckMemberSpatialReferences(BSTR* names, LONG* count) override {
    if (!scriptedLockChecks) return FeatureDatasetBase::CheckMemberSpatialReferences(names, count);
    *count = mismatchingNames.empty() ? 0 : 1;
    return FAILED(memberCheckResult) ? memberCheckResult : HandOutText(mismatchingNames.c_str(), names);
  }
  bool scriptedLockChecks = false;
  std::vector<LONG> lockChanges;
  HRESULT lockResults[2] = {S_OK, S_OK};  // [0] shared, [1] exclusive
  std::u16string mismatchingNames;
  HRESULT memberCheckResult = S_OK;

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
  void SetStandAlone() { standAlone_ = true; }
  ISpatialReference* HeldReference() const { return spatialReference_.Get(); }
  const String& ClassNameAt(LONG index) const { return classNames_[index]; }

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
  InterfacePtr<ISpatialReference> stored;
  const char16_t* storeSql = nullptr;
  HRESULT storeResult = S_OK;
  LONG storedSrid = 42;
  bool scriptedContainers = false;
  bool scriptedLookup = false;
  std::vector<InterfacePtr<IGeometryClass>> containerClasses;
  std::vector<InterfacePtr<IRelationshipClassAccess>> containerRelationships;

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

// A provider's component taking a text and a value: keeps what it was handed and answers `answer`.
class TextComponentDouble final : public ComObject<ITextValueComponent> {
 public:
  TextComponentDouble() : ComObjectOn(nullptr) {}
  HRESULT Text(BSTR* out) override { return HandOutText(text, out); }
  HRESULT Value(LONG* out) override { return HandOutValue(value, out); }
  HRESULT SetTextAndValue(BSTR newText, LONG newValue) override {
    ++calls;
    nullText = newText == nullptr;
    text = TextOf(newText);
    value = newValue;
    return answer;
  }

  String text;
  LONG value = 0;
  int calls = 0;
  bool nullText = false;
  HRESULT answer = S_OK;
};

// A provider's object holding `component` (none when null); Component answers `failure` when set.
class TextHolderDouble final : public ComObject<ITextComponentHolder> {
 public:
  explicit TextHolderDouble(IUnknown* held)
      : ComObjectOn(nullptr), component(InterfacePtr<ITextValueComponent>::ConstructQuery(held)) {}
  HRESULT HasComponent(VARIANT_BOOL* has) override { return HandOutFlag(bool(component), has); }
  HRESULT Component(ITextValueComponent** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (FAILED(failure)) return failure;
    if (!component) return S_FALSE;
    *out = component.Get();
    (*out)->AddRef();
    return S_OK;
  }

  InterfacePtr<ITextValueComponent> component;
  HRESULT failure = S_OK;
};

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
      {&IID_ISpatialCacheFill, Expected<ISpatialCacheFill>(raw_)},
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

// The subsets need the dataset's own name object: a provider that cannot make one answers why.
TEST_F(FeatureDatasetBaseTest, SubsetsAnswerTheFailureOfTheNameObject) {
  auto dataset = NewDataset();
  InterfacePtr<IEnumDataset> subsets;
  EXPECT_EQ(dataset->Subsets(subsets.Reset()), E_NOTIMPL);
  EXPECT_FALSE(subsets);
}

TEST_F(FeatureDatasetBaseTest, InitializationFindsTheRecordBeforeTheMemberSteps) {
  AddDatasetRow(u"Parcels", 7);
  auto dataset = NewDataset();
  EXPECT_EQ(raw_->InitializeDataset(BString(u"parcels"), nullptr), S_OK);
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

// A dataset whose record was not found has no ID: its rename (once the name is checked), its delete
// and its drop alone are unexpected and write nothing.
TEST_F(FeatureDatasetBaseTest, WritingOperationsOfADatasetWithoutARecordAreUnexpected) {
  ASSERT_EQ(Execute(u"INSERT INTO GDB_UserMetadata (Name, DatasetType) VALUES ('Missing', 4)"), S_OK);
  auto dataset = NewDataset();
  ASSERT_EQ(raw_->InitializeDataset(BString(u"Missing"), nullptr), E_FAIL);
  const struct {
    const char* operation;
    std::function<HRESULT()> call;
  } cases[] = {
      {"rename", [&] { return dataset->Rename(BString(u"Meadows")); }},
      {"delete", [&] { return dataset->Delete(); }},
      {"drop", [&] { return raw_->DeleteClassRecords(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    EXPECT_EQ(c.call(), E_UNEXPECTED);
    BSTR name = nullptr;
    EXPECT_EQ(dataset->Name(&name), S_OK);
    EXPECT_EQ(Take(name), u"Missing");
    VARIANT_BOOL deleted = VARIANT_TRUE;
    EXPECT_EQ(raw_->IsDeleted(&deleted), S_OK);
    EXPECT_EQ(deleted, VARIANT_FALSE);
  }
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT Name FROM GDB_UserMetadata"), std::vector<std::string>{"Missing"});
  EXPECT_EQ(RowCount(u"GDB_FeatureDataset"), 0);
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

// The text and value reach the object's component whatever it answers; the component's reference
// is given back; an object that cannot take them answers why.
TEST(FeatureDatasetHandText, HandsTextAndValueToTheObjectsComponent) {
  auto* component = new TextComponentDouble();
  auto heldComponent = Held(component);
  auto* holder = new TextHolderDouble(heldComponent.Get());
  auto heldHolder = Held(holder);
  const ULONG countBefore = test_support::RefCount(heldComponent.Get());

  EXPECT_EQ(FeatureDatasetBase::HandTextToComponent(heldHolder.Get(), u"it's text", 42), S_OK);
  EXPECT_EQ(component->text, u"it's text");
  EXPECT_EQ(component->value, 42);
  component->answer = E_FAIL;  // the component's refusal is its own affair
  EXPECT_EQ(FeatureDatasetBase::HandTextToComponent(heldHolder.Get(), nullptr, -1), S_OK);
  EXPECT_TRUE(component->nullText);
  EXPECT_EQ(component->value, -1);
  EXPECT_EQ(component->calls, 2);
  EXPECT_EQ(test_support::RefCount(heldComponent.Get()), countBefore);

  holder->failure = E_ACCESSDENIED;
  EXPECT_EQ(FeatureDatasetBase::HandTextToComponent(heldHolder.Get(), u"x", 1), E_ACCESSDENIED);
  auto empty = Held(new TextHolderDouble(nullptr));
  EXPECT_EQ(FeatureDatasetBase::HandTextToComponent(empty.Get(), u"x", 1), S_FALSE);
  auto plain = Held(new PlainObject());
  EXPECT_EQ(FeatureDatasetBase::HandTextToComponent(plain.Get(), u"x", 1), E_NOINTERFACE);
  EXPECT_EQ(FeatureDatasetBase::HandTextToComponent(nullptr, u"x", 1), E_POINTER);
  EXPECT_EQ(component->calls, 2);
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

// ---- Settings: metadata, spatial reference, schema locks, dataset information ----

// A spatial reference of `definition` with the XY grid (falseXY, falseXY, units) and, when `mUnits`
// is not 0, the M grid (0, mUnits).
InterfacePtr<ISpatialReference> NewReference(const char16_t* definition, double falseXY, double units,
                                             double mUnits = 0) {
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  EXPECT_EQ(reference->SetDefinition(BString(definition)), S_OK);
  auto precision = As<ISpatialReferencePrecision>(reference);
  EXPECT_EQ(precision->SetXYOriginAndUnits(falseXY, falseXY, units), S_OK);
  if (mUnits != 0) {
    EXPECT_EQ(precision->SetMOriginAndUnits(0, mUnits), S_OK);
  }
  return reference;
}

// The coordinate system and XY units of `reference` ("<none>" for null).
std::string Described(ISpatialReference* reference) {
  if (!reference) return "<none>";
  BSTR definition = nullptr;
  EXPECT_EQ(reference->Definition(&definition), S_OK);
  double x = 0, y = 0, units = 0;
  EXPECT_EQ(As<ISpatialReferencePrecision>(reference)->XYOriginAndUnits(&x, &y, &units), S_OK);
  return Utf16ToUtf8(Take(definition)) + " @" + std::to_string(LONG(units));
}

InterfacePtr<ISpatialReference> ReferenceOf(IUnknown* featureClass) {
  InterfacePtr<ISpatialReference> reference;
  EXPECT_EQ(As<ISpatialExtentSource>(featureClass)->SpatialReference(reference.Reset()), S_OK);
  return reference;
}

class FeatureDatasetSettingsTest : public FeatureDatasetBaseTest {
 protected:
  void SetUp() override {
    FeatureDatasetBaseTest::SetUp();
    dictionary_test::script = &script_;
  }
  void TearDown() override {
    dictionary_test::script = nullptr;
    FeatureDatasetBaseTest::TearDown();
  }

  // A new point feature class `name` whose shape field holds `reference` and, with `hasM`, M values.
  InterfacePtr<IGeometryClass> NewFeatureClass(const char16_t* name, ISpatialReference* reference, bool hasM = false) {
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}});
    InterfacePtr<IFieldDefinition> shape;
    EXPECT_EQ(fields->FieldAt(1, shape.Reset()), S_OK);
    InterfacePtr<IGeometryDefinition> geometry;
    EXPECT_EQ(shape->GeometryDefinition(geometry.Reset()), S_OK);
    EXPECT_EQ(As<IGeometryDefinitionEdit>(geometry)->SetSpatialReference(reference), S_OK);
    EXPECT_EQ(As<IGeometryDefinitionEdit>(geometry)->SetHasM(hasM ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    InterfacePtr<IGeometryClass> made;
    EXPECT_EQ(Access()->CreateFeatureClass(BString(name), fields.Get(), nullptr, nullptr, 1, BString(u"SHAPE"),
                                           nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return made;
  }
  // The feature class `name` as a workspace opened anew reads it.
  InterfacePtr<IObjectClassSchema> Reopened(const char16_t* name) {
    auto workspace = OpenApart(path_);
    InterfacePtr<IObjectClassSchema> opened;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->OpenClassByName(BString(name), opened.Reset()), S_OK);
    return opened;
  }
  // The lock types the workspace lists for `name`, in its order.
  std::vector<LONG> LockTypes(const char16_t* name) { return datasets_test::HeldLockTypes(workspace_.Get(), name); }

  dictionary_test::SyncScript script_;
};

TEST_F(FeatureDatasetSettingsTest, MetadataAndTheWorkspacesSayGoThroughTheWorkspace) {
  auto dataset = NewDataset();
  ASSERT_EQ(raw_->InitializeDataset(BString(u"Parcels"), nullptr), E_FAIL);  // names the dataset
  InterfacePtr<IPropertyCollection> document;
  ASSERT_EQ(raw_->GetMetadata(document.Reset()), S_OK);
  ASSERT_TRUE(document);
  ASSERT_EQ(dictionary_test::WriteItem(document.Get(), u"Title", u"Parcels"), S_OK);
  EXPECT_EQ(raw_->PutMetadata(document.Get()), S_OK);
  // Kept under the feature-dataset type and read back.
  InterfacePtr<IPropertyCollection> read;
  ASSERT_EQ(ReadUserMetadata(workspace_.Get(), BString(u"Parcels"), kDatasetTypeFeatureDataset, read.Reset()), S_OK);
  EXPECT_EQ(dictionary_test::ItemsOf(read.Get()), "Title=Parcels;");
  ASSERT_EQ(raw_->GetMetadata(document.Reset()), S_OK);
  EXPECT_EQ(dictionary_test::ItemsOf(document.Get()), "Title=Parcels;");

  // The copy check and the name object are the workspace's: no table of the name, so no copy.
  VARIANT_BOOL can = VARIANT_TRUE;
  EXPECT_EQ(raw_->CanCopyDataset(&can), S_OK);
  EXPECT_EQ(can, VARIANT_FALSE);
  InterfacePtr<IUnknown> nameObject;
  ASSERT_EQ(raw_->DatasetNameObject(nameObject.Reset()), S_OK);
  BSTR text = nullptr;
  EXPECT_EQ(As<IDatasetQueryInfo>(nameObject)->DatasetName(&text), S_OK);
  EXPECT_EQ(Take(text), u"Parcels");

  // Without a workspace every one of them fails; null out-pointers are refused.
  auto detached = NewDataset(false);
  EXPECT_EQ(raw_->GetMetadata(document.Reset()), E_FAIL);
  EXPECT_FALSE(document);
  EXPECT_EQ(raw_->PutMetadata(read.Get()), E_FAIL);
  EXPECT_EQ(raw_->CanCopyDataset(&can), E_FAIL);
  EXPECT_EQ(can, VARIANT_TRUE);
  EXPECT_EQ(raw_->DatasetNameObject(nameObject.Reset()), E_FAIL);
  EXPECT_EQ(raw_->GetMetadata(nullptr), E_POINTER);
  EXPECT_EQ(raw_->PutMetadata(nullptr), E_POINTER);
  EXPECT_EQ(raw_->CanCopyDataset(nullptr), E_POINTER);
  EXPECT_EQ(raw_->DatasetNameObject(nullptr), E_POINTER);
}

// The pass writes the dataset's items, then each member class by index and the relationship classes
// numbered on after them, and stores the document (the library's own metadata classes; the stored
// document read back); a pass held back or a step's failure stores nothing. No real input makes a
// member step fail, so a shadowing double of the helper scripts those.
TEST_F(FeatureDatasetSettingsTest, SynchronizationWalksClassesThenRelationshipClasses) {
  auto dataset = NewDataset();
  ASSERT_EQ(raw_->InitializeDataset(BString(u"Parcels"), nullptr), E_FAIL);
  raw_->scriptedContainers = true;
  raw_->extent = As<IImportedShape>(Box(100, 200, 300, 400));
  for (const char16_t* name : {u"Poles", u"Wires", u"Lamps"}) raw_->containerClasses.push_back(NewFeatureClass(name, nullptr));
  for (const char16_t* name : {u"PoleWires", u"PoleLamps"}) {
    auto settings = Create<IPropertyCollection>(CLSID_PropertySet);
    settings->SetProperty(BString(u"OriginPrimaryKey"), Variant(u"OBJECTID"));
    settings->SetProperty(BString(u"DestPrimaryKey"), Variant(u"OBJECTID"));
    settings->SetProperty(BString(u"OriginForeignKey"), Variant(u"POLE_REF"));
    settings->SetProperty(BString(u"DestForeignKey"), Variant(u"END_REF"));
    settings->SetProperty(BString(u"Cardinality"), Variant(int32_t(kCardinalityManyToMany)));
    settings->SetProperty(BString(u"IsAttributed"), Variant(true));
    InterfacePtr<IUnknown> made;
    const size_t end = raw_->containerRelationships.size() + 1;
    ASSERT_EQ(Access()->CreateRelationshipClass(BString(name), raw_->containerClasses[0].Get(),
                                                raw_->containerClasses[end].Get(), settings.Get(), made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    raw_->containerRelationships.push_back(As<IRelationshipClassAccess>(made));
  }

  InterfacePtr<IPropertyCollection> read;
  // The texts of the elements `path` selects in the stored document, joined by "|".
  auto stored = [&](const char16_t* path) {
    EXPECT_EQ(ReadUserMetadata(workspace_.Get(), BString(u"Parcels"), kDatasetTypeFeatureDataset, read.Reset()), S_OK);
    Variant value;
    if (!read || FAILED(read->GetProperty(BString(path), &value))) return std::string();
    return dictionary_test::JoinedTexts(value);
  };
  {
    metadata_test::RealSynchronizers synchronizers;
    EXPECT_EQ(raw_->SynchronizeMetadata(4, 60), S_OK);
    EXPECT_EQ(stored(u"idinfo/citation/citeinfo/title"), "Parcels");
    EXPECT_EQ(stored(u"idinfo/citation/citeinfo/geoform"), "vector digital data");
    EXPECT_EQ(stored(u"idinfo/natvform"), "SQLite geodatabase table");
    EXPECT_EQ(stored(u"idinfo/citation/citeinfo/onlink"), Utf16ToUtf8(path_));
    EXPECT_EQ(stored(u"idinfo/spdom/lboundng/leftbc"), "100.000000");
    EXPECT_EQ(stored(u"idinfo/spdom/lboundng/topbc"), "400.000000");
    EXPECT_EQ(stored(u"spdoinfo/ptvctinf/vornterm/efeageom"), "Point|Point|Point");
    EXPECT_EQ(stored(u"eainfo/detailed/enttyp/enttypl"), "Poles|Wires|Lamps|PoleWires|PoleLamps");
    EXPECT_EQ(stored(u"eainfo/detailed/enttyp/enttypt"), "Feature Class|Feature Class|Feature Class|Relationship|Relationship");
    EXPECT_EQ(stored(u"eainfo/detailed/attr"), "") << "briefs only";
    // A pass younger than the interval is held back.
    EXPECT_EQ(raw_->SynchronizeMetadata(0, 3600), S_FALSE);
  }
  const std::string written = stored(u"Vorn/SyncTime") + stored(u"eainfo/detailed/enttyp/enttypl");

  dictionary_test::SyncRegistrations registered;
  struct Case {
    const char* failingStep;
    size_t steps;
  };
  const Case cases[] = {{"feature class 1", 9}, {"relationship brief 3", 13}};
  for (const Case& c : cases) {
    script_ = {};
    script_.failingStep = c.failingStep;
    script_.failure = E_ACCESSDENIED;
    EXPECT_EQ(raw_->SynchronizeMetadata(1, 0), E_ACCESSDENIED) << c.failingStep;
    EXPECT_EQ(script_.log.size(), c.steps) << c.failingStep;
    EXPECT_EQ(stored(u"Vorn/SyncTime") + stored(u"eainfo/detailed/enttyp/enttypl"), written) << c.failingStep;
  }
}

// The new coordinate system reaches the dataset and each member class, each keeping its own
// precision, stored in one transaction with the dataset's record; a member's failure undoes all of
// it, stored and held.
TEST_F(FeatureDatasetSettingsTest, SpatialReferenceChangeKeepsPrecisionInOneTransaction) {
  CreateTable(u"Notes", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N", kFieldTypeInteger}}));
  auto roads = NewFeatureClass(u"ROADS", NewReference(u"", 0, 100).Get());
  auto rivers = NewFeatureClass(u"RIVERS", NewReference(u"", 0, 200).Get());
  auto dataset = NewDataset();
  raw_->AddClass(u"ROADS", As<IObjectClassSchema>(roads).Get());
  raw_->AddClass(u"RIVERS", As<IObjectClassSchema>(rivers).Get());
  raw_->AddClass(u"UNOPENED", nullptr);
  raw_->HoldSpatialReference(NewReference(u"", 0, 1000).Get());
  raw_->storeSql = u"INSERT INTO Notes (N) VALUES (1)";
  auto geographic = NewReference(u"EPSG:4326", -400, 1e7);

  // The store of RIVERS is refused by the database: nothing of the change stays.
  ASSERT_EQ(Execute(u"CREATE TRIGGER refuse BEFORE INSERT ON KES_SpatialReferences WHEN NEW.TableKey = 'RIVERS' "
                    u"BEGIN SELECT RAISE(ABORT, 'refused'); END"),
            S_OK);
  EXPECT_TRUE(FAILED(raw_->ChangeDatasetSpatialReference(geographic.Get())));
  EXPECT_EQ(Described(raw_->HeldReference()), " @1000");
  EXPECT_EQ(raw_->Srid(), -1);
  EXPECT_EQ(Described(ReferenceOf(roads.Get()).Get()), " @100");
  EXPECT_EQ(Described(ReferenceOf(Reopened(u"ROADS").Get()).Get()), " @100");
  EXPECT_EQ(RowCount(u"Notes"), 0);

  ASSERT_EQ(Execute(u"DROP TRIGGER refuse"), S_OK);
  ASSERT_EQ(raw_->ChangeDatasetSpatialReference(geographic.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Described(raw_->stored.Get()), "EPSG:4326 @1000");
  EXPECT_EQ(raw_->HeldReference(), raw_->stored.Get());
  EXPECT_NE(raw_->HeldReference(), geographic.Get());  // a copy, not the caller's object
  EXPECT_EQ(raw_->Srid(), 42);
  EXPECT_EQ(Described(ReferenceOf(roads.Get()).Get()), "EPSG:4326 @100");
  EXPECT_EQ(Described(ReferenceOf(rivers.Get()).Get()), "EPSG:4326 @200");
  EXPECT_EQ(Described(ReferenceOf(Reopened(u"RIVERS").Get()).Get()), "EPSG:4326 @200");
  EXPECT_EQ(RowCount(u"Notes"), 1);

  // The same reference again changes nothing; the provider's refusal leaves the dataset as it was.
  raw_->stored = nullptr;
  EXPECT_EQ(raw_->ChangeDatasetSpatialReference(NewReference(u"EPSG:4326", 0, 1000).Get()), S_OK);
  EXPECT_FALSE(raw_->stored);
  raw_->storeResult = E_ACCESSDENIED;
  EXPECT_EQ(raw_->ChangeDatasetSpatialReference(NewReference(u"", 0, 5).Get()), E_ACCESSDENIED);
  EXPECT_EQ(Described(raw_->HeldReference()), "EPSG:4326 @1000");
  EXPECT_EQ(raw_->Srid(), 42);
  EXPECT_EQ(RowCount(u"Notes"), 1);
  EXPECT_EQ(raw_->ChangeDatasetSpatialReference(nullptr), E_POINTER);

  // Only the owner may change it.
  auto foreign = NewDataset();
  ASSERT_EQ(raw_->InitializeDataset(BString(u"someone.Parcels"), nullptr), E_FAIL);
  EXPECT_EQ(raw_->ChangeDatasetSpatialReference(geographic.Get()), kNotOwner);
  EXPECT_FALSE(raw_->stored);
}

TEST_F(FeatureDatasetSettingsTest, MemberSpatialReferencesAreCheckedAgainstTheDatasets) {
  auto dataset = NewDataset();
  auto reference = NewReference(u"EPSG:4326", 0, 1000, 100);
  struct Member {
    const char16_t* name;
    InterfacePtr<ISpatialReference> reference;
    bool hasM;
  };
  const Member members[] = {
      {u"SAME", NewReference(u"EPSG:4326", 0, 1000, 100), false},
      {u"OTHER_M_UNSTORED", NewReference(u"EPSG:4326", 0, 1000, 5), false},  // matches: no M stored
      {u"OTHER_M_STORED", NewReference(u"EPSG:4326", 0, 1000, 5), true},
      {u"OTHER_XY", NewReference(u"EPSG:4326", 0, 10, 100), false},
  };
  for (const Member& member : members) {
    auto made = NewFeatureClass(member.name, member.reference.Get(), member.hasM);
    raw_->AddClass(member.name, As<IObjectClassSchema>(made).Get());
  }
  raw_->AddClass(u"UNOPENED", nullptr);
  raw_->HoldSpatialReference(reference.Get());
  BSTR names = nullptr;
  LONG count = -1;
  EXPECT_EQ(raw_->CheckMemberSpatialReferences(&names, &count), S_OK);
  EXPECT_EQ(Take(names), u"OTHER_M_STORED, OTHER_XY");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(raw_->CheckMemberSpatialReferences(nullptr, &count), E_POINTER);
}

TEST_F(FeatureDatasetSettingsTest, DatasetWideSchemaLocks) {
  for (const char16_t* name : {u"ROADS", u"RIVERS"}) CreateTable(name, MakeFields({{u"OBJECTID", kFieldTypeOID}}));
  auto dataset = NewDataset();
  raw_->AddClass(u"ROADS", nullptr);
  raw_->AddClass(u"RIVERS", nullptr);
  EXPECT_EQ(raw_->ChangeMemberSchemaLocks(kSchemaLockShared, false), S_OK);
  EXPECT_EQ(LockTypes(u"RIVERS"), std::vector<LONG>{kSchemaLockShared});
  EXPECT_EQ(raw_->ChangeSchemaLock(kSchemaLockExclusive), S_OK);
  EXPECT_EQ(LockTypes(u"ROADS"), std::vector<LONG>{kSchemaLockExclusive});
  EXPECT_EQ(LockTypes(u"RIVERS"), std::vector<LONG>{kSchemaLockExclusive});
  EXPECT_EQ(raw_->ChangeSchemaLock(kSchemaLockShared), S_OK);
  EXPECT_EQ(LockTypes(u"ROADS"), std::vector<LONG>{kSchemaLockShared});

  // A stand-alone dataset locks nothing; only the owner may lock exclusively.
  raw_->SetStandAlone();
  EXPECT_EQ(raw_->ChangeSchemaLock(kSchemaLockExclusive), S_FALSE);
  auto foreign = NewDataset();
  ASSERT_EQ(raw_->InitializeDataset(BString(u"someone.Parcels"), nullptr), E_FAIL);
  EXPECT_EQ(raw_->ChangeSchemaLock(kSchemaLockExclusive), kNotOwner);
  EXPECT_EQ(raw_->ChangeSchemaLock(kSchemaLockShared), S_OK);
}

// Raising to exclusive stops at a member another workspace holds and lowers the members raised
// before it again; a name that is no member any more is passed over.
TEST_F(FeatureDatasetSettingsTest, ExclusiveLocksAreLoweredAgainWhenAMemberIsHeldElsewhere) {
  for (const char16_t* name : {u"ROADS", u"RIVERS", u"LAKES"}) NewFeatureClass(name, nullptr);
  auto other = As<IClassSchemaLocks>(OpenApart(path_));
  ASSERT_TRUE(SUCCEEDED(other->AcquireSchemaLock(BString(u"GONE"), kSchemaLockShared)));
  auto dataset = NewDataset();
  raw_->scriptedLookup = true;
  for (const char16_t* name : {u"ROADS", u"GONE", u"RIVERS", u"LAKES"}) raw_->AddClass(name, nullptr);
  ASSERT_EQ(raw_->ChangeMemberSchemaLocks(kSchemaLockShared, false), S_OK);
  EXPECT_EQ(raw_->ChangeSchemaLock(kSchemaLockExclusive), S_OK);  // GONE passed over
  EXPECT_EQ(LockTypes(u"LAKES"), std::vector<LONG>{kSchemaLockExclusive});
  ASSERT_EQ(raw_->ChangeSchemaLock(kSchemaLockShared), S_OK);

  ASSERT_TRUE(SUCCEEDED(other->AcquireSchemaLock(BString(u"RIVERS"), kSchemaLockShared)));
  EXPECT_EQ(raw_->ChangeSchemaLock(kSchemaLockExclusive), kSchemaLockConflict);
  for (const char16_t* name : {u"ROADS", u"RIVERS", u"LAKES"})
    EXPECT_EQ(LockTypes(name), std::vector<LONG>{kSchemaLockShared}) << Utf16ToUtf8(name);
}

TEST_F(FeatureDatasetSettingsTest, CurrentSchemaLocksListTheMembersLastFirst) {
  auto roads = NewClass(u"ROADS");
  auto rivers = NewClass(u"RIVERS");
  auto dataset = NewDataset();
  raw_->AddClass(u"ROADS", roads.Get());
  raw_->AddClass(u"RIVERS", rivers.Get());
  ASSERT_EQ(raw_->ChangeMemberSchemaLocks(kSchemaLockShared, false), S_OK);
  InterfacePtr<IEnumSchemaLockInfo> locks;
  ASSERT_EQ(raw_->CurrentSchemaLocks(locks.Reset()), S_OK);
  std::vector<std::u16string> names;
  InterfacePtr<ISchemaLockInfo> info;
  while (locks->Next(info.Reset()) == S_OK) {
    BSTR name = nullptr;
    EXPECT_EQ(info->FirstText(&name), S_OK);
    names.push_back(Take(name));
  }
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), u"RIVERS");
  EXPECT_EQ(names.back(), u"ROADS");

  // A member not yet open cannot be asked.
  raw_->AddClass(u"UNOPENED", nullptr);
  EXPECT_EQ(raw_->CurrentSchemaLocks(locks.Reset()), kOperationNotSupported);
  EXPECT_FALSE(locks);
  EXPECT_EQ(raw_->CurrentSchemaLocks(nullptr), E_POINTER);
}

TEST_F(FeatureDatasetSettingsTest, RenameMemberClassEntryReplacesTheLastEqualName) {
  struct Case {
    const char16_t* oldName;
    HRESULT expected;
    std::vector<std::u16string> after;
  };
  const Case cases[] = {
      {u"roads", S_OK, {u"Roads", u"Rivers", u"Streets"}},
      {u"RIVERS", S_OK, {u"Roads", u"Streets", u"ROADS"}},
      {u"Missing", S_FALSE, {u"Roads", u"Rivers", u"ROADS"}},
  };
  for (const Case& c : cases) {
    auto dataset = NewDataset();
    for (const char16_t* name : {u"Roads", u"Rivers", u"ROADS"}) raw_->AddClass(name, nullptr);
    EXPECT_EQ(raw_->RenameMemberClassEntry(BString(c.oldName), BString(u"Streets")), c.expected);
    std::vector<std::u16string> after;
    for (LONG i = 0; i < raw_->ClassNameCount(); ++i) after.emplace_back(raw_->ClassNameAt(i).View());
    EXPECT_EQ(after, c.after) << Utf16ToUtf8(c.oldName);
  }
}

// A dataset's information holds its values; a dataset filled from it gives the same back and holds
// the shared locks of its classes.
TEST_F(FeatureDatasetSettingsTest, DatasetInformationBothWays) {
  InterfacePtr<IFeatureDatasetInfoSetup> setup;
  ASSERT_EQ(FeatureDatasetInfo::Create(setup.Reset()), S_OK);
  auto reference = NewReference(u"EPSG:4326", 0, 1000);
  setup->SetDatasetID(20);
  setup->SetSpatialReference(7, reference.Get());
  setup->SetName(BString(u"Parcels"));
  setup->AddClass(3, BString(u"ROADS"));
  setup->AddClass(4, BString(u"RIVERS"));
  setup->AddNetwork(9, BString(u"GRID"));
  auto dataset = NewDataset();
  ASSERT_EQ(raw_->InitializeFromDatasetInfo(As<IFeatureDatasetInfo>(setup).Get()), S_OK);
  EXPECT_EQ(LockTypes(u"RIVERS"), std::vector<LONG>{kSchemaLockShared});
  EXPECT_EQ(raw_->ClassObjectCount(), 2);  // unopened

  InterfacePtr<IFeatureDatasetInfo> info;
  ASSERT_EQ(raw_->CreateDatasetInfo(info.Reset()), S_OK);
  LONG id = 0, srid = 0, count = 0;
  EXPECT_EQ(info->DatasetID(&id), S_OK);
  EXPECT_EQ(id, 20);
  InterfacePtr<ISpatialReference> held;
  EXPECT_EQ(info->SpatialReference(&srid, held.Reset()), S_OK);
  EXPECT_EQ(srid, 7);
  EXPECT_EQ(Described(held.Get()), "EPSG:4326 @1000");
  EXPECT_NE(held.Get(), reference.Get());
  BSTR name = nullptr;
  EXPECT_EQ(info->Name(&name), S_OK);
  EXPECT_EQ(Take(name), u"Parcels");
  EXPECT_EQ(info->ClassCount(&count), S_OK);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(info->ClassAt(1, &id, &name), S_OK);
  EXPECT_EQ(id, 4);
  EXPECT_EQ(Take(name), u"RIVERS");
  EXPECT_EQ(info->NetworkAt(0, &id, &name), S_OK);
  EXPECT_EQ(id, 9);
  EXPECT_EQ(Take(name), u"GRID");
  EXPECT_EQ(raw_->CreateDatasetInfo(nullptr), E_POINTER);
  EXPECT_EQ(raw_->InitializeFromDatasetInfo(nullptr), E_POINTER);
}

TEST_F(FeatureDatasetSettingsTest, MemberClassSnapshotOfAnOpenMemberOnly) {
  auto roads = NewClass(u"ROADS");
  auto dataset = NewDataset();
  raw_->AddClass(u"UNOPENED", nullptr);
  raw_->AddClass(u"ROADS", roads.Get());
  InterfacePtr<IClassSnapshotRead> snapshot;
  ASSERT_EQ(raw_->GetMemberClassSnapshot(BString(u"roads"), snapshot.Reset()), S_OK);
  BSTR name = nullptr;
  EXPECT_EQ(snapshot->Name(&name), S_OK);
  EXPECT_EQ(Take(name), u"ROADS");
  for (const char16_t* other : {u"UNOPENED", u"MISSING"}) {
    EXPECT_EQ(raw_->GetMemberClassSnapshot(BString(other), snapshot.Reset()), S_FALSE);
    EXPECT_FALSE(snapshot);
  }
  EXPECT_EQ(raw_->GetMemberClassSnapshot(BString(u"ROADS"), nullptr), E_POINTER);
}

// The extent becomes the XY domain of a reference without a grid; a grid is never changed.
TEST_F(FeatureDatasetSettingsTest, ExtentGivesAReferenceWithoutAGridItsDomain) {
  auto dataset = NewDataset();
  raw_->extent = As<IImportedShape>(Box(100, 200, 300, 400));
  auto bare = Create<ISpatialReference>(CLSID_SpatialReference);
  EXPECT_EQ(raw_->ApplyExtentToSpatialReference(bare.Get()), S_OK);
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  EXPECT_EQ(As<ISpatialReferencePrecision>(bare)->XYDomain(&xMin, &xMax, &yMin, &yMax), S_OK);
  EXPECT_EQ(xMin, 100);
  EXPECT_EQ(yMin, 200);
  EXPECT_GE(xMax, 300);
  auto gridded = NewReference(u"", 0, 1000);
  EXPECT_EQ(raw_->ApplyExtentToSpatialReference(gridded.Get()), S_OK);
  EXPECT_EQ(Described(gridded.Get()), " @1000");
  EXPECT_EQ(raw_->ApplyExtentToSpatialReference(nullptr), S_OK);
  raw_->extentResult = E_ACCESSDENIED;
  EXPECT_EQ(raw_->ApplyExtentToSpatialReference(Create<ISpatialReference>(CLSID_SpatialReference).Get()), E_ACCESSDENIED);
}


// ---- Topologies ----

using datasets_test::TopologyDouble;
using TP = GDB_Topologies;

// A dataset of the GDB_FeatureDataset row 20 ("Parcels") whose topologies the tests write as rows of
// GDB_Topologies; Topology is the double, registered for each test.
class FeatureDatasetTopologiesTest : public FeatureDatasetBaseTest {
 protected:
  void SetUp() override {
    FeatureDatasetBaseTest::SetUp();
    TopologyDouble::Reset();
  }
  void TearDown() override { ClearForcedToleranceStatus(); }

  // The dataset of row 20, initialised as far as the member steps built so far take it (its ID is
  // read first), with a spatial reference of 1000 units per map unit.
  InterfacePtr<IDatasetTopologies> OpenedDataset() {
    AddDatasetRow(u"Parcels", 7);
    dataset_ = NewDataset();
    raw_->scriptedLockChecks = true;
    raw_->InitializeDataset(BString(u"Parcels"), nullptr);
    LONG id = 0;
    EXPECT_EQ(raw_->DatasetIDValue(&id), S_OK);
    EXPECT_EQ(id, 20);
    auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
    EXPECT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(0, 0, 1000), S_OK);
    raw_->HoldSpatialReference(reference.Get());
    return As<IDatasetTopologies>(dataset_);
  }

  LONG AddTopologyRow(const char16_t* name, LONG datasetId, double tolerance = 0.01, LONG maxErrors = 5,
                      VARIANT_BOOL nothingTrusted = VARIANT_FALSE, IUnknown* area = nullptr,
                      const char16_t* keyword = nullptr) {
    return datasets_test::AddTopologyRow(workspace_.Get(), name, datasetId, tolerance, maxErrors, nothingTrusted, area,
                                         keyword);
  }
  // The ID and dataset ID of the stored topology `name` (-1 when there is none).
  std::pair<LONG, LONG> StoredTopology(const char16_t* name) {
    LONG id = -1, datasetId = -1;
    EXPECT_TRUE(SUCCEEDED(FindTopologyID(workspace_.Get(), BString(name), &id, &datasetId)));
    return {id, datasetId};
  }
  LONG Count(IDatasetTopologies* topologies) {
    LONG count = -1;
    EXPECT_EQ(topologies->CountTopologies(&count), S_OK);
    return count;
  }
  // The engine's bound for the held spatial reference's XY domain.
  double EngineBound(bool maximum) {
    InterfacePtr<ISpatialReference> reference;
    EXPECT_EQ(raw_->SpatialReference(reference.Reset()), S_OK);
    GK_Mbr mbr{};
    EXPECT_EQ(As<ISpatialReferencePrecision>(reference)->XYDomain(&mbr.xmin, &mbr.xmax, &mbr.ymin, &mbr.ymax), S_OK);
    double bound = 0;
    const GK_Status status = maximum ? GK_Mbr_Get_Maximum_Tolerance(&mbr, GK_OPTION_CLUSTER_TOLERANCE, &bound)
                                     : GK_Mbr_Get_Minimum_Tolerance(&mbr, GK_OPTION_CLUSTER_TOLERANCE, &bound);
    EXPECT_EQ(status, (GK_Status{0, 0}));
    return bound;
  }

  dictionary_test::ClassDoubleRegistration<TopologyDouble> topologyClass_{CLSID_Topology};
  InterfacePtr<IFeatureDataset> dataset_;
};

template <class I>
bool SameObject(I* a, IUnknown* b) {
  return com_detail::Identity(a) == com_detail::Identity(b);
}

TEST_F(FeatureDatasetTopologiesTest, TopologiesAreLoadedOnceAndOpenedOnFirstUse) {
  auto triangle = Create<IPointSequence>(CLSID_PolygonGeometry);
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {0.0, 10.0}, {0.0, 0.0}})
    ASSERT_EQ(triangle->AddPoint(As<IPointCoords>(Point(x, y)).Get()), S_OK);
  const LONG roads = AddTopologyRow(u"Roads_Topology", 20, 0.25, 7, VARIANT_TRUE, triangle.Get(), u"KEYWORD");
  AddTopologyRow(u"Elsewhere", 21);
  const LONG rivers = AddTopologyRow(u"Rivers_Topology", 20);
  auto topologies = OpenedDataset();

  // Counting reads the rows and opens nothing.
  EXPECT_EQ(Count(topologies.Get()), 2);
  EXPECT_EQ(TopologyDouble::made, 0);

  // The first by index is opened with its row's values and takes a shared lock; asked again, the
  // same object answers.
  InterfacePtr<ITopologyDataset> first, again;
  ASSERT_EQ(topologies->GetTopologyByIndex(0, first.Reset()), S_OK);
  TopologyDouble* opened = TopologyDouble::last;
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(SameObject(first.Get(), opened->InnerUnknown()));
  EXPECT_TRUE(SameObject(opened->dataset, dataset_.Get()));
  EXPECT_EQ(opened->id, roads);
  EXPECT_EQ(opened->name, u"Roads_Topology");
  EXPECT_EQ(opened->tolerance, 0.25);
  EXPECT_EQ(opened->maxErrors, 7);
  EXPECT_EQ(opened->nothing, VARIANT_TRUE);
  EXPECT_TRUE(InterfacePtr<IPolygonShape>::ConstructQuery(opened->area));
  EXPECT_EQ(opened->keyword, u"KEYWORD");
  EXPECT_EQ(opened->isNew, VARIANT_FALSE);
  EXPECT_EQ(opened->locks, std::vector<LONG>{kSchemaLockShared});
  ASSERT_EQ(topologies->GetTopologyByIndex(0, again.Reset()), S_OK);
  EXPECT_EQ(again.Get(), first.Get());
  ASSERT_EQ(topologies->GetTopologyByName(BString(u"ROADS_TOPOLOGY"), again.Reset()), S_OK);  // ignoring case
  EXPECT_EQ(again.Get(), first.Get());
  ASSERT_EQ(topologies->GetTopologyByID(roads, again.Reset()), S_OK);
  EXPECT_EQ(again.Get(), first.Get());
  EXPECT_EQ(TopologyDouble::made, 1);

  ASSERT_EQ(topologies->GetTopologyByID(rivers, again.Reset()), S_OK);
  EXPECT_EQ(TopologyDouble::last->id, rivers);
  EXPECT_EQ(TopologyDouble::last->keyword, u"");
  EXPECT_EQ(TopologyDouble::last->area, nullptr);

  // What is not among the dataset's topologies.
  struct Missing {
    const char* label;
    std::function<HRESULT(ITopologyDataset**)> ask;
    HRESULT expected;
  };
  const Missing missing[] = {
      {"other dataset's name", [&](auto out) { return topologies->GetTopologyByName(BString(u"Elsewhere"), out); },
       kTopologyNotFound},
      {"unknown ID", [&](auto out) { return topologies->GetTopologyByID(999, out); }, kTopologyNotFound},
      {"index past the end", [&](auto out) { return topologies->GetTopologyByIndex(2, out); }, E_INVALIDARG},
      {"negative index", [&](auto out) { return topologies->GetTopologyByIndex(-1, out); }, E_INVALIDARG},
  };
  for (const Missing& c : missing) {
    InterfacePtr<ITopologyDataset> none;
    EXPECT_EQ(c.ask(none.Reset()), c.expected) << c.label;
    EXPECT_FALSE(none) << c.label;
  }
  EXPECT_EQ(PendingError(), u"The topology was not found.");
  EXPECT_EQ(topologies->GetTopologyByIndex(0, nullptr), E_POINTER);
  EXPECT_EQ(topologies->GetTopologyByName(BString(u"Roads_Topology"), nullptr), E_POINTER);
  EXPECT_EQ(topologies->GetTopologyByID(roads, nullptr), E_POINTER);
  EXPECT_EQ(topologies->CountTopologies(nullptr), E_POINTER);

  // The list is read once; the count is of the stored rows.
  AddTopologyRow(u"Later_Topology", 20);
  EXPECT_EQ(Count(topologies.Get()), 3);
  EXPECT_EQ(topologies->GetTopologyByIndex(2, again.Reset()), E_INVALIDARG);
}

TEST_F(FeatureDatasetTopologiesTest, DeletedTopologiesAreSkippedButCounted) {
  const LONG first = AddTopologyRow(u"Shared_Name", 20);
  const LONG second = AddTopologyRow(u"Other", 20);
  const LONG third = AddTopologyRow(u"SHARED_NAME", 20);
  auto topologies = OpenedDataset();
  InterfacePtr<ITopologyDataset> topology;
  ASSERT_EQ(topologies->GetTopologyByIndex(0, topology.Reset()), S_OK);
  TopologyDouble::last->deleted = true;

  // By index the deleted one is skipped, the unopened ones counted; by name the search goes on to
  // the next match; by ID it is not found; the count still has it.
  ASSERT_EQ(topologies->GetTopologyByIndex(0, topology.Reset()), S_OK);
  EXPECT_EQ(TopologyDouble::last->id, second);
  ASSERT_EQ(topologies->GetTopologyByName(BString(u"shared_name"), topology.Reset()), S_OK);
  EXPECT_EQ(TopologyDouble::last->id, third);
  EXPECT_EQ(topologies->GetTopologyByID(first, topology.Reset()), kTopologyNotFound);
  EXPECT_FALSE(topology);
  EXPECT_EQ(topologies->GetTopologyByIndex(2, topology.Reset()), E_INVALIDARG);
  EXPECT_EQ(Count(topologies.Get()), 3);
}

TEST_F(FeatureDatasetTopologiesTest, OpeningFailuresAreAnswered) {
  AddTopologyRow(u"Roads_Topology", 20);
  auto topologies = OpenedDataset();
  InterfacePtr<ITopologyDataset> topology;

  // A topology that cannot be initialised is not kept: the next request makes another.
  TopologyDouble::initResult = E_ACCESSDENIED;
  EXPECT_EQ(topologies->GetTopologyByIndex(0, topology.Reset()), E_ACCESSDENIED);
  EXPECT_FALSE(topology);
  EXPECT_EQ(TopologyDouble::made, 1);
  EXPECT_EQ(TopologyDouble::last, nullptr);  // released

  // One whose lock fails is answered but kept, and handed out on the next request.
  TopologyDouble::initResult = S_OK;
  TopologyDouble::lockResult = kObjectLocked;
  EXPECT_EQ(topologies->GetTopologyByIndex(0, topology.Reset()), kObjectLocked);
  EXPECT_FALSE(topology);
  EXPECT_EQ(topologies->GetTopologyByIndex(0, topology.Reset()), S_OK);
  EXPECT_EQ(TopologyDouble::made, 2);
}

TEST_F(FeatureDatasetTopologiesTest, ToleranceBoundsComeFromTheEngine) {
  auto topologies = OpenedDataset();
  double minimum = -1, again = -1, maximum = -1;
  ASSERT_EQ(topologies->GetMinimumClusterTolerance(&minimum), S_OK);
  ASSERT_EQ(topologies->GetMinimumClusterToleranceAgain(&again), S_OK);
  ASSERT_EQ(topologies->GetMaximumClusterTolerance(&maximum), S_OK);
  EXPECT_EQ(minimum, EngineBound(false));
  EXPECT_EQ(again, minimum);
  EXPECT_EQ(maximum, EngineBound(true));
  EXPECT_LT(minimum, maximum);
  EXPECT_EQ(topologies->GetMinimumClusterTolerance(nullptr), E_POINTER);

  // A failing engine is answered, the value left alone; so is a dataset without a spatial reference.
  ForceToleranceStatus({GK_KIND_ARGUMENT, GK_ERROR_INVALID_MBR});
  double untouched = -1;
  EXPECT_EQ(topologies->GetMinimumClusterTolerance(&untouched), E_FAIL);
  EXPECT_EQ(topologies->GetMaximumClusterTolerance(&untouched), E_FAIL);
  EXPECT_EQ(untouched, -1);
  ClearForcedToleranceStatus();
  raw_->HoldSpatialReference(nullptr);
  EXPECT_EQ(topologies->GetMinimumClusterTolerance(&untouched), E_FAIL);
}

TEST_F(FeatureDatasetTopologiesTest, CreatedTopologyIsRecordedBoundedAndListed) {
  auto topologies = OpenedDataset();
  const double minimum = EngineBound(false), maximum = EngineBound(true);
  struct Case {
    const char16_t* name;
    double requested;
    double expected;
  };
  const Case cases[] = {
      {u"Zero_Topology", 0, minimum},
      {u"Huge_Topology", 1e12, maximum},
      {u"NaN_Topology", std::numeric_limits<double>::quiet_NaN(), minimum},
      {u"Kept_Topology", (minimum + maximum) / 2, (minimum + maximum) / 2},
      {u"O'Brien", minimum, minimum},  // a quote in the name changes no statement
  };
  LONG expectedCount = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    raw_->lockChanges.clear();
    InterfacePtr<ITopologyDataset> made;
    ASSERT_EQ(topologies->CreateTopologyInDataset(BString(c.name), c.requested, 12, BString(u"KW"), made.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    TopologyDouble* topology = TopologyDouble::last;
    ASSERT_NE(topology, nullptr);
    EXPECT_TRUE(SameObject(made.Get(), topology->InnerUnknown()));
    EXPECT_EQ(topology->isNew, VARIANT_TRUE);
    EXPECT_EQ(topology->tolerance, c.expected);
    EXPECT_EQ(topology->name, c.name);
    EXPECT_EQ(raw_->lockChanges, (std::vector<LONG>{kSchemaLockExclusive, kSchemaLockShared}));

    // The row: in the dataset, under the topology's ID, with the settings in its blob.
    const auto [id, datasetId] = StoredTopology(c.name);
    EXPECT_EQ(id, topology->id);
    EXPECT_EQ(datasetId, 20);
    auto table = OpenTable(u"GDB_Topologies");
    LONG position = -1;
    ASSERT_EQ(table->FindField(BString(u"Properties"), &position), S_OK);
    const std::u16string where = u"ID = " + Wide(std::to_string(id));
    const auto rows = Column(table.Get(), Filter(where.c_str()).Get(), position);
    ASSERT_EQ(rows.size(), 1u);
    InterfacePtr<IPolygonShape> area;
    VARIANT_BOOL nothing = VARIANT_TRUE;
    double tolerance = 0;
    LONG maxErrors = 0;
    BString keyword;
    ASSERT_EQ(ReadTopologyProperties(&rows[0], area.Reset(), &nothing, &tolerance, &maxErrors, &keyword), S_OK);
    EXPECT_EQ(tolerance, c.expected);
    EXPECT_EQ(maxErrors, 12);
    EXPECT_EQ(nothing, VARIANT_FALSE);
    EXPECT_EQ(TextOf(keyword), u"KW");

    // Listed at once: found by name without making another.
    EXPECT_EQ(Count(topologies.Get()), ++expectedCount);
    const int made_before = TopologyDouble::made;
    InterfacePtr<ITopologyDataset> found;
    ASSERT_EQ(topologies->GetTopologyByName(BString(c.name), found.Reset()), S_OK);
    EXPECT_EQ(found.Get(), made.Get());
    EXPECT_EQ(TopologyDouble::made, made_before);
  }
}

TEST_F(FeatureDatasetTopologiesTest, CreationRefusalsLeaveNoRowAndTheLockShared) {
  AddTopologyRow(u"Existing", 20);
  AddTopologyRow(u"O'Brien", 20);
  auto topologies = OpenedDataset();
  struct Case {
    const char* label;
    const char16_t* name;
    std::function<void()> arrange;
    HRESULT expected;
    std::vector<LONG> locks;
  };
  const std::vector<LONG> none, exclusiveOnly{kSchemaLockExclusive},
      both{kSchemaLockExclusive, kSchemaLockShared};
  const Case cases[] = {
      {"existing name", u"EXISTING", [] {}, kTopologyAlreadyExists, none},
      {"existing name with a quote", u"o'brien", [] {}, kTopologyAlreadyExists, none},
      {"mismatching members", u"New", [&] { raw_->mismatchingNames = u"Roads, Rivers"; },
       kSpatialReferencesMismatch, none},
      {"failing member check", u"New", [&] { raw_->memberCheckResult = E_ACCESSDENIED; }, kSpatialReferencesMismatch,
       none},
      {"failing engine", u"New", [] { ForceToleranceStatus({GK_KIND_ARGUMENT, GK_ERROR_INVALID_MBR}); }, E_FAIL, none},
      {"exclusive lock refused", u"New", [&] { raw_->lockResults[1] = kObjectLocked; }, kObjectLocked, exclusiveOnly},
      {"topology not made", u"New", [] { TopologyDouble::initResult = E_ACCESSDENIED; }, E_ACCESSDENIED, both},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    raw_->mismatchingNames.clear();
    raw_->memberCheckResult = S_OK;
    raw_->lockResults[0] = raw_->lockResults[1] = S_OK;
    raw_->lockChanges.clear();
    TopologyDouble::initResult = S_OK;
    ClearForcedToleranceStatus();
    c.arrange();
    InterfacePtr<ITopologyDataset> made;
    EXPECT_EQ(topologies->CreateTopologyInDataset(BString(c.name), 1, 10, nullptr, made.Reset()), c.expected);
    EXPECT_FALSE(made);
    EXPECT_EQ(raw_->lockChanges, c.locks);
    EXPECT_EQ(StoredTopology(u"New").first, -1);
  }
  EXPECT_EQ(Count(topologies.Get()), 2);
  raw_->mismatchingNames = u"Roads, Rivers";
  InterfacePtr<ITopologyDataset> made;
  EXPECT_EQ(topologies->CreateTopologyInDataset(BString(u"New"), 1, 10, nullptr, made.Reset()),
            kSpatialReferencesMismatch);
  EXPECT_EQ(PendingError(), u"The spatial references do not match [Roads, Rivers]");
  EXPECT_EQ(topologies->CreateTopologyInDataset(BString(u"New"), 1, 10, nullptr, nullptr), E_POINTER);

  // A failure to go back to the shared lock after a creation is answered; the topology stays.
  raw_->mismatchingNames.clear();
  TopologyDouble::initResult = S_OK;
  raw_->lockResults[0] = kObjectLocked;
  EXPECT_EQ(topologies->CreateTopologyInDataset(BString(u"New"), 1, 10, nullptr, made.Reset()), kObjectLocked);
  EXPECT_FALSE(made);
  EXPECT_NE(StoredTopology(u"New").first, -1);
  EXPECT_EQ(Count(topologies.Get()), 3);
}

TEST_F(FeatureDatasetTopologiesTest, CreationNeedsTheOwnerAndARecentRelease) {
  // A dataset another user owns.
  auto owned = NewDataset();
  raw_->scriptedLockChecks = true;
  raw_->InitializeDataset(BString(u"someone.Parcels"), nullptr);
  InterfacePtr<ITopologyDataset> made;
  EXPECT_EQ(As<IDatasetTopologies>(owned)->CreateTopologyInDataset(BString(u"New"), 1, 10, nullptr, made.Reset()),
            kNotOwner);
  EXPECT_TRUE(raw_->lockChanges.empty());

  // A geodatabase older than topologies: nothing to count, nothing to create.
  const std::string oldPath = folder_.path() + "/old.geodatabase";
  ASSERT_EQ(test_support::CreateGeodatabaseOfRelease(oldPath, {1, 2, 0}), S_OK);
  workspace_ = Open(Wide(oldPath));
  auto old = As<IDatasetTopologies>(NewDataset());
  EXPECT_EQ(Count(old.Get()), 0);
  EXPECT_EQ(old->CreateTopologyInDataset(BString(u"New"), 1, 10, nullptr, made.Reset()), kTopologiesNotSupported);
}

TEST_F(FeatureDatasetTopologiesTest, NamePartsMustMatchTheDataset) {
  auto dataset = NewDataset();
  raw_->InitializeDataset(BString(u"db.owner.Parcels"), nullptr);
  struct Case {
    const char16_t* database;
    const char16_t* owner;
    bool matches;
  };
  const Case cases[] = {{u"DB", u"Owner", true},   {u"db", u"other", false}, {u"other", u"owner", false},
                        {nullptr, u"owner", false}, {u"db", nullptr, false},   {nullptr, nullptr, false}};
  for (const Case& c : cases)
    EXPECT_EQ(raw_->NamePartsMatchDataset(BString(c.database), BString(c.owner)), c.matches)
        << Utf16ToUtf8(c.database ? c.database : u"-") << "." << Utf16ToUtf8(c.owner ? c.owner : u"-");
  raw_->InitializeDataset(BString(u"Parcels"), nullptr);
  EXPECT_TRUE(raw_->NamePartsMatchDataset(nullptr, BString(u"")));
  EXPECT_FALSE(raw_->NamePartsMatchDataset(nullptr, BString(u"owner")));
}

TEST_F(FeatureDatasetTopologiesTest, OpenTopologiesUpdateTheirEntries) {
  const LONG id = AddTopologyRow(u"Roads_Topology", 20);
  auto topologies = OpenedDataset();
  InterfacePtr<ITopologyDataset> topology;
  ASSERT_EQ(topologies->GetTopologyByIndex(0, topology.Reset()), S_OK);
  auto update = As<ITopologyEntryUpdate>(dataset_);
  auto box = Box(0, 0, 1, 1);
  EXPECT_EQ(update->SetTopologyEntryTolerance(id, 0.5), S_OK);
  EXPECT_EQ(update->SetTopologyEntryMaxErrors(id, 99), S_OK);
  EXPECT_EQ(update->SetTopologyEntryTrustedArea(id, box.Get()), S_OK);
  EXPECT_EQ(update->SetTopologyEntryTrustedArea(id, nullptr), S_OK);  // the old one given back
  EXPECT_EQ(update->SetTopologyEntryTolerance(id + 1, 0.5), kInvalidTopologyId);
  EXPECT_EQ(PendingError(), u"Invalid topology id.");
  EXPECT_EQ(update->SetTopologyEntryMaxErrors(id + 1, 1), kInvalidTopologyId);
  EXPECT_EQ(update->SetTopologyEntryTrustedArea(id + 1, box.Get()), kInvalidTopologyId);

  // Renamed ignoring case; a name not listed answers S_FALSE.
  EXPECT_EQ(update->RenameTopologyEntry(BString(u"ROADS_TOPOLOGY"), BString(u"Streets_Topology")), S_OK);
  EXPECT_EQ(update->RenameTopologyEntry(BString(u"Roads_Topology"), BString(u"X")), S_FALSE);
  InterfacePtr<ITopologyDataset> found;
  EXPECT_EQ(topologies->GetTopologyByName(BString(u"streets_topology"), found.Reset()), S_OK);
  EXPECT_EQ(found.Get(), topology.Get());
}
}  // namespace
}  // namespace sqlite_test
