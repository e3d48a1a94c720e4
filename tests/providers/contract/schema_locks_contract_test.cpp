// Schema locks between workspaces, on each provider: two workspaces on one geodatabase (two
// connections) keep each other out as the lock modes say, a rename moves the lock, a transaction's
// end leaves it, and a workspace of another process meets the same locks, which end with it. A class
// another workspace holds open is neither deleted nor renamed, nor a feature dataset deleted or renamed.
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "com/error_codes.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/names.h"
#include "interfaces/provider.h"
#include "interfaces/topology.h"
#include "interfaces/workspace_services.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"

namespace {

using sqlite_test::As;
using sqlite_test::PendingError;
using sqlite_test::Take;
using test_support::ProviderTest;

class SchemaLocksContractTest : public ProviderTest {
 protected:
  // The answers of `steps` run by a workspace of another process (a child forked with a workspace
  // of its own), which ends when they are done, holding what it took.
  std::vector<HRESULT> AnswersInAnotherProcess(
      const std::function<std::vector<HRESULT>(IClassSchemaLocks*)>& steps) {
    const std::string bytes = InAnotherProcess([&](IWorkspace* own) {
      const std::vector<HRESULT> answers = steps(As<IClassSchemaLocks>(own).Get());
      return std::string(reinterpret_cast<const char*>(answers.data()), answers.size() * sizeof(HRESULT));
    });
    std::vector<HRESULT> answers(bytes.size() / sizeof(HRESULT));
    std::memcpy(answers.data(), bytes.data(), answers.size() * sizeof(HRESULT));
    return answers;
  }
};

HRESULT Acquire(IClassSchemaLocks* locks, const char16_t* name, LONG mode) {
  const HRESULT hr = locks->AcquireSchemaLock(BString(name), mode);
  SetErrorInfo(0, nullptr);
  return hr;
}
HRESULT Change(IClassSchemaLocks* locks, const char16_t* name, LONG mode) {
  const HRESULT hr = locks->ChangeSchemaLock(BString(name), mode);
  SetErrorInfo(0, nullptr);
  return hr;
}

// The fields of a feature class in `reference`.
InterfacePtr<IFieldListEdit> ShapeFields(ISpatialReference* reference) {
  return As<IFieldListEdit>(sqlite_test::MakeFields(
      {{u"OBJECTID", kFieldTypeOID}, {.name = u"SHAPE", .type = kFieldTypeGeometry, .reference = reference}}));
}

// The feature class `name` (Roads when none is given) made in `dataset`, in `reference`: the
// creation's answer.
HRESULT CreateRoads(IFeatureDataset* dataset, ISpatialReference* reference, const char16_t* name = u"Roads") {
  InterfacePtr<IGeometryClass> made;
  return dataset->CreateFeatureClassInDataset(BString(name), ShapeFields(reference).Get(), nullptr, nullptr, 1,
                                              BString(u"SHAPE"), nullptr, made.Reset());
}

TEST_P(SchemaLocksContractTest, TwoWorkspacesKeepEachOtherOutAsTheModesSay) {
  auto first = As<IClassSchemaLocks>(workspace_);
  auto second = As<IClassSchemaLocks>(SecondWorkspace());
  ASSERT_TRUE(second);
  EXPECT_EQ(Acquire(first.Get(), u"Parcels", 2), S_OK);
  EXPECT_EQ(Acquire(second.Get(), u"PARCELS", 1), kSchemaLockConflict);
  EXPECT_EQ(Acquire(second.Get(), u"Parcels", 2), kSchemaLockConflict);
  EXPECT_EQ(Change(second.Get(), u"Parcels", 2), kSchemaLockConflict);
  EXPECT_EQ(Change(first.Get(), u"Parcels", 1), S_FALSE);
  EXPECT_EQ(Acquire(second.Get(), u"Parcels", 2), S_FALSE) << "kept shared: the other holds it shared";
  EXPECT_EQ(Change(first.Get(), u"Parcels", 2), kSchemaLockConflict);
  EXPECT_EQ(second->ReleaseSchemaLock(BString(u"Parcels")), S_OK);
  EXPECT_EQ(Change(first.Get(), u"Parcels", 2), S_OK);

  // A renamed class keeps its lock under its new name only.
  EXPECT_EQ(first->NotifyRename(BString(u"Parcels"), BString(u"Lots")), S_OK);
  EXPECT_EQ(Acquire(second.Get(), u"Parcels", 2), S_OK);
  EXPECT_EQ(Acquire(second.Get(), u"Lots", 1), kSchemaLockConflict);

  // A transaction's end leaves the locks taken in it.
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  EXPECT_EQ(Acquire(first.Get(), u"Roads", 2), S_OK);
  EXPECT_EQ(transactions->AbortTransaction(), S_OK);
  EXPECT_EQ(Acquire(second.Get(), u"Roads", 1), kSchemaLockConflict);

  second.Reset();  // the workspace's end gives its locks up
  auto third = As<IClassSchemaLocks>(SecondWorkspace());
  ASSERT_TRUE(third);
  EXPECT_EQ(Acquire(third.Get(), u"Parcels", 2), S_OK);
  EXPECT_EQ(first->ReleaseSchemaLock(BString(u"Lots")), S_OK);
  EXPECT_EQ(first->ReleaseSchemaLock(BString(u"Lots")), S_FALSE);
  EXPECT_EQ(Acquire(third.Get(), u"Lots", 2), S_OK);
}

TEST_P(SchemaLocksContractTest, AWorkspacesOwnHoldsAreListedUnderTheNamesTable) {
  auto locks = As<IClassSchemaLocks>(workspace_);
  // The types listed for Parcels, each entry's name naming its table.
  const auto listed = [&] {
    std::vector<LONG> types;
    InterfacePtr<IEnumSchemaLockInfo> list;
    const HRESULT hr = locks->SchemaLocks(BString(u"Parcels"), list.Reset());
    EXPECT_EQ(hr == S_FALSE, !list) << Utf16ToUtf8(PendingError());
    InterfacePtr<ISchemaLockInfo> info;
    while (list && list->Next(info.Reset()) == S_OK) {
      LONG type = 0;
      info->LockType(&type);
      types.push_back(type);
      BSTR name = nullptr, table = nullptr;
      info->FirstText(&name);
      EXPECT_EQ(As<ISqlNameRules>(workspace_)->SplitQualifiedName(BString(Take(name).c_str()), nullptr, nullptr, &table),
                S_OK);
      EXPECT_EQ(CompareNoCase(Take(table), u"Parcels"), 0);
    }
    return types;
  };
  EXPECT_EQ(listed(), std::vector<LONG>{});
  EXPECT_EQ(Acquire(locks.Get(), u"Parcels", 1), S_FALSE);
  EXPECT_EQ(Acquire(locks.Get(), u"parcels", 1), S_FALSE);
  EXPECT_EQ(listed(), (std::vector<LONG>{1, 1}));
  EXPECT_EQ(Change(locks.Get(), u"Parcels", 2), S_OK);
  EXPECT_EQ(listed(), std::vector<LONG>{2});
}

TEST_P(SchemaLocksContractTest, AnotherProcesssWorkspaceMeetsTheSameLocks) {
  auto locks = As<IClassSchemaLocks>(workspace_);
  EXPECT_EQ(Acquire(locks.Get(), u"Parcels", 2), S_OK);
  EXPECT_EQ(AnswersInAnotherProcess([](IClassSchemaLocks* other) {
              return std::vector<HRESULT>{Acquire(other, u"Parcels", 1), Acquire(other, u"Parcels", 2),
                                          Acquire(other, u"Rivers", 2)};
            }),
            (std::vector<HRESULT>{kSchemaLockConflict, kSchemaLockConflict, S_OK}));
  // The other process ended holding Rivers exclusively: its lock ended with it (a server notices
  // the closed connection a moment later).
  HRESULT rivers = kSchemaLockConflict;
  for (int tries = 0; tries < 500 && rivers == kSchemaLockConflict; ++tries) {
    if (tries) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    rivers = Acquire(locks.Get(), u"Rivers", 2);
  }
  EXPECT_EQ(rivers, S_OK);

  EXPECT_EQ(Change(locks.Get(), u"Parcels", 1), S_FALSE);
  EXPECT_EQ(AnswersInAnotherProcess([](IClassSchemaLocks* other) {
              return std::vector<HRESULT>{Acquire(other, u"Parcels", 1), Change(other, u"Parcels", 2),
                                          Acquire(other, u"Rivers", 1)};
            }),
            (std::vector<HRESULT>{S_FALSE, kSchemaLockConflict, kSchemaLockConflict}));
}

// A class held open by another workspace (its shared lock) can be neither locked exclusively nor
// deleted, and its lock list shows the other holder; once the other lets go, both go through.
TEST_P(SchemaLocksContractTest, AClassInUseByAnotherWorkspaceIsNeitherLockedNorDeleted) {
  InterfacePtr<IRowTable> made;
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->CreateTable(
                BString(u"Parcels"), sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}}).Get(), nullptr, nullptr,
                nullptr, made.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  auto other = SecondWorkspace();
  ASSERT_TRUE(other);
  InterfacePtr<IRowTable> held;
  ASSERT_EQ(As<IWorkspaceTableAccess>(other)->OpenTable(BString(u"Parcels"), held.Reset()), S_OK);
  const auto listed = [&] {
    std::vector<LONG> types;
    InterfacePtr<IEnumSchemaLockInfo> list;
    EXPECT_TRUE(SUCCEEDED(As<ISchemaLockControl>(made)->CurrentSchemaLocks(list.Reset())))
        << Utf16ToUtf8(PendingError());
    InterfacePtr<ISchemaLockInfo> info;
    LONG type = 0;
    while (list && list->Next(info.Reset()) == S_OK && SUCCEEDED(info->LockType(&type))) types.push_back(type);
    return types;
  };
  const std::vector<LONG> bothShared =
      traits_.listsOtherSessionsLocks ? std::vector<LONG>{1, 1} : std::vector<LONG>{1};  // the other's too
  EXPECT_EQ(listed(), bothShared);
  EXPECT_EQ(As<ISchemaLockControl>(made)->ChangeSchemaLock(2), kSchemaLockConflict);
  EXPECT_FALSE(PendingError().empty());
  EXPECT_EQ(As<IDataset>(made)->Delete(), kSchemaLockConflict);
  EXPECT_FALSE(PendingError().empty());
  EXPECT_EQ(listed(), bothShared);
  LONG rows = -1;
  EXPECT_EQ(held->RowCount(nullptr, &rows), S_OK) << "the other workspace's class still reads its table";

  held = nullptr;  // the other workspace lets go of the class: its lock goes with it
  EXPECT_EQ(As<ISchemaLockControl>(made)->ChangeSchemaLock(2), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(listed(), std::vector<LONG>{2});
  EXPECT_TRUE(SUCCEEDED(As<ISchemaLockControl>(made)->ChangeSchemaLock(1)));
  EXPECT_EQ(As<IDataset>(made)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IRowTable> gone;
  EXPECT_EQ(As<IWorkspaceTableAccess>(other)->OpenTable(BString(u"Parcels"), gone.Reset()), kTableNotFound);
  PendingError();
}

// A class another workspace holds open is not renamed, a stand-alone one nor a feature dataset's
// member: the refusal is reported, nothing is renamed and the holder reads on. Once the holder lets
// go the rename goes through, and the class's hold moves to its new name.
TEST_P(SchemaLocksContractTest, AClassInUseByAnotherWorkspaceIsNotRenamed) {
  for (const bool inDataset : {false, true}) {
    SCOPED_TRACE(inDataset ? "a feature dataset's member" : "stand-alone");
    const std::u16string name = inDataset ? u"Roads" : u"Parcels", renamed = inDataset ? u"Streets" : u"Lots";
    InterfacePtr<IDataset> made;
    const auto reference = sqlite_test::SpatialReferenceOf(u"EPSG:3857", 100);
    if (inDataset) {
      InterfacePtr<IFeatureDataset> city;
      ASSERT_EQ(CreateFeatureDataset(workspace_.Get(), u"City", reference.Get(), &city), S_OK)
          << Utf16ToUtf8(PendingError());
      ASSERT_EQ(CreateRoads(city.Get(), reference.Get()), S_OK) << Utf16ToUtf8(PendingError());
      InterfacePtr<IRowTable> roads;
      ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenTable(BString(u"Roads"), roads.Reset()), S_OK);
      made = As<IDataset>(roads);
    } else {
      InterfacePtr<IRowTable> table;
      ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->CreateTable(
                    BString(u"Parcels"), sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}}).Get(), nullptr,
                    nullptr, nullptr, table.Reset()),
                S_OK)
          << Utf16ToUtf8(PendingError());
      made = As<IDataset>(table);
    }
    auto other = SecondWorkspace();
    ASSERT_TRUE(other);
    InterfacePtr<IRowTable> held;
    ASSERT_EQ(As<IWorkspaceTableAccess>(other)->OpenTable(BString(name.c_str()), held.Reset()), S_OK);
    EXPECT_EQ(made->Rename(BString(renamed.c_str())), kSchemaLockConflict);
    EXPECT_FALSE(PendingError().empty());
    EXPECT_EQ(RecordCount(u"GDB_ObjectClasses", u"Name = '" + name + u"'"), 1);
    LONG rows = -1;
    EXPECT_EQ(held->RowCount(nullptr, &rows), S_OK) << "the other workspace's class still reads its table";
    PendingError();

    held = nullptr;  // the holder lets go
    ASSERT_EQ(made->Rename(BString(renamed.c_str())), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(RecordCount(u"GDB_ObjectClasses", u"Name = '" + renamed + u"'"), 1);
    auto otherLocks = As<IClassSchemaLocks>(other);
    EXPECT_EQ(Acquire(otherLocks.Get(), renamed.c_str(), 2), S_FALSE) << "kept shared: the class holds its new name";
    EXPECT_EQ(otherLocks->ReleaseSchemaLock(BString(renamed.c_str())), S_OK);
  }
}

// A class another workspace holds open is not deleted through the workspace either, by name and
// type or through its name object: the refusal is reported and the holder reads on. Once the holder
// lets go the deletion goes through, and the holder's workspace no longer opens the class.
TEST_P(SchemaLocksContractTest, AClassInUseByAnotherWorkspaceIsNotDeletedByName) {
  enum class Road { kNameAndType, kNameObject };
  for (const Road road : {Road::kNameAndType, Road::kNameObject}) {
    SCOPED_TRACE(road == Road::kNameAndType ? "by name and type" : "by its name object");
    InterfacePtr<IRowTable> made;
    ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->CreateTable(
                  BString(u"Parcels"), sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}}).Get(), nullptr,
                  nullptr, nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    InterfacePtr<INameMoniker> name;
    ASSERT_EQ(As<IDataset>(made)->FullName(name.Reset()), S_OK);
    made = nullptr;
    const auto deleteIt = [&] {
      return road == Road::kNameAndType
                 ? As<IDatasetDeletion>(workspace_)->DeleteDataset(BString(u"Parcels"), kDatasetTypeTable)
                 : As<IWorkspaceDatasetMaintenance>(workspace_)->DeleteDatasetByName(As<IDatasetMoniker>(name).Get());
    };
    auto other = SecondWorkspace();
    ASSERT_TRUE(other);
    InterfacePtr<IRowTable> held;
    ASSERT_EQ(As<IWorkspaceTableAccess>(other)->OpenTable(BString(u"Parcels"), held.Reset()), S_OK);
    EXPECT_EQ(deleteIt(), kSchemaLockConflict);
    EXPECT_FALSE(PendingError().empty());
    LONG rows = -1;
    EXPECT_EQ(held->RowCount(nullptr, &rows), S_OK) << "the other workspace's class still reads its table";
    EXPECT_EQ(RecordCount(u"GDB_ObjectClasses", u"Name = 'Parcels'"), 1);

    held = nullptr;
    EXPECT_TRUE(SUCCEEDED(deleteIt())) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(RecordCount(u"GDB_ObjectClasses", u"Name = 'Parcels'"), 0);
    InterfacePtr<IRowTable> gone;
    EXPECT_EQ(As<IWorkspaceTableAccess>(other)->OpenTable(BString(u"Parcels"), gone.Reset()), kTableNotFound);
    PendingError();
  }
}

// A feature dataset another workspace holds open, empty or with a member class the holder has not
// opened, is not deleted, neither by the workspace nor through its own Delete, nor renamed: the
// refusal is reported and the dataset stays recorded. Once the holder lets go both go through, and
// a renamed dataset's hold moves to its new name.
TEST_P(SchemaLocksContractTest, ADatasetInUseByAnotherWorkspaceIsNeitherDeletedNorRenamed) {
  enum class Road { kByName, kOwnDelete };
  for (const bool withMember : {false, true}) {
    for (const Road road : {Road::kByName, Road::kOwnDelete}) {
      SCOPED_TRACE(std::string(withMember ? "with a member, " : "empty, ") +
                   (road == Road::kByName ? "by name" : "its own Delete"));
      InterfacePtr<IFeatureDataset> made;
      const auto reference = sqlite_test::SpatialReferenceOf(u"EPSG:3857", 100);
      ASSERT_EQ(CreateFeatureDataset(workspace_.Get(), u"City", reference.Get(), &made), S_OK)
          << Utf16ToUtf8(PendingError());
      if (withMember) {
        ASSERT_EQ(CreateRoads(made.Get(), reference.Get()), S_OK) << Utf16ToUtf8(PendingError());
      }
      if (road == Road::kByName) made = nullptr;
      const auto deleteIt = [&] {
        return road == Road::kByName
                   ? As<IDatasetDeletion>(workspace_)->DeleteDataset(BString(u"City"), kDatasetTypeFeatureDataset)
                   : As<IDataset>(made)->Delete();
      };
      auto other = SecondWorkspace();
      ASSERT_TRUE(other);
      InterfacePtr<IFeatureDataset> held;
      ASSERT_EQ(As<IWorkspaceTableAccess>(other)->OpenFeatureDataset(BString(u"City"), held.Reset()), S_OK)
          << Utf16ToUtf8(PendingError());
      EXPECT_EQ(deleteIt(), kSchemaLockConflict);
      EXPECT_FALSE(PendingError().empty());
      if (road == Road::kOwnDelete) {
        EXPECT_EQ(As<IDataset>(made)->Rename(BString(u"Town")), kSchemaLockConflict);
        EXPECT_FALSE(PendingError().empty());
      }
      EXPECT_EQ(RecordCount(u"GDB_FeatureDataset", u"Name = 'City'"), 1);
      EXPECT_EQ(RecordCount(u"GDB_ObjectClasses", u"Name = 'Roads'"), withMember ? 1 : 0);

      held = nullptr;  // the holder lets go
      if (road == Road::kOwnDelete) {
        ASSERT_EQ(As<IDataset>(made)->Rename(BString(u"Town")), S_OK) << Utf16ToUtf8(PendingError());
        auto otherLocks = As<IClassSchemaLocks>(other);
        EXPECT_EQ(Acquire(otherLocks.Get(), u"Town", 2), S_FALSE) << "kept shared: the dataset holds its new name";
        EXPECT_EQ(Acquire(otherLocks.Get(), u"City", 2), S_OK) << "nobody holds the old name";
        for (const char16_t* name : {u"Town", u"City"}) EXPECT_EQ(otherLocks->ReleaseSchemaLock(BString(name)), S_OK);
      }
      EXPECT_TRUE(SUCCEEDED(deleteIt())) << Utf16ToUtf8(PendingError());
      EXPECT_EQ(RecordCount(u"GDB_FeatureDataset", u"Name IN ('City', 'Town')"), 0);
      EXPECT_EQ(RecordCount(u"GDB_ObjectClasses", u"Name = 'Roads'"), 0);
      EXPECT_TRUE(FAILED(As<IWorkspaceTableAccess>(other)->OpenFeatureDataset(BString(u"City"), held.Reset())));
      PendingError();
    }
  }
}

// A feature dataset its caller locked exclusively, empty or with a member, is renamed under that
// lock and keeps it: another workspace takes neither the new name nor the member's until the caller
// gives the lock back.
TEST_P(SchemaLocksContractTest, ARenameKeepsTheCallersExclusiveLockOnTheDataset) {
  auto other = As<IClassSchemaLocks>(SecondWorkspace());
  ASSERT_TRUE(other);
  for (const bool withMember : {false, true}) {
    SCOPED_TRACE(withMember ? "with a member" : "empty");
    const std::u16string city = withMember ? u"City" : u"Village";
    const std::u16string town = withMember ? u"Town" : u"Hamlet";
    InterfacePtr<IFeatureDataset> made;
    const auto reference = sqlite_test::SpatialReferenceOf(u"EPSG:3857", 100);
    ASSERT_EQ(CreateFeatureDataset(workspace_.Get(), city.c_str(), reference.Get(), &made), S_OK)
        << Utf16ToUtf8(PendingError());
    std::vector<const char16_t*> held{town.c_str()};
    if (withMember) {
      ASSERT_EQ(CreateRoads(made.Get(), reference.Get()), S_OK) << Utf16ToUtf8(PendingError());
      held.push_back(u"Roads");
    }
    ASSERT_EQ(As<ISchemaLockControl>(made)->ChangeSchemaLock(kSchemaLockExclusive), S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(As<IDataset>(made)->Rename(BString(town.c_str())), S_OK) << Utf16ToUtf8(PendingError());
    for (const char16_t* name : held) {
      SCOPED_TRACE(Utf16ToUtf8(name));
      EXPECT_EQ(Acquire(other.Get(), name, kSchemaLockShared), kSchemaLockConflict) << "lowered under its caller";
    }
    EXPECT_TRUE(SUCCEEDED(As<ISchemaLockControl>(made)->ChangeSchemaLock(kSchemaLockShared)));
    for (const char16_t* name : held) {
      EXPECT_EQ(Acquire(other.Get(), name, kSchemaLockShared), S_FALSE);
      EXPECT_EQ(other->ReleaseSchemaLock(BString(name)), S_OK);
    }
  }
}

// A class taken into a feature dataset, and a topology made in it, under the dataset's lock its
// caller made exclusive: the lock stays exclusive afterwards, so another workspace takes neither the
// dataset's name nor its member's.
TEST_P(SchemaLocksContractTest, AStepInADatasetKeepsTheCallersExclusiveLockOnIt) {
  enum class Step { kTakeAClassIn, kMakeATopology };
  auto other = As<IClassSchemaLocks>(SecondWorkspace());
  ASSERT_TRUE(other);
  for (const Step step : {Step::kTakeAClassIn, Step::kMakeATopology}) {
    const bool takeIn = step == Step::kTakeAClassIn;
    SCOPED_TRACE(takeIn ? "a class taken in" : "a topology made");
    const char16_t* city = takeIn ? u"City" : u"Town";
    const char16_t* member = takeIn ? u"Roads" : u"Rails";
    InterfacePtr<IFeatureDataset> made;
    const auto reference = sqlite_test::SpatialReferenceOf(u"EPSG:3857", 100);
    ASSERT_EQ(CreateFeatureDataset(workspace_.Get(), city, reference.Get(), &made), S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(CreateRoads(made.Get(), reference.Get(), member), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IGeometryClass> poles;
    if (takeIn) {
      ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->CreateFeatureClass(BString(u"Poles"),
                                                                          As<IFieldList>(ShapeFields(reference.Get())).Get(),
                                                                          nullptr, nullptr, 1, BString(u"SHAPE"),
                                                                          nullptr, poles.Reset()),
                S_OK)
          << Utf16ToUtf8(PendingError());
    }
    ASSERT_EQ(As<ISchemaLockControl>(made)->ChangeSchemaLock(kSchemaLockExclusive), S_OK)
        << Utf16ToUtf8(PendingError());
    InterfacePtr<ITopologyDataset> topology;
    ASSERT_EQ(takeIn ? As<IFeatureDatasetCreation>(made)->AddDatasetToFeatureDataset(As<IDataset>(poles).Get())
                     : As<IDatasetTopologies>(made)->CreateTopologyInDataset(BString(u"Town_Topology"), 0.01, 1000,
                                                                            nullptr, topology.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    for (const char16_t* name : {city, member}) {
      SCOPED_TRACE(Utf16ToUtf8(name));
      EXPECT_EQ(Acquire(other.Get(), name, kSchemaLockShared), kSchemaLockConflict) << "lowered under its caller";
    }
    EXPECT_TRUE(SUCCEEDED(As<ISchemaLockControl>(made)->ChangeSchemaLock(kSchemaLockShared)));
    EXPECT_EQ(Acquire(other.Get(), city, kSchemaLockShared), S_FALSE);
  }
}

// A member class its caller locked exclusively by itself keeps that lock through a step on its
// feature dataset that raises the dataset's lock and gives it back, or whose raise another
// workspace's hold on a later member refuses: only the names the raise changed go back to shared.
TEST_P(SchemaLocksContractTest, AStepOnADatasetKeepsAMembersExclusiveLock) {
  enum class Step { kRename, kRefusedDelete, kTakeAClassIn, kMakeATopology };
  auto other = As<IClassSchemaLocks>(SecondWorkspace());
  ASSERT_TRUE(other);
  const auto reference = sqlite_test::SpatialReferenceOf(u"EPSG:3857", 100);
  int round = 0;
  for (const Step step : {Step::kRename, Step::kRefusedDelete, Step::kTakeAClassIn, Step::kMakeATopology}) {
    const std::u16string suffix(1, char16_t(u'A' + round++));
    SCOPED_TRACE(Utf16ToUtf8(suffix.c_str()));
    const std::u16string city = u"City" + suffix, roads = u"Roads" + suffix, rails = u"Rails" + suffix;
    InterfacePtr<IFeatureDataset> made;
    ASSERT_EQ(CreateFeatureDataset(workspace_.Get(), city.c_str(), reference.Get(), &made), S_OK)
        << Utf16ToUtf8(PendingError());
    for (const std::u16string& member : {roads, rails})
      ASSERT_EQ(CreateRoads(made.Get(), reference.Get(), member.c_str()), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IGeometryClass> member, poles;
    ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenFeatureClass(BString(roads.c_str()), member.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    if (step == Step::kTakeAClassIn) {
      const std::u16string polesName = u"Poles" + suffix;
      ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->CreateFeatureClass(
                    BString(polesName.c_str()), As<IFieldList>(ShapeFields(reference.Get())).Get(), nullptr, nullptr,
                    1, BString(u"SHAPE"), nullptr, poles.Reset()),
                S_OK)
          << Utf16ToUtf8(PendingError());
    }
    ASSERT_EQ(As<ISchemaLockControl>(member)->ChangeSchemaLock(kSchemaLockExclusive), S_OK)
        << Utf16ToUtf8(PendingError());
    InterfacePtr<ITopologyDataset> topology;
    switch (step) {
      case Step::kRename:
        ASSERT_EQ(As<IDataset>(made)->Rename(BString((u"Town" + suffix).c_str())), S_OK) << Utf16ToUtf8(PendingError());
        break;
      case Step::kRefusedDelete:
        ASSERT_EQ(Acquire(other.Get(), rails.c_str(), kSchemaLockShared), S_FALSE);
        EXPECT_EQ(As<IDataset>(made)->Delete(), kSchemaLockConflict);
        PendingError();
        EXPECT_EQ(other->ReleaseSchemaLock(BString(rails.c_str())), S_OK);
        break;
      case Step::kTakeAClassIn:
        ASSERT_EQ(As<IFeatureDatasetCreation>(made)->AddDatasetToFeatureDataset(As<IDataset>(poles).Get()), S_OK)
            << Utf16ToUtf8(PendingError());
        break;
      case Step::kMakeATopology:
        ASSERT_EQ(As<IDatasetTopologies>(made)->CreateTopologyInDataset(BString((u"Net" + suffix).c_str()), 0.01,
                                                                        1000, nullptr, topology.Reset()),
                  S_OK)
            << Utf16ToUtf8(PendingError());
        break;
    }
    EXPECT_EQ(Acquire(other.Get(), roads.c_str(), kSchemaLockShared), kSchemaLockConflict)
        << "lowered under its caller";
    EXPECT_EQ(Acquire(other.Get(), rails.c_str(), kSchemaLockShared), S_FALSE) << "the step's own raise given back";
    EXPECT_EQ(other->ReleaseSchemaLock(BString(rails.c_str())), S_OK);
    EXPECT_TRUE(SUCCEEDED(As<ISchemaLockControl>(member)->ChangeSchemaLock(kSchemaLockShared)));
    EXPECT_EQ(Acquire(other.Get(), roads.c_str(), kSchemaLockShared), S_FALSE);
    EXPECT_EQ(other->ReleaseSchemaLock(BString(roads.c_str())), S_OK);
  }
}

// A class moved out of its feature dataset under the lock its caller made exclusive keeps that lock:
// another workspace cannot take the class until the caller lets go of it.
TEST_P(SchemaLocksContractTest, AMoveToTheRootKeepsTheCallersExclusiveLockOnTheClass) {
  InterfacePtr<IFeatureDataset> city;
  const auto reference = sqlite_test::SpatialReferenceOf(u"EPSG:3857", 100);
  ASSERT_EQ(CreateFeatureDataset(workspace_.Get(), u"City", reference.Get(), &city), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(CreateRoads(city.Get(), reference.Get()), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IGeometryClass> roads;
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenFeatureClass(BString(u"Roads"), roads.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  auto other = As<IClassSchemaLocks>(SecondWorkspace());
  ASSERT_TRUE(other);
  ASSERT_EQ(As<ISchemaLockControl>(roads)->ChangeSchemaLock(kSchemaLockExclusive), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(As<IDatasetContainerMove>(workspace_)->MoveToWorkspaceRoot(As<IDataset>(roads).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Acquire(other.Get(), u"Roads", kSchemaLockShared), kSchemaLockConflict) << "lowered under its caller";
  roads = nullptr;
  city = nullptr;
  EXPECT_EQ(Acquire(other.Get(), u"Roads", kSchemaLockShared), S_FALSE) << "the lock goes with its holder";
}

KESTRUM_FOR_EACH_PROVIDER(SchemaLocksContractTest);

}  // namespace
