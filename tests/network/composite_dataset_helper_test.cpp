// CompositeDatasetHelper through a small owner of its own (a type-8 dataset, TestComposite) linked to
// the fixture's feature dataset or to an owner double: the member container's bounds, non-members and
// snapshot, reference counting through the owner and after unlinking, the category in a local and a
// server workspace, the name object, the extent, metadata, the copy check and name query, version
// registration of the members, the member-kind test, the owner test failing closed, the logical
// network's registration batch, the default metadata items and the change-state questions.
#include <string>
#include <utility>
#include <vector>

#include "com/array_enumerator.h"
#include "com/method_bodies.h"
#include "wendle/hand_out.h"
#include "com/error_codes.h"
#include "dictionary/workspace_stand_in.h"
#include "interfaces/enumerators.h"
#include "interfaces/metadata.h"
#include "interfaces/names.h"
#include "interfaces/provider.h"
#include "interfaces/versions.h"
#include "network_fixture.h"
#include "test_support/dataset_stubs.h"

namespace network_test {
namespace {

// A composite dataset of type 8 over the helper: the owner operations answer E_NOTIMPL but for the
// version registration, which runs the helper's member walks. `destroyed` is set when it goes.
class TestComposite final : public CompositeDatasetHelper {
 public:
  // The flag belongs to the caller and must outlive this object, since the destructor writes
  // through it. In the fixture it is a member of the test itself, so it can still be read after
  // the last Release.
  explicit TestComposite(bool* destroyed) : CompositeDatasetHelper(8, nullptr), destroyed_(destroyed) {}
  ~TestComposite() override { *destroyed_ = true; }

  // Gives the helper a new source, ID, name and member list without touching the owner link, so a
  // test can call it again halfway through. The old member list is cleared first; otherwise the
  // new IDs would be appended to it. An empty list and IDs of no existing class are both accepted
  // here.
  void Initialize(IUnknown* source, LONG id, const char16_t* datasetName, std::vector<LONG> members) {
    classSource = source;
    datasetId = id;
    name = String(datasetName);
    memberClassIds.Reset();
    for (LONG member : members) memberClassIds.Add(member);
  }
  // With the fixture's two members this is RemoveAt(1, 1), which drops Mains and leaves Valves.
  // The list must not be empty, as count - 1 would then be -1.
  void RemoveLastMember() { memberClassIds.RemoveAt(1, memberClassIds.count - 1); }

  HRESULT Type(LONG* type) override { return HandOutValue(datasetType, type); }
  HRESULT CanDelete(VARIANT_BOOL* can) override { return ReturnNotImplemented(can); }
  HRESULT Delete() override { return ReturnNotImplemented(); }
  HRESULT Rename(BSTR text) override { return ReturnNotImplemented(text); }
  HRESULT DeleteClassRecords() override { return ReturnNotImplemented(); }
  HRESULT DropDataset() override { return ReturnNotImplemented(); }
  HRESULT DiscardCachedRows() override { return ReturnNotImplemented(); }
  HRESULT MarkDeleted() override { return ReturnNotImplemented(); }
  HRESULT ReadStoredDefinition(bool) override { return S_OK; }
  // Both version calls hand over to the helper's walks over memberClassIds, so the tests reach
  // those walks through the public interface.
  HRESULT IsRegisteredAsVersioned(VARIANT_BOOL* registered) override { return AllMemberClassesAgree(registered); }
  HRESULT RegisterAsVersioned(VARIANT_BOOL registered) override { return RunOnMemberClasses(registered); }
  HRESULT IsVersioned(VARIANT_BOOL* versioned) override { return ReturnNotImplemented(versioned); }
  HRESULT SynchronizeMetadata(LONG action, LONG interval) override { return ReturnNotImplemented(action, interval); }

 protected:
  // QueryInterface can find the interfaces listed here; a new base interface of the helper that a
  // test wants to query has to be added to the list.
  void* FindInterface(REFIID iid) noexcept override {
    return ole::FindEntry<IOwnerDatasetLink, IDataset, IDeletableDataset, ISpatialExtentSource, IClassContainer,
                          IDatasetLifecycle, IMetadataHolder, IDatasetCopyCheck, IDatasetNameQuery>(this, iid);
  }

 private:
  bool* destroyed_;
};

// An owning dataset that hands out `workspace` (not held; the test keeps it alive).
class OwnerDouble final : public test_support::DatasetStubs<ComObject<IDataset>> {
 public:
  // The pointer is stored without a reference. The workspace doubles given to it are locals of the
  // tests, so the composite has to be unlinked before they leave scope.
  explicit OwnerDouble(IWorkspace* workspace) : DatasetStubs(nullptr), workspace_(workspace) {}
  HRESULT Workspace(IWorkspace** out) override {
    *out = workspace_;
    // The caller releases what it receives, so the reference is added on its behalf, as COM asks
    // of an out parameter.
    workspace_->AddRef();
    return S_OK;
  }

 private:
  IWorkspace* workspace_;
};

// The fixture's network is built through AddNetworkClass, so that its member classes hold the real
// junction and edge features and can store them (a network without its orphan junction class
// cannot). The composite lists Valves and Mains.
class CompositeDatasetHelperTest : public RegisteredNetworkTest {
 protected:
  // Leaves a composite with a single reference, linked to the fixture's dataset. The member list
  // and class source are set before the link, and both come from what the base SetUp has built.
  void SetUp() override {
    // The switches to the real features come before the base SetUp, because that is where the
    // network and its member classes are made.
    featureDoubles_.UseRealJunctions();
    featureDoubles_.UseRealEdges();
    RegisteredNetworkTest::SetUp();
    // A failed ASSERT in the base SetUp ends only that function. Without this check the composite
    // would be built on a dataset that may not exist.
    if (HasFatalFailure()) return;
    composite_ = NewComObject<TestComposite>(&destroyed_);
    composite_->Initialize(dataset_.Get(), 5, u"Topo", {valvesId_, mainsId_});
    composite_->SetOwnerDataset(dataset_.Get());
  }
  void TearDown() override {
    // Null when SetUp stopped early, or when a test has already released the composite itself.
    if (composite_) {
      // Unlinking comes first: while the composite is linked, Release lowers the owner's count
      // instead of its own, so the composite would stay alive and the dataset would lose a
      // reference it still needs.
      composite_->SetOwnerDataset(nullptr);
      composite_->Release();
    }
    RegisteredNetworkTest::TearDown();
  }

  // Unlinks the composite, reopens the file in a fresh workspace and links the composite to the
  // dataset opened there, with the classes `members`.
  void ReopenUnder(std::vector<LONG> members) {
    // The link is cut before the reopen, as dataset_ stands for a different object afterwards.
    // Both the class source and the owner are then set again from the new dataset; setting just
    // one would leave the composite working across two workspaces.
    composite_->SetOwnerDataset(nullptr);
    ReopenNetwork();
    composite_->Initialize(dataset_.Get(), 5, u"Topo", std::move(members));
    composite_->SetOwnerDataset(dataset_.Get());
  }

  // A class of the feature dataset that is not a member.
  InterfacePtr<IGeometryClass> MakeOutsider() {
    // The class is made in the same feature dataset as the members, so its ID and name do exist
    // there. When the container refuses it, the reason is the member list and not a failed
    // look-up.
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                              {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPoint}});
    InterfacePtr<IGeometryClass> made;
    EXPECT_EQ(dataset_->CreateFeatureClassInDataset(BString(u"Hydrants"), As<IFieldListEdit>(fields).Get(), nullptr,
                                                    nullptr, 1, BString(u"SHAPE"), nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return made;
  }

  // Reads the enumeration to its end and keeps its order. The enumerator is used up afterwards, so
  // a second call on the same one would give no IDs.
  static std::vector<LONG> IdsOf(IEnumDatasetClasses* classes) {
    std::vector<LONG> ids;
    InterfacePtr<IGeometryClass> next;
    while (classes->Next(next.Reset()) == S_OK) ids.push_back(ClassIdOf(next.Get()));
    return ids;
  }

  bool destroyed_ = false;
  TestComposite* composite_ = nullptr;  // one reference, its own
};

// Asks the container by index, ID and name. With two members the valid indexes are 0 and 1, so -1
// and 2 are the nearest values outside on either side. A refusal has to be E_INVALIDARG with a
// null result.
TEST_F(CompositeDatasetHelperTest, ContainerAnswersMembersOnlyWithinBounds) {
  auto outsider = MakeOutsider();
  const LONG outsiderId = ClassIdOf(outsider.Get());
  IClassContainer* container = composite_;
  LONG count = 0;
  ASSERT_EQ(container->ClassCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  struct Case {
    const char* what;
    std::function<HRESULT(IGeometryClass**)> ask;
    HRESULT expected;
    LONG expectedId;
  };
  // An expectedId of -1 marks a refusal; the other rows name the class that must come back.
  const Case cases[] = {
      {"index -1", [&](IGeometryClass** out) { return container->ClassAt(-1, out); }, E_INVALIDARG, -1},
      {"index = count", [&](IGeometryClass** out) { return container->ClassAt(2, out); }, E_INVALIDARG, -1},
      {"index 1", [&](IGeometryClass** out) { return container->ClassAt(1, out); }, S_OK, mainsId_},
      {"a member's ID", [&](IGeometryClass** out) { return container->ClassByID(valvesId_, out); }, S_OK, valvesId_},
      {"an outsider's ID", [&](IGeometryClass** out) { return container->ClassByID(outsiderId, out); }, E_INVALIDARG,
       -1},
      {"a member's name", [&](IGeometryClass** out) { return container->ClassByName(BString(u"Mains"), out); }, S_OK,
       mainsId_},
      {"an outsider's name",
       [&](IGeometryClass** out) { return container->ClassByName(BString(u"Hydrants"), out); }, E_INVALIDARG, -1},
  };
  for (const Case& c : cases) {
    // Starts as a non-null dummy, so the null expected after a refusal can come only from the call
    // having written it.
    IGeometryClass* found = reinterpret_cast<IGeometryClass*>(1);
    EXPECT_EQ(c.ask(&found), c.expected) << c.what;
    if (c.expectedId < 0) {
      EXPECT_EQ(found, nullptr) << c.what;
    } else {
      ASSERT_NE(found, nullptr) << c.what;
      EXPECT_EQ(ClassIdOf(found), c.expectedId) << c.what;
      // The call returned a raw pointer with a reference of its own, which no InterfacePtr looks
      // after here.
      found->Release();
    }
  }
  // Index 0 is valid, so E_POINTER can only be about the missing out pointer.
  EXPECT_EQ(container->ClassAt(0, nullptr), E_POINTER);
  EXPECT_EQ(container->ClassCount(nullptr), E_POINTER);
}

// The first enumerator is taken before a member is removed but read after it. It still lists both
// classes, so it can't be reading the live member list; the second one, taken after the removal,
// lists Valves alone.
TEST_F(CompositeDatasetHelperTest, EnumerationIsASnapshotOfTheMembers) {
  InterfacePtr<IEnumDatasetClasses> before;
  ASSERT_EQ(composite_->Classes(before.Reset()), S_OK);
  composite_->RemoveLastMember();
  InterfacePtr<IEnumDatasetClasses> after;
  ASSERT_EQ(composite_->Classes(after.Reset()), S_OK);
  EXPECT_EQ(IdsOf(before.Get()), (std::vector<LONG>{valvesId_, mainsId_}));
  EXPECT_EQ(IdsOf(after.Get()), std::vector<LONG>{valvesId_});
  // No members is an ordinary case: the call succeeds and gives an enumerator that ends at once,
  // not an error or a null pointer.
  composite_->Initialize(dataset_.Get(), 5, u"Topo", {});
  ASSERT_EQ(composite_->Classes(after.Reset()), S_OK);
  EXPECT_TRUE(IdsOf(after.Get()).empty());
}

// While linked, the owner counts; unlinked, the helper's own count (unchanged meanwhile) decides.
TEST_F(CompositeDatasetHelperTest, CountsThroughTheOwnerWhileLinked) {
  IUnknown* owner = dataset_.Get();
  // AddRef returns the new count, so one less is the count before it. If the dataset has 4
  // references, AddRef gives 5 and ownerCount becomes 4; the composite's AddRef must then give 5
  // and its Release 4, while its own RefCount stays 1.
  const ULONG ownerCount = owner->AddRef() - 1;
  owner->Release();
  EXPECT_EQ(static_cast<IDataset*>(composite_)->AddRef(), ownerCount + 1);
  EXPECT_EQ(composite_->RefCount(), 1);
  EXPECT_EQ(static_cast<IDataset*>(composite_)->Release(), ownerCount);

  ASSERT_EQ(composite_->SetOwnerDataset(nullptr), S_OK);
  // Having no owner is not an error: the call succeeds and hands out null.
  InterfacePtr<IUnknown> linked;
  ASSERT_EQ(composite_->OwnerDataset(linked.Reset()), S_OK);
  EXPECT_FALSE(linked);
  // The composite's own count goes on from the 1 it kept while linked, so this gives 2 and the
  // Release after it 1.
  EXPECT_EQ(static_cast<IDataset*>(composite_)->AddRef(), 2u);
  EXPECT_EQ(static_cast<IDataset*>(composite_)->Release(), 1u);
  EXPECT_FALSE(destroyed_);
  composite_->Release();
  // Keeps TearDown from unlinking and releasing an object that is already gone.
  composite_ = nullptr;
  EXPECT_TRUE(destroyed_);
}

TEST_F(CompositeDatasetHelperTest, CategoryNamesTheWorkspaceKindAndTheDatasetKind) {
  BString category;
  ASSERT_EQ(As<IDataset>(network_)->Category(&category), S_OK);
  EXPECT_EQ(std::u16string(category), u"Local Geodatabase Geometric Network");

  // Declared before the owner that points to it, so it is destroyed after that owner.
  dictionary_test::WorkspaceStandIn server(workspace_.Get(), 2);
  server.AnswerMultiUser();
  auto owner = InterfacePtr<IDataset>(NewComObject<OwnerDouble>(&server));
  owner->Release();  // the InterfacePtr's reference is the only one
  composite_->SetOwnerDataset(owner.Get());
  ASSERT_EQ(composite_->Category(&category), S_OK);
  EXPECT_EQ(std::u16string(category), u"ZNE Topology");
  composite_->SetOwnerDataset(nullptr);
  EXPECT_EQ(composite_->Category(&category), E_FAIL);
}

// The network's name object names the network and its feature dataset, and opens the network.
TEST_F(CompositeDatasetHelperTest, NameObjectOpensTheNetworkAgain) {
  InterfacePtr<INameMoniker> fullName;
  ASSERT_EQ(As<IDataset>(network_)->FullName(fullName.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  auto moniker = As<IDatasetMoniker>(fullName);
  BString text;
  ASSERT_EQ(moniker->Name(&text), S_OK);
  EXPECT_EQ(std::u16string(text), kNetworkName);
  ASSERT_EQ(moniker->Category(&text), S_OK);
  EXPECT_EQ(std::u16string(text), u"Local Geodatabase Geometric Network");
  InterfacePtr<IDatasetMoniker> datasetName;
  ASSERT_EQ(As<IGeometricNetworkMoniker>(fullName)->FeatureDatasetName(datasetName.Reset()), S_OK);
  ASSERT_EQ(datasetName->Name(&text), S_OK);
  EXPECT_EQ(std::u16string(text), kDatasetName);
  InterfacePtr<IUnknown> opened;
  ASSERT_EQ(fullName->Open(opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  // Interface pointers to one object may differ in value, so the identities are compared. Equality
  // means that opening the name gave the network already open, not a second object for the same
  // data.
  EXPECT_EQ(com_detail::Identity(opened.Get()), com_detail::Identity(network_.Get()));
}

TEST_F(CompositeDatasetHelperTest, ExtentJoinsTheMembersExtents) {
  InterfacePtr<IImportedShape> extent;
  // With no members the extent is an empty geometry returned with S_OK, so callers have to test
  // IsEmpty and not the result code.
  composite_->Initialize(dataset_.Get(), 5, u"Topo", {});
  ASSERT_EQ(composite_->Extent(extent.Reset()), S_OK);
  VARIANT_BOOL empty = VARIANT_FALSE;
  ASSERT_EQ(As<IImportedGeometry>(extent)->IsEmpty(&empty), S_OK);
  EXPECT_TRUE(empty);

  StartEditing();
  AddFeature(Valves().Get(), sqlite_test::Point(5, 40).Get());
  AddFeature(Mains().Get(), Line({{10, 10}, {30, 20}}).Get());  // with orphan junctions at its ends
  // Lies outside the box of the valve and the main on purpose: if a non-member were counted, the
  // composite's box would reach x = 50 and y = 0.
  AddFeature(Orphans().Get(), sqlite_test::Point(50, 0).Get());
  StopEditing(true);
  // The ID without a class is skipped and doesn't make the whole extent fail. The edits are
  // stopped before the reopen, which replaces the workspace they were made in.
  ReopenUnder({valvesId_, mainsId_, 9999});  // 9999: no such class
  // An ASSERT that fails in here leaves only the lambda, and it compiles only because the lambda
  // returns nothing.
  const auto expectBox = [](ISpatialExtentSource* source, double xMin, double yMin, double xMax, double yMax) {
    InterfacePtr<IImportedShape> box;
    ASSERT_EQ(source->Extent(box.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    WKSEnvelope corners{};
    ASSERT_EQ(box->QueryWKSEnvelope(&corners), S_OK);
    EXPECT_DOUBLE_EQ(corners.XMin, xMin);
    EXPECT_DOUBLE_EQ(corners.YMin, yMin);
    EXPECT_DOUBLE_EQ(corners.XMax, xMax);
    EXPECT_DOUBLE_EQ(corners.YMax, yMax);
  };
  // The valve at (5, 40) gives the least x and the greatest y, the main from (10, 10) to (30, 20)
  // the greatest x and the least y: together (5, 10) to (30, 40). For the network the orphan at
  // (50, 0) moves the greatest x to 50 and the least y to 0.
  expectBox(composite_, 5, 10, 30, 40);
  // The network's own extent joins its three members, the orphan junction class's too.
  expectBox(As<ISpatialExtentSource>(network_).Get(), 5, 0, 50, 40);
}

// Metadata, the copy check and the name query go to the workspace; without its interfaces each
// answers its own way, and without a workspace E_FAIL.
TEST_F(CompositeDatasetHelperTest, WorkspaceQuestionsWithAndWithoutTheWorkspacesInterfaces) {
  InterfacePtr<IPropertyCollection> document;
  ASSERT_EQ(composite_->GetMetadata(document.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_TRUE(document);
  EXPECT_EQ(composite_->PutMetadata(document.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(composite_->PutMetadata(nullptr), E_POINTER);
  VARIANT_BOOL can = VARIANT_FALSE;
  EXPECT_EQ(composite_->CanCopyDataset(&can), S_OK);
  InterfacePtr<IUnknown> nameObject;
  EXPECT_EQ(composite_->DatasetNameObject(nameObject.Reset()), S_OK);

  // Wraps the same workspace but refuses the three listed interfaces, so the answers below show
  // what the helper does when a workspace lacks them.
  dictionary_test::WorkspaceStandIn bare(workspace_.Get(), 1,
                                         {IID_IWorkspaceMetadataStore, IID_IWorkspaceDatasetCheck,
                                          IID_IWorkspaceDatasetQuery});
  auto owner = InterfacePtr<IDataset>(NewComObject<OwnerDouble>(&bare));
  owner->Release();
  composite_->SetOwnerDataset(owner.Get());
  // Reading succeeds with no document, whereas writing fails: a caller learns that its metadata
  // wasn't stored, while a reader simply finds none.
  ASSERT_EQ(composite_->GetMetadata(document.Reset()), S_OK);
  EXPECT_FALSE(document);
  // A separate document is needed because the call above left `document` null, and a null argument
  // is refused with E_POINTER whatever the workspace offers.
  auto someDocument = Create<IPropertyCollection>(CLSID_PropertySet);
  EXPECT_EQ(composite_->PutMetadata(someDocument.Get()), E_NOINTERFACE);
  // Set back to FALSE, so the TRUE below must have been written by the call: a workspace that
  // can't be asked doesn't prevent the copy.
  can = VARIANT_FALSE;
  EXPECT_EQ(composite_->CanCopyDataset(&can), S_OK);
  EXPECT_TRUE(can);
  EXPECT_EQ(composite_->DatasetNameObject(nameObject.Reset()), S_OK);
  EXPECT_FALSE(nameObject);

  composite_->SetOwnerDataset(nullptr);
  EXPECT_EQ(composite_->GetMetadata(document.Reset()), E_FAIL);
  EXPECT_EQ(composite_->PutMetadata(someDocument.Get()), E_FAIL);
  EXPECT_EQ(composite_->CanCopyDataset(&can), E_FAIL);
  EXPECT_EQ(composite_->DatasetNameObject(nameObject.Reset()), E_FAIL);
}

// Neither member is registered at first. Asking for FALSE therefore succeeds, while asking for
// TRUE is refused by this dataset's classes and the refusal comes back as the result.
TEST_F(CompositeDatasetHelperTest, VersionRegistrationWalksTheMembers) {
  VARIANT_BOOL agree = VARIANT_TRUE;
  ASSERT_EQ(composite_->IsRegisteredAsVersioned(&agree), S_OK);
  EXPECT_FALSE(agree);
  EXPECT_EQ(composite_->RegisterAsVersioned(VARIANT_FALSE), S_OK);
  EXPECT_EQ(composite_->RegisterAsVersioned(VARIANT_TRUE), kCannotRegisterAsVersioned);
  EXPECT_EQ(composite_->VersionNewMemberClass(Valves().Get()), S_FALSE);  // the dataset keeps no versions

  // An empty list gives two answers that are easy to confuse: "are all registered" is FALSE,
  // though no member disagrees, and registering succeeds because the walk meets no class that
  // could refuse.
  composite_->Initialize(dataset_.Get(), 5, u"Topo", {});
  agree = VARIANT_TRUE;
  ASSERT_EQ(composite_->IsRegisteredAsVersioned(&agree), S_OK);
  EXPECT_FALSE(agree);  // nobody was asked
  EXPECT_EQ(composite_->RegisterAsVersioned(VARIANT_TRUE), S_OK);
}

// A class source that keeps versions: its state object is the helper's, and a joining class is
// registered only when all members are.
class VersionedSource final : public ComObject<IDatasetLifecycle> {
 public:
  // The state object is kept without a reference and must outlive this source; the test passes the
  // fixture's workspace.
  explicit VersionedSource(IUnknown* state) : ComObjectOn(nullptr), state_(state) {}
  HRESULT StateObject(IUnknown** state) override {
    *state = state_;
    state_->AddRef();
    return S_OK;
  }
  HRESULT IsRegisteredAsVersioned(VARIANT_BOOL* r) override { return ReturnNotImplemented(r); }
  HRESULT RegisterAsVersioned(VARIANT_BOOL r) override { return ReturnNotImplemented(r); }
  HRESULT IsVersioned(VARIANT_BOOL* v) override { return ReturnNotImplemented(v); }

 private:
  IUnknown* state_;
};

// The helper passes the state question on to its class source, so changing the source from the
// dataset to the double changes the answer from a refusal to the double's object.
TEST_F(CompositeDatasetHelperTest, StateObjectAndNewMembersFollowTheClassSource) {
  InterfacePtr<IUnknown> state;
  EXPECT_EQ(composite_->StateObject(state.Reset()), kOperationNotSupported);  // a SQLite feature dataset
  EXPECT_FALSE(state);
  auto source = InterfacePtr<IDatasetLifecycle>(NewComObject<VersionedSource>(workspace_.Get()));
  source->Release();
  // The member list is empty, so "all registered" is FALSE and a joining class is left alone with
  // S_FALSE, even though this source does keep versions.
  composite_->Initialize(source.Get(), 5, u"Topo", {});
  ASSERT_EQ(composite_->StateObject(state.Reset()), S_OK);
  EXPECT_EQ(com_detail::Identity(state.Get()), com_detail::Identity(workspace_.Get()));
  EXPECT_EQ(composite_->VersionNewMemberClass(Valves().Get()), S_FALSE);  // no member is registered
  // Makes the dataset the class source again before the local double leaves scope, so TearDown
  // doesn't work on a composite that still refers to it.
  composite_->Initialize(dataset_.Get(), 5, u"Topo", {});
}

TEST_F(CompositeDatasetHelperTest, MemberKindTest) {
  auto mains = Mains();
  auto kind = MakeFields({{u"KIND", kFieldTypeInteger}});
  InterfacePtr<IFieldDefinition> kindField;
  ASSERT_EQ(kind->FieldAt(0, kindField.Reset()), S_OK);
  // The order matters: the field has to exist before it can be named as the subtype field, and the
  // subtypes are added once that is done.
  ASSERT_EQ(mains->AddField(kindField.Get()), S_OK) << Utf16ToUtf8(PendingError());
  auto subtypes = As<IClassSubtypes>(mains);
  ASSERT_EQ(subtypes->SetSubtypeFieldName(BString(u"KIND")), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(subtypes->AddSubtype(1, BString(u"Steel")), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(subtypes->AddSubtype(2, BString(u"Plastic")), S_OK) << Utf16ToUtf8(PendingError());
  // Each FALSE row fails for one reason. Subtype 1 of the mains exists, so its row fails on the
  // kinds 7 and 9 alone; subtype 3 is asked with the kinds that fit, 8 and 10, so its row fails on
  // the subtype alone.
  const struct {
    LONG classId, subtype, kindA, kindB;
    bool expected;
  } cases[] = {
      {valvesId_, 0, 7, 9, true},   // a junction class without subtypes takes any code
      {valvesId_, 42, 7, 9, true},
      {valvesId_, 0, 8, 10, false},  // not an edge class
      {mainsId_, 2, 8, 10, true},
      {mainsId_, 3, 8, 10, false},  // no such subtype
      {mainsId_, 1, 7, 9, false},
      {9999, 0, 7, 9, false},  // not a member
  };
  for (const auto& c : cases)
    EXPECT_EQ(composite_->IsMemberClassOfKind(c.classId, c.subtype, c.kindA, c.kindB), c.expected)
        << c.classId << "/" << c.subtype << " of " << c.kindA << "," << c.kindB;
}

// The owner test: the file's user owns everything; a workspace whose naming cannot be asked (and
// has no name rules) fails closed.
TEST_F(CompositeDatasetHelperTest, OwnerTestFailsClosed) {
  VARIANT_BOOL can = VARIANT_FALSE;
  ASSERT_EQ(composite_->CanModifyNetworkDataset(&can), S_OK);
  EXPECT_TRUE(can);
  dictionary_test::WorkspaceStandIn doubtful(workspace_.Get(), 1, {IID_ISqlNameRules, IID_ISystemTableNaming});
  auto owner = InterfacePtr<IDataset>(NewComObject<OwnerDouble>(&doubtful));
  owner->Release();
  composite_->SetOwnerDataset(owner.Get());
  // Starts as TRUE, so the FALSE must come from the call. Failing closed is still S_OK here: the
  // caller has to read the value and not just the result code.
  can = VARIANT_TRUE;
  ASSERT_EQ(composite_->CanModifyNetworkDataset(&can), S_OK);
  EXPECT_FALSE(can);
  composite_->SetOwnerDataset(nullptr);
  // Without a workspace the call fails, yet it writes FALSE as well, so a caller that ignores the
  // result still sees a refusal.
  can = VARIANT_TRUE;
  EXPECT_EQ(composite_->CanModifyNetworkDataset(&can), E_FAIL);
  EXPECT_FALSE(can);
  // The composite has no owner at this point, so E_POINTER rather than E_FAIL shows that the out
  // pointer is checked before the workspace is looked for.
  EXPECT_EQ(composite_->CanModifyNetworkDataset(nullptr), E_POINTER);
}

// A logical network double recording its schema calls; its registration fails when told.
class SchemaBatchDouble final : public ComObject<ILogicalNetworkSchemaBatch, ILogicalNetworkSchemaEdit> {
 public:
  SchemaBatchDouble() : ComObjectOn(nullptr) {}
  std::vector<std::string> calls;
  HRESULT registration = S_OK;
  HRESULT Begin() override { return calls.push_back("begin"), S_OK; }
  HRESULT End() override { return calls.push_back("end"), S_OK; }
  // Records the class ID before answering, so a failing registration is in the list too. The out
  // pointer is null even on success, so the helper can't rely on getting an object back.
  HRESULT RegisterUserClass(LONG classId, IUnknown** out) override {
    calls.push_back("register " + std::to_string(classId));
    *out = nullptr;
    return registration;
  }
  HRESULT SetAncillaryRole(LONG, LONG, BSTR) override { return E_NOTIMPL; }
  HRESULT SetEnabledField(LONG, BSTR) override { return E_NOTIMPL; }
  HRESULT AddWeight(BSTR, LONG, LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT AddWeightAssociation(LONG, BSTR, BSTR) override { return E_NOTIMPL; }
};

// The registration's batch is finished on every exit, a failed registration's too.
TEST_F(CompositeDatasetHelperTest, RegistrationBatchIsFinishedOnEveryExit) {
  for (HRESULT registration : {S_OK, E_OUTOFMEMORY}) {
    auto logical = InterfacePtr<ILogicalNetworkSchemaBatch>(NewComObject<SchemaBatchDouble>());
    logical->Release();
    // The cast is valid because the object was made as a SchemaBatchDouble just above; the
    // interface itself has no access to the recorded calls.
    auto& recorder = static_cast<SchemaBatchDouble&>(*logical.Get());
    recorder.registration = registration;
    // The result of the registration is returned unchanged, and "end" appears in the list in both
    // rounds. Were it left out after E_OUTOFMEMORY, the logical network's batch would stay open.
    EXPECT_EQ(composite_->RegisterClassWithLogicalNetwork(Valves().Get(), logical.Get()), registration);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"begin", "register " + std::to_string(valvesId_), "end"}));
  }
}

// Doubles of the metadata synchroniser and its helper that record what they were given.
class SyncHelperDouble final : public ComObject<ISyncItemWriter> {
 public:
  SyncHelperDouble() : ComObjectOn(nullptr) {}
  // Points to a list owned by the test, and the synchroniser double gets the same one, so the
  // order of calls across both objects can be checked. It must be set before the first call, as
  // the methods use it without a check.
  std::vector<std::string>* calls = nullptr;
  HRESULT environment = S_OK;
  HRESULT BeginSync(IPropertyCollection*, LONG, LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT EndSync(IPropertyCollection*) override { return E_NOTIMPL; }
  HRESULT WriteEnvironmentItems(IPropertyCollection*) override { return calls->push_back("environment"), environment; }
  // Notes whether an extent source was passed at all, so the test can tell a real dataset from a
  // null one.
  HRESULT WriteGeometryItems(ISpatialExtentSource* dataset, IPropertyCollection*) override {
    return calls->push_back(dataset ? "geometry" : "geometry of nothing"), S_OK;
  }
  HRESULT WriteFeatureClassItem(IUnknown*, LONG, IPropertyCollection*) override { return E_NOTIMPL; }
  HRESULT WriteEntityItem(IUnknown*, LONG, IPropertyCollection*) override { return E_NOTIMPL; }
  HRESULT WriteRelationshipItem(IUnknown*, LONG, IPropertyCollection*) override { return E_NOTIMPL; }
  HRESULT WriteFileLocationItems(BSTR, LONG, IPropertyCollection*) override { return E_NOTIMPL; }
  HRESULT WriteWorkspaceLocationItem(IDataset*, IPropertyCollection*) override { return E_NOTIMPL; }
  HRESULT WriteEntityBriefItem(IUnknown*, LONG, IPropertyCollection*) override { return E_NOTIMPL; }
  HRESULT WriteRelationshipBriefItem(IUnknown*, LONG, IPropertyCollection*) override { return E_NOTIMPL; }
};

class SynchronizerDouble final : public ComObject<IMetadataSyncAgent> {
 public:
  SynchronizerDouble() : ComObjectOn(nullptr) {}
  std::vector<std::string>* calls = nullptr;
  HRESULT GetName(BSTR* out) override { return ReturnNotImplemented(out); }
  HRESULT GetClassIdentifier(IUID** out) override { return ReturnNotImplemented(out); }
  // Records "item=value". A value that is not a string, or is a null string, is recorded with
  // nothing after the equals sign.
  HRESULT SynchronizeItem(IMetadataElements*, BSTR item, VARIANT value) override {
    calls->push_back(Utf16ToUtf8(std::u16string(item)) + "=" +
                     (value.vt == VT_BSTR && value.bstrVal ? Utf16ToUtf8(std::u16string(value.bstrVal)) : ""));
    return E_FAIL;  // the answers do not count
  }
};

// The environment items act as a gate: if writing them fails, that error is returned and nothing
// else is written. Otherwise three items go to the synchroniser and the geometry comes last,
// although the synchroniser answers E_FAIL each time.
TEST_F(CompositeDatasetHelperTest, DefaultMetadataItems) {
  for (HRESULT environment : {S_OK, E_ACCESSDENIED}) {
    std::vector<std::string> calls;
    auto helper = InterfacePtr<ISyncItemWriter>(NewComObject<SyncHelperDouble>());
    helper->Release();
    static_cast<SyncHelperDouble&>(*helper.Get()).calls = &calls;
    static_cast<SyncHelperDouble&>(*helper.Get()).environment = environment;
    auto synchronizer = InterfacePtr<IMetadataSyncAgent>(NewComObject<SynchronizerDouble>());
    synchronizer->Release();
    static_cast<SynchronizerDouble&>(*synchronizer.Get()).calls = &calls;
    auto document = Create<IPropertyCollection>(CLSID_XmlPropertySet);
    EXPECT_EQ(composite_->WriteDefaultDatasetMetadata(synchronizer.Get(), helper.Get(), document.Get()), environment);
    if (FAILED(environment)) {
      EXPECT_EQ(calls, std::vector<std::string>{"environment"});
      continue;
    }
    // Fatal on purpose: with fewer calls the indexing below would read past the end of the list.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], "environment");
    EXPECT_EQ(calls[1], "DatasetName=Topo");
    EXPECT_EQ(calls[2], "GeoForm=vector digital data");
    // rfind with position 0 can match only at the start, so this is a prefix test; the value after
    // "NativeForm=" is left open.
    EXPECT_EQ(calls[3].rfind("NativeForm=", 0), 0u);
    EXPECT_EQ(calls[4], "geometry");
  }
}

// A member class's build item for the change-state questions: it records the kinds it is asked and
// answers TRUE for `trueKind` (and fails for kind 2).
class BuildItemDouble final : public ComObject<IConnectivityBuildItem> {
 public:
  explicit BuildItemDouble(LONG trueKind) : ComObjectOn(nullptr), trueKind_(trueKind) {}
  std::vector<LONG> asked;
  HRESULT HasChangeState(LONG userId, LONG side, LONG kind, VARIANT_BOOL* has) override {
    // The kind is noted before anything can fail, so `asked` holds the refused and failing
    // questions as well.
    asked.push_back(kind);
    // The test asks with user ID 7 and side 1. If the helper passed them on in the wrong order,
    // this would fail, count as FALSE, and show up in the rows that expect TRUE.
    if (userId != 7 || side != 1) return E_INVALIDARG;
    // Leaves *has unwritten, so the helper must go by the result code and not read the value after
    // a failure.
    if (kind == 2) return E_FAIL;
    *has = kind == trueKind_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT RowSetA(IObjectIdSet** s) override { return ReturnNotImplemented(s); }
  HRESULT RowSetE(IObjectIdSet** s) override { return ReturnNotImplemented(s); }
  HRESULT RowSetF(IObjectIdSet** s) override { return ReturnNotImplemented(s); }
  HRESULT RowSetB(IObjectIdSet** s) override { return ReturnNotImplemented(s); }
  HRESULT RowSetG(IObjectIdSet** s) override { return ReturnNotImplemented(s); }
  HRESULT RowSetH(IObjectIdSet** s) override { return ReturnNotImplemented(s); }
  HRESULT RowSetI(IObjectIdSet** s) override { return ReturnNotImplemented(s); }
  HRESULT RowSetJ(IObjectIdSet** s) override { return ReturnNotImplemented(s); }
  HRESULT ConflictRowIds(IObjectIdSet** s) override { return ReturnNotImplemented(s); }
  HRESULT RowSetK(IObjectIdSet** s) override { return ReturnNotImplemented(s); }
  HRESULT RowSetL(IObjectIdSet** s) override { return ReturnNotImplemented(s); }
  HRESULT RowSetM(IObjectIdSet** s) override { return ReturnNotImplemented(s); }
  HRESULT RowSetN(IObjectIdSet** s) override { return ReturnNotImplemented(s); }
  HRESULT RowSetO(IObjectIdSet** s) override { return ReturnNotImplemented(s); }
  HRESULT OpenWork() override { return ReturnNotImplemented(); }
  HRESULT CloseWork() override { return ReturnNotImplemented(); }
  HRESULT AddRelatedObject(LONG o) override { return ReturnNotImplemented(o); }
  HRESULT MarkObjects(LONG m, IObjectIdSet* s) override { return ReturnNotImplemented(m, s); }
  HRESULT TestObjectKind(LONG o, LONG k, VARIANT_BOOL* i) override { return ReturnNotImplemented(o, k, i); }
  HRESULT TestPairKind(LONG f, LONG s, LONG k, VARIANT_BOOL* i) override { return ReturnNotImplemented(f, s, k, i); }
  HRESULT SetDifferenceSetKind0(IObjectIdSet* s) override { return ReturnNotImplemented(s); }
  HRESULT SetDifferenceSetKind2(IObjectIdSet* s) override { return ReturnNotImplemented(s); }
  HRESULT SetDifferenceSetKind1(IObjectIdSet* s) override { return ReturnNotImplemented(s); }
  HRESULT PrepareReconcile() override { return ReturnNotImplemented(); }
  HRESULT CompleteReconcile() override { return ReturnNotImplemented(); }
  HRESULT MarkFeature(LONG u) override { return ReturnNotImplemented(u); }

 private:
  LONG trueKind_;
};

// The kinds are asked in their order up to the first TRUE, of the first item with the class ID; a
// failing question counts as FALSE, and a class the collection lacks is in no state.
TEST(ChangeStatesTest, AskTheClassesItemInOrder) {
  // The first function asks 1, 0, 2 and the second 3, 4, 5. With trueKind 0 the first stops after
  // 1, 0; with trueKind 5 it goes through all three, the last of which fails, and answers FALSE.
  // The second never asks about 0, so the last row is FALSE as well.
  const struct {
    bool states012;
    LONG trueKind;
    bool expected;
    std::vector<LONG> asked;
  } cases[] = {
      {true, 1, true, {1}},
      {true, 0, true, {1, 0}},
      {true, 5, false, {1, 0, 2}},
      {false, 4, true, {3, 4}},
      {false, 5, true, {3, 4, 5}},
      {false, 0, false, {3, 4, 5}},
  };
  for (const auto& c : cases) {
    ElementCollection items;
    auto* first = NewComObject<BuildItemDouble>(c.trueKind);
    // It would give the same answers as the first item, so a wrong choice wouldn't show in the
    // result; its empty `asked` list is what proves that it was passed over.
    auto* shadowed = NewComObject<BuildItemDouble>(c.trueKind);  // the same class ID, later
    // classIds and items run in parallel: the ID at an index belongs to the item at the same
    // index, so the two are always added together.
    items.classIds.Add(40);
    items.items.Add(first);
    items.classIds.Add(40);
    items.items.Add(shadowed);
    const bool answer = c.states012 ? CompositeDatasetHelper::InChangeStates012(40, 7, 1, items)
                                    : CompositeDatasetHelper::InChangeStates345(40, 7, 1, items);
    EXPECT_EQ(answer, c.expected) << c.trueKind;
    EXPECT_EQ(first->asked, c.asked) << c.trueKind;
    EXPECT_TRUE(shadowed->asked.empty());
    EXPECT_FALSE(CompositeDatasetHelper::InChangeStates012(41, 7, 1, items));
    // Comes last because it gives up the references the items were created with; their `asked`
    // lists must have been read by then.
    ReleaseAll(items.items);
  }
}

}  // namespace
}  // namespace network_test
