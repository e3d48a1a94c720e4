// Building a description's dataset list through the dataset-name expander on real geodatabase files:
// entries for the chosen tables, a repeated Init that changes nothing, names taken in the target
// workspace refused unless allowed, names added after Init (a feature class under its feature
// dataset), relationship classes in build mode 1, and a class that cannot take part left out with
// its topology and the relationship classes that touch it.
#include <atomic>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "geometry/geometry_classes.h"
#include "geometry/spatial_reference.h"
#include "interfaces/datasets.h"
#include "interfaces/name_expansion.h"
#include "interfaces/names.h"
#include "interfaces/properties.h"
#include "interfaces/relationships.h"
#include "interfaces/topology.h"
#include "replica_description_fixture.h"
#include "test_support/dataset_stubs.h"
#include "test_support/geodatabase.h"
#include "wendle/hand_out.h"

namespace editing_test {
namespace {

using sqlite_test::As;
using sqlite_test::Take;

namespace description_build_doubles {

// Which flag a locked class answers FALSE.
enum class Lock { kCannotEdit, kNotVersioned };

// A topology that stands among the datasets of a test: a name and type 8, nothing else.
class TopologyStandIn final : public test_support::DatasetStubs<ComObject<IDataset>> {
 public:
  explicit TopologyStandIn(const char16_t* name) : DatasetStubs(nullptr), name_(name) {}
  HRESULT Name(BSTR* out) override { return HandOutText(name_, out); }
  HRESULT Type(LONG* type) override { return HandOutValue(LONG{8}, type); }

 private:
  String name_;
};

// The name of a TopologyStandIn, opening it.
class TopologyStandInName final : public ComObject<INameMoniker, IDatasetMoniker> {
 public:
  explicit TopologyStandInName(const char16_t* name) : ComObjectOn(nullptr), name_(name) {}
  HRESULT PutMonikerText(BSTR text) override { return ReturnNotImplemented(text); }
  HRESULT MonikerText(BSTR* text) override { return ReturnNotImplemented(text); }
  HRESULT Open(IUnknown** object) override {
    *object = static_cast<IDataset*>(new TopologyStandIn(name_.c_str()));
    return S_OK;
  }
  HRESULT Name(BSTR* out) override { return HandOutText(name_, out); }
  HRESULT SetName(BSTR name) override { return ReturnNotImplemented(name); }
  HRESULT Type(LONG* type) override { return HandOutValue(LONG{8}, type); }
  HRESULT Category(BSTR* category) override { return ReturnNotImplemented(category); }
  HRESULT SetCategory(BSTR category) override { return ReturnNotImplemented(category); }
  HRESULT WorkspaceName(IWorkspaceName** name) override { return ReturnNotImplemented(name); }
  HRESULT SetWorkspaceName(IWorkspaceName* name) override { return ReturnNotImplemented(name); }
  HRESULT MemberNames(IDatasetMonikerEnumerator** names) override { return ReturnNotImplemented(names); }

 private:
  String name_;
};

// A real class of the provider dressed as one that cannot take part in a replica: it answers the
// flag `lock` names FALSE, and, given a topology name, says it belongs to that topology. Every other
// interface, IUnknown included, is the real class's, so the double keeps the class's identity as
// an aggregated part would, and a relationship class that opens the class meets the same object.
class LockedClass final : public IClassCapabilityFlags, public IDatasetLifecycle, public ITopologyMemberClass {
 public:
  LockedClass(IUnknown* real, Lock lock, const char16_t* topology) : real_(real), lock_(lock), topology_(topology) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == uuidof<IClassCapabilityFlags>() && lock_ == Lock::kCannotEdit)
      *out = static_cast<IClassCapabilityFlags*>(this);
    else if (iid == uuidof<IDatasetLifecycle>() && lock_ == Lock::kNotVersioned)
      *out = static_cast<IDatasetLifecycle*>(this);
    else if (iid == uuidof<ITopologyMemberClass>() && !topology_.IsEmpty())
      *out = static_cast<ITopologyMemberClass*>(this);
    else
      return real_->QueryInterface(iid, out);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT CanEdit(VARIANT_BOOL* can) override { return HandOutValue(VARIANT_BOOL{VARIANT_FALSE}, can); }
  HRESULT SupportsEditing(VARIANT_BOOL* supports) override { return ReturnNotImplemented(supports); }
  HRESULT SupportsEditingEx(VARIANT_BOOL* supports) override { return ReturnNotImplemented(supports); }

  HRESULT StateObject(IUnknown** state) override { return ReturnNotImplemented(state); }
  HRESULT IsRegisteredAsVersioned(VARIANT_BOOL* registered) override {
    return HandOutValue(VARIANT_BOOL{VARIANT_FALSE}, registered);
  }
  HRESULT RegisterAsVersioned(VARIANT_BOOL registered) override { return ReturnNotImplemented(registered); }
  HRESULT IsVersioned(VARIANT_BOOL* versioned) override { return ReturnNotImplemented(versioned); }

  HRESULT Topology(IUnknown** topology) override {
    *topology = static_cast<IDataset*>(new TopologyStandIn(topology_.c_str()));
    return S_OK;
  }
  HRESULT IsInTopology(VARIANT_BOOL* member) override { return HandOutValue(VARIANT_BOOL{VARIANT_TRUE}, member); }
  HRESULT TopologyWeight(double* weight) override { return ReturnNotImplemented(weight); }
  HRESULT TopologyXYRank(LONG* rank) override { return ReturnNotImplemented(rank); }
  HRESULT TopologyZRank(LONG* rank) override { return ReturnNotImplemented(rank); }
  HRESULT TopologyEventsOnAnalyze(VARIANT_BOOL* events) override { return ReturnNotImplemented(events); }

 private:
  ~LockedClass() = default;

  InterfacePtr<IUnknown> real_;
  Lock lock_;
  String topology_;
  std::atomic<ULONG> count_{1};
};

// A real class name whose Open answers the class as a LockedClass, counting the opens. Every other
// interface is the real name's (its dataset name and type, its class-name marker).
class LockedClassName final : public INameMoniker {
 public:
  LockedClassName(INameMoniker* real, Lock lock, const char16_t* topology, int* opens)
      : real_(real), lock_(lock), topology_(topology), opens_(opens) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid != uuidof<INameMoniker>()) return real_->QueryInterface(iid, out);
    *out = static_cast<INameMoniker*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT PutMonikerText(BSTR text) override { return real_->PutMonikerText(text); }
  HRESULT MonikerText(BSTR* text) override { return real_->MonikerText(text); }
  HRESULT Open(IUnknown** object) override {
    ++*opens_;
    InterfacePtr<IUnknown> real;
    const HRESULT hr = real_->Open(real.Reset());
    if (FAILED(hr)) return hr;
    *object = static_cast<IClassCapabilityFlags*>(new LockedClass(real.Get(), lock_, topology_.c_str()));
    return S_OK;
  }

 private:
  ~LockedClassName() = default;

  InterfacePtr<INameMoniker> real_;
  Lock lock_;
  String topology_;
  int* opens_;  // the test's counter, which outlives the name
  std::atomic<ULONG> count_{1};
};

}  // namespace description_build_doubles

class ReplicaDescriptionBuildTest : public ReplicaDescriptionTest {
 protected:
  InterfacePtr<IEnumNameMoniker> Names(std::vector<const char16_t*> tables) {
    auto list = sqlite_test::Create<INameMonikerList>(CLSID_NamesEnumerator);
    for (const char16_t* table : tables) EXPECT_EQ(list->Add(NameOf(table).Get()), S_OK);
    return As<IEnumNameMoniker>(list);
  }

  static InterfacePtr<INameMoniker> WorkspaceNameOf(IWorkspace* workspace) {
    InterfacePtr<INameMoniker> name;
    EXPECT_EQ(As<IDataset>(workspace)->FullName(name.Reset()), S_OK);
    return name;
  }

  // The entries' dataset names.
  static std::vector<std::u16string> Entries(IReplicaDescription* description) {
    LONG count = 0;
    EXPECT_EQ(description->GetDatasetCount(&count), S_OK);
    std::vector<std::u16string> names;
    for (LONG i = 0; i < count; ++i) {
      InterfacePtr<INameMoniker> name;
      BSTR text = nullptr;
      EXPECT_EQ(description->GetDatasetName(i, name.Reset()), S_OK);
      As<IDatasetMoniker>(name)->Name(&text);
      names.push_back(Take(text));
    }
    return names;
  }

  test_support::ScratchGeodatabase target_{"target.geodatabase"};
};

TEST_F(ReplicaDescriptionBuildTest, InitAddsAnEntryPerChosenClassOnce) {
  auto description = NewDescription();
  auto names = Names({u"Notes", u"Wells"});
  auto target = WorkspaceNameOf(target_.workspace.Get());
  ASSERT_EQ(description->Init(names.Get(), target.Get(), VARIANT_FALSE, 0), S_OK)
      << Utf16ToUtf8(sqlite_test::PendingError());
  EXPECT_EQ(Entries(description.Get()), (std::vector<std::u16string>{u"Notes", u"Wells"}));
  EXPECT_EQ(description->Init(names.Get(), target.Get(), VARIANT_FALSE, 0), S_FALSE) << "the same names again";
  EXPECT_EQ(Entries(description.Get()).size(), 2u);
  InterfacePtr<IUnknown> tree;
  EXPECT_EQ(As<IReplicaDescriptionDatasets>(description)->GetExpandedNames(tree.Reset()), S_OK);
  EXPECT_TRUE(tree);

  // Build mode 1 opens nothing and lists the same classes.
  auto unchecked = NewDescription();
  ASSERT_EQ(unchecked->Init(Names({u"Owners"}).Get(), target.Get(), VARIANT_TRUE, 1), S_OK);
  EXPECT_EQ(Entries(unchecked.Get()), std::vector<std::u16string>{u"Owners"});
  EXPECT_EQ(unchecked->Init(Names({u"Owners"}).Get(), nullptr, VARIANT_TRUE, 1), E_FAIL) << "no workspace name";
}

TEST_F(ReplicaDescriptionBuildTest, NamesTakenInTheTargetAreRefusedUnlessAllowed) {
  auto here = WorkspaceNameOf(workspace_.Get());
  auto refused = NewDescription();
  EXPECT_EQ(refused->Init(Names({u"Notes"}).Get(), here.Get(), VARIANT_FALSE, 0), kDatasetExists);
  EXPECT_TRUE(Entries(refused.Get()).empty());
  VARIANT_BOOL allow = VARIANT_TRUE;
  EXPECT_EQ(As<IReplicaDescriptionDatasets>(refused)->GetAllowExisting(&allow), S_OK);
  EXPECT_EQ(allow, VARIANT_FALSE);

  auto allowed = NewDescription();
  EXPECT_EQ(allowed->Init(Names({u"Notes"}).Get(), here.Get(), VARIANT_TRUE, 0), S_OK);
  EXPECT_EQ(Entries(allowed.Get()), std::vector<std::u16string>{u"Notes"});
}

TEST_F(ReplicaDescriptionBuildTest, NamesAddedAfterInitJoinTheTreeAndTheInputNames) {
  auto description = NewDescription();
  EXPECT_EQ(description->AddDatasetNames(Names({u"Owners"}).Get()), E_FAIL) << "before Init";
  auto names = Names({u"Notes"});
  ASSERT_EQ(description->Init(names.Get(), WorkspaceNameOf(target_.workspace.Get()).Get(), VARIANT_FALSE, 0), S_OK);
  EXPECT_EQ(description->AddDatasetNames(names.Get()), S_FALSE) << "the input names themselves";
  ASSERT_EQ(description->AddDatasetNames(Names({u"Owners", u"Notes"}).Get()), S_OK);
  EXPECT_EQ(Entries(description.Get()), (std::vector<std::u16string>{u"Notes", u"Owners"}));
  InterfacePtr<IEnumNameMoniker> inputs;
  ASSERT_EQ(description->GetInputNames(inputs.Reset()), S_OK);
  inputs->Reset();
  LONG count = 0;
  InterfacePtr<INameMoniker> input;
  while (inputs->Next(input.Reset()) == S_OK && input) ++count;
  EXPECT_EQ(count, 2) << "Owners joined the input names; Notes was there";
}

// The fixture's classes with relationship classes between them: WellOwners (Wells to Owners) and
// NoteOwners (Notes to Owners), many to many and so with tables of their own, and NoteDeeds (Notes to
// the table Deeds), one to many through a key in Deeds, with no table of its own.
class ReplicaDescriptionRelationshipTest : public ReplicaDescriptionBuildTest {
 protected:
  void SetUp() override {
    ReplicaDescriptionBuildTest::SetUp();
    CreateTable(u"Deeds", sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NOTE_FK", kFieldTypeInteger}}));
    Relate(u"WellOwners", u"Wells", u"Owners", kCardinalityManyToMany);
    Relate(u"NoteOwners", u"Notes", u"Owners", kCardinalityManyToMany);
    Relate(u"NoteDeeds", u"Notes", u"Deeds", kCardinalityOneToMany);
  }

  void Relate(const char16_t* name, const char16_t* origin, const char16_t* destination, LONG cardinality) {
    auto settings = sqlite_test::Create<IPropertyCollection>(CLSID_PropertySet);
    settings->SetProperty(BString(u"Cardinality"), Variant(int32_t(cardinality)));
    settings->SetProperty(BString(u"OriginPrimaryKey"), Variant(u"OBJECTID"));
    settings->SetProperty(BString(u"DestPrimaryKey"), Variant(u"OBJECTID"));
    settings->SetProperty(BString(u"OriginForeignKey"),
                          Variant(cardinality == kCardinalityManyToMany ? u"ORIGIN_KEY" : u"NOTE_FK"));
    settings->SetProperty(BString(u"DestForeignKey"), Variant(u"DEST_KEY"));
    InterfacePtr<IObjectClassSchema> from, to;
    ASSERT_EQ(Access()->OpenClassByName(BString(origin), from.Reset()), S_OK);
    ASSERT_EQ(Access()->OpenClassByName(BString(destination), to.Reset()), S_OK);
    InterfacePtr<IUnknown> made;
    ASSERT_EQ(Access()->CreateRelationshipClass(BString(name), from.Get(), to.Get(), settings.Get(), made.Reset()),
              S_OK)
        << Utf16ToUtf8(sqlite_test::PendingError());
  }

  InterfacePtr<INameMoniker> RelationshipNameOf(const char16_t* name) {
    InterfacePtr<IUnknown> opened;
    EXPECT_EQ(Access()->OpenRelationshipClass(BString(name), opened.Reset()), S_OK);
    InterfacePtr<INameMoniker> full;
    EXPECT_EQ(As<IDataset>(opened)->FullName(full.Reset()), S_OK);
    return full;
  }

  // The name of Wells, opening it as a class that cannot take part (in `topology` when not null).
  InterfacePtr<INameMoniker> LockedWells(description_build_doubles::Lock lock, const char16_t* topology) {
    InterfacePtr<INameMoniker> name;
    name.Attach(new description_build_doubles::LockedClassName(NameOf(u"Wells").Get(), lock,
                                                                 topology ? topology : u"", &opens_));
    return name;
  }

  static InterfacePtr<IEnumNameMoniker> List(const std::vector<InterfacePtr<INameMoniker>>& names) {
    auto list = sqlite_test::Create<INameMonikerList>(CLSID_NamesEnumerator);
    for (const auto& name : names) EXPECT_EQ(list->Add(name.Get()), S_OK);
    return As<IEnumNameMoniker>(list);
  }

  static InterfacePtr<IExpandedNameList> Tree(IReplicaDescription* description) {
    InterfacePtr<IUnknown> tree;
    EXPECT_EQ(As<IReplicaDescriptionDatasets>(description)->GetExpandedNames(tree.Reset()), S_OK);
    return As<IExpandedNameList>(tree);
  }
  static bool InTree(IExpandedNameList* tree, const char16_t* name) {
    InterfacePtr<IExpandedNameItem> item;
    return tree->FindByName(BString(name), item.Reset()) == S_OK && item;
  }

  int opens_ = 0;  // the opens of the locked Wells names
};

TEST_F(ReplicaDescriptionRelationshipTest, BuildModeOneListsEveryClassAndRelationshipTableUnopened) {
  auto description = NewDescription();
  auto names = List({LockedWells(description_build_doubles::Lock::kCannotEdit, nullptr),
                     RelationshipNameOf(u"WellOwners"), RelationshipNameOf(u"NoteDeeds"),
                     RelationshipNameOf(u"NoteOwners"), NameOf(u"Notes")});
  ASSERT_EQ(description->Init(names.Get(), WorkspaceNameOf(target_.workspace.Get()).Get(), VARIANT_FALSE, 1), S_OK)
      << Utf16ToUtf8(sqlite_test::PendingError());
  EXPECT_EQ(opens_, 0) << "build mode 1 opens no dataset";
  EXPECT_EQ(Entries(description.Get()),
            (std::vector<std::u16string>{u"Wells", u"Notes", u"WellOwners", u"NoteOwners"}))
      << "classes as walked, then the relationship classes with tables of their own; NoteDeeds has none";
  auto tree = Tree(description.Get());
  for (const char16_t* kept : {u"Wells", u"WellOwners", u"NoteDeeds", u"NoteOwners", u"Notes"})
    EXPECT_TRUE(InTree(tree.Get(), kept)) << Utf16ToUtf8(kept);
}

// A class that cannot take part, for either reason, leaves the tree with the topology that holds it
// and the relationship classes that touch it; none of them gets an entry, and the rest are listed.
TEST_F(ReplicaDescriptionRelationshipTest, ClassThatCannotTakePartLeavesWithItsTopologyAndRelationships) {
  using description_build_doubles::Lock;
  struct Case {
    const char* what;
    Lock lock;
    const char16_t* topology;
  };
  for (const Case& c : {Case{"not editable, in a topology", Lock::kCannotEdit, u"Sites_Topology"},
                        Case{"not versioned, in a topology", Lock::kNotVersioned, u"Sites_Topology"},
                        Case{"not editable, in no topology", Lock::kCannotEdit, nullptr}}) {
    SCOPED_TRACE(c.what);
    auto description = NewDescription();
    InterfacePtr<INameMoniker> topology;
    topology.Attach(new description_build_doubles::TopologyStandInName(u"Sites_Topology"));
    auto names = List({LockedWells(c.lock, c.topology), topology, RelationshipNameOf(u"WellOwners"),
                       RelationshipNameOf(u"NoteOwners"), NameOf(u"Notes")});
    ASSERT_EQ(description->Init(names.Get(), WorkspaceNameOf(target_.workspace.Get()).Get(), VARIANT_FALSE, 0), S_OK)
        << Utf16ToUtf8(sqlite_test::PendingError());
    EXPECT_EQ(Entries(description.Get()), (std::vector<std::u16string>{u"Notes", u"NoteOwners"}));
    auto tree = Tree(description.Get());
    EXPECT_FALSE(InTree(tree.Get(), u"Wells"));
    EXPECT_FALSE(InTree(tree.Get(), u"WellOwners")) << "it touches Wells";
    EXPECT_EQ(InTree(tree.Get(), u"Sites_Topology"), c.topology == nullptr) << "the topology goes with its class";
    EXPECT_TRUE(InTree(tree.Get(), u"NoteOwners"));
    EXPECT_TRUE(InTree(tree.Get(), u"Notes"));
  }
}

// A class of a real topology that cannot take part leaves the tree with that topology, found by the
// name and type the topology itself answers; the topology gets no entry either.
TEST_F(ReplicaDescriptionRelationshipTest, ClassThatCannotTakePartLeavesWithItsRealTopology) {
  auto reference = sqlite_test::Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(0, 0, 1000), S_OK);
  CreateFeatureDataset(u"Plant", reference.Get());
  auto plant = OpenDataset(u"Plant");
  InterfacePtr<IGeometryClass> basins;
  ASSERT_EQ(plant->CreateFeatureClassInDataset(BString(u"Basins"),
                                               As<IFieldListEdit>(sqlite_test::ShapeFields(kGeometryPolygon)).Get(),
                                               nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, basins.Reset()),
            S_OK)
      << Utf16ToUtf8(sqlite_test::PendingError());
  InterfacePtr<ITopologyDataset> topology;
  ASSERT_EQ(As<IDatasetTopologies>(plant)->CreateTopologyInDataset(BString(u"Plant_Topology"), 0.01, 100, nullptr,
                                                                   topology.Reset()),
            S_OK)
      << Utf16ToUtf8(sqlite_test::PendingError());
  ASSERT_EQ(topology->AddClass(basins.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  InterfacePtr<INameMoniker> topologyName;
  ASSERT_EQ(As<IDataset>(topology)->FullName(topologyName.Reset()), S_OK);
  topology = nullptr;
  basins = nullptr;
  plant = nullptr;

  // The locked Basins answers the real class's ITopologyMemberClass (no topology name of its own).
  InterfacePtr<INameMoniker> lockedBasins;
  lockedBasins.Attach(new description_build_doubles::LockedClassName(
      NameOf(u"Basins").Get(), description_build_doubles::Lock::kCannotEdit, u"", &opens_));
  auto description = NewDescription();
  ASSERT_EQ(description->Init(List({lockedBasins, topologyName, NameOf(u"Notes")}).Get(),
                              WorkspaceNameOf(target_.workspace.Get()).Get(), VARIANT_FALSE, 0),
            S_OK)
      << Utf16ToUtf8(sqlite_test::PendingError());
  EXPECT_EQ(Entries(description.Get()), std::vector<std::u16string>{u"Notes"});
  auto tree = Tree(description.Get());
  EXPECT_FALSE(InTree(tree.Get(), u"Basins"));
  EXPECT_FALSE(InTree(tree.Get(), u"Plant_Topology")) << "the topology goes with its class";
  EXPECT_TRUE(InTree(tree.Get(), u"Notes"));

  // Basins as it is keeps the topology in the tree.
  auto kept = NewDescription();
  ASSERT_EQ(kept->Init(List({NameOf(u"Basins"), topologyName, NameOf(u"Notes")}).Get(),
                       WorkspaceNameOf(target_.workspace.Get()).Get(), VARIANT_FALSE, 0),
            S_OK)
      << Utf16ToUtf8(sqlite_test::PendingError());
  EXPECT_TRUE(InTree(Tree(kept.Get()).Get(), u"Plant_Topology"));
  EXPECT_TRUE(InTree(Tree(kept.Get()).Get(), u"Basins"));
}

// A feature class added after Init goes under its feature dataset's item, joins the input names and
// gets its entry; a name already in the tree changes nothing.
TEST_F(ReplicaDescriptionRelationshipTest, FeatureClassAddedLaterGoesUnderItsFeatureDataset) {
  auto reference = sqlite_test::Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(0, 0, 1000), S_OK);
  CreateFeatureDataset(u"Plant", reference.Get());
  auto plantName = [&] {
    InterfacePtr<INameMoniker> full;
    EXPECT_EQ(OpenDataset(u"Plant")->FullName(full.Reset()), S_OK);
    return full;
  };
  auto description = NewDescription();
  ASSERT_EQ(description->Init(List({plantName()}).Get(), WorkspaceNameOf(target_.workspace.Get()).Get(),
                              VARIANT_FALSE, 0),
            S_OK);
  EXPECT_TRUE(Entries(description.Get()).empty()) << "an empty feature dataset";

  InterfacePtr<IGeometryClass> pumps;
  ASSERT_EQ(OpenDataset(u"Plant")->CreateFeatureClassInDataset(
                BString(u"Pumps"), As<IFieldListEdit>(sqlite_test::ShapeFields(kGeometryPoint)).Get(), nullptr,
                nullptr, 1, BString(u"SHAPE"), nullptr, pumps.Reset()),
            S_OK)
      << Utf16ToUtf8(sqlite_test::PendingError());
  ASSERT_EQ(description->AddDatasetNames(List({NameOf(u"Pumps")}).Get()), S_OK);
  EXPECT_EQ(Entries(description.Get()), std::vector<std::u16string>{u"Pumps"});
  ASSERT_EQ(description->AddDatasetNames(List({NameOf(u"Pumps"), plantName()}).Get()), S_OK);
  EXPECT_EQ(Entries(description.Get()), std::vector<std::u16string>{u"Pumps"}) << "nothing new";

  auto tree = Tree(description.Get());
  InterfacePtr<IExpandedNameItem> plant, member;
  ASSERT_EQ(tree->FindByNameAndType(BString(u"Plant"), 4, plant.Reset()), S_OK);
  InterfacePtr<IExpandedNameList> children;
  ASSERT_EQ(plant->Children(children.Reset()), S_OK);
  ASSERT_TRUE(children);
  EXPECT_TRUE(InTree(children.Get(), u"Pumps")) << "under Plant";
  tree->Reset();
  LONG topLevel = 0;
  while (tree->Next(member.Reset()) == S_OK && member) ++topLevel;
  EXPECT_EQ(topLevel, 1) << "only Plant at the top";

  InterfacePtr<IEnumNameMoniker> inputs;
  ASSERT_EQ(description->GetInputNames(inputs.Reset()), S_OK);
  inputs->Reset();
  std::vector<std::u16string> inputNames;
  InterfacePtr<INameMoniker> input;
  while (inputs->Next(input.Reset()) == S_OK && input) {
    BSTR text = nullptr;
    As<IDatasetMoniker>(input)->Name(&text);
    inputNames.push_back(Take(text));
  }
  EXPECT_EQ(inputNames, (std::vector<std::u16string>{u"Plant", u"Pumps"}));
}

}  // namespace
}  // namespace editing_test
