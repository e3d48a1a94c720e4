// Replica and ReplicaDataset, made through the class table: the three checked setters, texts that
// keep null apart from empty, held references, CopyFrom and the workspace link.
#include <string>

#include "com/array_enumerator.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "interfaces/replication.h"
#include "test_support/sqlite_fixture.h"

namespace editing_test {
namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::Take;

// These tests set values through IReplicaSetup or IReplicaDatasetSetup and read them back through
// the read interfaces of the same object, which also shows that As reaches one shared state. A
// refused setter must leave the old value in place, so a getter follows each refusal. A replica
// starts with ID -1, which SetID may replace once; after that the ID changes through AssignID on
// IReplicaContext. The copy test at the end needs a real workspace and so has its own fixture.
TEST(ReplicaTest, SetIdOnceThenOnlyAssignId) {
  auto replica = Create<IReplicaSetup>(CLSID_Replica);
  LONG id = 0;
  ASSERT_EQ(As<IReplica>(replica)->GetID(&id), S_OK);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(replica->SetID(7), S_OK);
  // The second SetID is refused although the value differs, and 7 stays.
  EXPECT_EQ(replica->SetID(8), kOperationNotSupported);
  As<IReplica>(replica)->GetID(&id);
  EXPECT_EQ(id, 7);
  // AssignID overrides an ID already set, as is needed when a stored row's ID is given to an
  // existing object.
  EXPECT_EQ(As<IReplicaContext>(replica)->AssignID(8), S_OK);
  As<IReplica>(replica)->GetID(&id);
  EXPECT_EQ(id, 8);
}

TEST(ReplicaTest, RoleDecidesWhetherAParentMayBeSet) {
  // Roles 2 and 8 accept no parent but -1, so 5 is refused; roles 4 and 14 accept a real parent
  // ID. The role must be set before the parent, as SetParentID checks against the role the replica
  // has at that moment.
  const struct {
    LONG role;
    LONG parent;
    HRESULT expected;
  } cases[] = {{2, 5, E_INVALIDARG}, {8, 5, E_INVALIDARG}, {2, -1, S_OK}, {8, -1, S_OK}, {4, 5, S_OK}, {14, 9, S_OK}};
  for (const auto& c : cases) {
    auto replica = Create<IReplicaSetup>(CLSID_Replica);
    // For role 4 the setter is skipped, so this case also checks that a new replica's default role
    // permits a parent.
    if (c.role != kReplicaTypeNew) {
      ASSERT_EQ(replica->SetRole(c.role), S_OK);
    }
    EXPECT_EQ(replica->SetParentID(c.parent), c.expected) << c.role << " " << c.parent;
    LONG parent = 0;
    As<IReplica>(replica)->GetParentID(&parent);
    // After a refusal the parent is still the initial -1. Starting from 0 makes a getter that
    // writes nothing fail the check.
    EXPECT_EQ(parent, c.expected == S_OK ? c.parent : -1);
  }
}

// 14 is accepted and 15 refused, which pins the edge of the range. The refused call must leave the
// default role as it was.
TEST(ReplicaTest, RoleFifteenIsRefused) {
  auto replica = Create<IReplicaSetup>(CLSID_Replica);
  LONG role = 0;
  As<IReplica>(replica)->GetRole(&role);
  EXPECT_EQ(role, kReplicaTypeNew);
  EXPECT_EQ(replica->SetRole(15), E_INVALIDARG);
  As<IReplica>(replica)->GetRole(&role);
  EXPECT_EQ(role, kReplicaTypeNew);
  EXPECT_EQ(replica->SetRole(14), S_OK);
  As<IReplica>(replica)->GetRole(&role);
  EXPECT_EQ(role, 14);
}

TEST(ReplicaTest, TextsKeepNullApartFromEmptyAndOutPointersAreChecked) {
  auto setup = Create<IReplicaSetup>(CLSID_Replica);
  auto replica = As<IReplica>(setup);
  const BString placeholder(u"x");
  // The text borrows the string that placeholder owns. A getter must overwrite the pointer without
  // freeing it, or placeholder would free the same string again.
  BSTR text = placeholder;
  ASSERT_EQ(replica->GetName(&text), S_OK);
  EXPECT_EQ(text, nullptr) << "a new replica's name is null and the out value is overwritten";
  ASSERT_EQ(setup->SetOwner(BString(u"")), S_OK);
  ASSERT_EQ(replica->GetOwner(&text), S_OK);
  // An empty text comes back as a real string of length zero, so the pointer is checked before the
  // content.
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(Take(text), u"");
  ASSERT_EQ(setup->SetVersion(BString(u"v1")), S_OK);
  // Setting null clears the earlier v1 back to null instead of being ignored or stored as an empty
  // text.
  ASSERT_EQ(setup->SetVersion(nullptr), S_OK);
  ASSERT_EQ(replica->GetVersion(&text), S_OK);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(replica->GetID(nullptr), E_POINTER);
  EXPECT_EQ(replica->GetReplicaGuid(nullptr), E_POINTER);
  EXPECT_EQ(replica->GetDescription(nullptr), E_POINTER);
  EXPECT_EQ(As<IReplicaContext>(setup)->GetWorkspace(nullptr), E_POINTER);

  auto dataset = Create<IReplicaDatasetSetup>(CLSID_ReplicaDataset);
  ASSERT_EQ(As<IReplicaDataset>(dataset)->GetName(&text), S_OK);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(As<IReplicaDataset>(dataset)->GetParentDB(nullptr), E_POINTER);
}

TEST(ReplicaTest, DatasetHandsBackWhatWasSet) {
  auto setup = Create<IReplicaDatasetSetup>(CLSID_ReplicaDataset);
  ASSERT_EQ(setup->SetName(BString(u"db.owner.Parcels")), S_OK);
  ASSERT_EQ(setup->SetDatasetType(kDatasetTypeFeatureClass), S_OK);
  ASSERT_EQ(setup->SetDatasetID(12), S_OK);
  ASSERT_EQ(setup->SetParentOwner(BString(u"owner")), S_OK);
  // One text is set to null on purpose, so that it must come back as null beside two texts that
  // have values.
  ASSERT_EQ(setup->SetParentDB(nullptr), S_OK);
  ASSERT_EQ(setup->SetReplicaID(3), S_OK);
  auto dataset = As<IReplicaDataset>(setup);
  BSTR text = nullptr;
  LONG type = 0, id = 0, replicaId = 0;
  dataset->GetName(&text);
  EXPECT_EQ(Take(text), u"db.owner.Parcels");
  dataset->GetParentOwner(&text);
  EXPECT_EQ(Take(text), u"owner");
  dataset->GetParentDB(&text);
  EXPECT_EQ(text, nullptr);
  dataset->GetDatasetType(&type);
  dataset->GetDatasetID(&id);
  dataset->GetReplicaID(&replicaId);
  EXPECT_EQ(type, kDatasetTypeFeatureClass);
  EXPECT_EQ(id, 12);
  EXPECT_EQ(replicaId, 3);
}

// Linking needs an open workspace, which this fixture supplies; the tests above work on bare
// objects.
class ReplicaCopyTest : public sqlite_test::SqliteTest {};

// CopyFrom takes every property but the ID, the source's workspace (without holding it) and its
// datasets; the objects held are the source's own.
TEST_F(ReplicaCopyTest, CopyFromLeavesTheIdAndLinksTheSourcesWorkspace) {
  auto source = Create<IReplicaSetup>(CLSID_Replica);
  auto description = Create<IReplicaDescription>(CLSID_ReplicaDescription);
  auto service = Create<IUnknown>(CLSID_PropertySet);
  // An empty walk is enough, since the test compares which enumerator is held and not what it
  // gives.
  BaseArray<IReplicaDataset*> none;
  InterfacePtr<IEnumReplicaDataset> datasets;
  ASSERT_EQ(ArrayEnumerator<IEnumReplicaDataset>::Create(nullptr, none, true, datasets.Reset()), S_OK);
  ASSERT_EQ(source->SetID(5), S_OK);
  ASSERT_EQ(source->SetName(BString(u"Sync1")), S_OK);
  ASSERT_EQ(source->SetOwner(BString(u"me")), S_OK);
  ASSERT_EQ(source->SetVersion(BString(u"Sync1")), S_OK);
  ASSERT_EQ(source->SetReplicaGuid(BString(u"{G}")), S_OK);
  // No parent is set on the source, and role 8 would refuse one; the copy is expected to show -1
  // as well.
  ASSERT_EQ(source->SetRole(8), S_OK);
  ASSERT_EQ(source->SetReplicaDate(45000.5), S_OK);
  ASSERT_EQ(source->SetDescription(description.Get()), S_OK);
  ASSERT_EQ(source->SetServiceObject(service.Get()), S_OK);
  ASSERT_EQ(As<IReplicaContext>(source)->SetWorkspace(workspace_.Get()), S_OK);
  ASSERT_EQ(As<IReplicaContext>(source)->SetDatasets(datasets.Get()), S_OK);

  auto target = Create<IReplicaSetup>(CLSID_Replica);
  // The target's own ID, 9, differs from the source's 5, so the check below tells a kept ID from a
  // copied one.
  ASSERT_EQ(target->SetID(9), S_OK);
  ASSERT_EQ(target->CopyFrom(As<IReplica>(source).Get()), S_OK);
  auto copy = As<IReplica>(target);
  LONG id = 0, role = 0, parent = 0;
  DATE date = 0;
  BSTR text = nullptr;
  copy->GetID(&id);
  copy->GetRole(&role);
  copy->GetParentID(&parent);
  copy->GetReplicaDate(&date);
  EXPECT_EQ(id, 9);
  EXPECT_EQ(role, 8);
  EXPECT_EQ(parent, -1);
  EXPECT_EQ(date, 45000.5);
  copy->GetName(&text);
  EXPECT_EQ(Take(text), u"Sync1");
  copy->GetOwner(&text);
  EXPECT_EQ(Take(text), u"me");
  copy->GetReplicaGuid(&text);
  EXPECT_EQ(Take(text), u"{G}");
  InterfacePtr<IReplicaDescription> heldDescription;
  InterfacePtr<IUnknown> heldService;
  InterfacePtr<IEnumReplicaDataset> heldDatasets;
  InterfacePtr<IWorkspace> linked;
  copy->GetDescription(heldDescription.Reset());
  copy->GetServiceObject(heldService.Reset());
  As<IReplicaContext>(target)->GetDatasets(heldDatasets.Reset());
  As<IReplicaContext>(target)->GetWorkspace(linked.Reset());
  // The description and the datasets are compared as pointers of the same interface. The service
  // object and the workspace are compared by COM identity, because pointers to different
  // interfaces of one object need not be equal.
  EXPECT_EQ(heldDescription.Get(), description.Get());
  EXPECT_TRUE(heldService.EqualIdentity(service));
  EXPECT_EQ(heldDatasets.Get(), datasets.Get());
  EXPECT_TRUE(linked.EqualIdentity(workspace_));

  EXPECT_EQ(target->CopyFrom(nullptr), E_POINTER);
  auto unlinked = Create<IReplicaContext>(CLSID_Replica);
  // Having no workspace is a valid state: the answer is S_OK with a null pointer, and the
  // workspace that linked held from the copy must be gone.
  ASSERT_EQ(unlinked->GetWorkspace(linked.Reset()), S_OK);
  EXPECT_FALSE(linked) << "no workspace linked";
}

}  // namespace
}  // namespace editing_test
