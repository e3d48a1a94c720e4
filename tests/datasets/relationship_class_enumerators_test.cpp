// The enumerators of an object class's relationship classes (FilteredDatasetEnumerator and
// DatasetArrayEnumerator) over a class double holding relationship-class doubles: the roles and
// their order, deleted classes passed over, the count read once, both faces on one position, the
// chain's walk and reset, and the failure answers.
#include <gtest/gtest.h>

#include <vector>

#include "com/array_enumerator.h"
#include "datasets/dataset_array_enumerator.h"
#include "datasets/filtered_dataset_enumerator.h"
#include "interfaces/datasets.h"
#include "test_support/provider_relationship_class.h"
#include "test_support/relationship_class_stubs.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/uid.h"

namespace datasets_test {
namespace {

using sqlite_test::Take;
using test_support::ProviderRelationshipClass;
using test_support::RelationshipClassStubs;

// A relationship class that knows its ID and whether it is deleted (IDeletableDataset); no IDataset.
class RelationshipClassDouble final
    : public RelationshipClassStubs<ComObject<IRelationshipClassAccess, IDeletableDataset>> {
 public:
  RelationshipClassDouble(LONG id, bool deleted) : RelationshipClassStubs(nullptr), id_(id), deleted_(deleted) {}

  HRESULT RelClassID(LONG* id) override { return HandOutValue(id_, id); }
  // A deleted class still answers RelClassID, so one that is wrongly handed out shows up in a walk
  // as its own ID: 2 or 4 with the fixture's lists.
  HRESULT IsDeleted(VARIANT_BOOL* deleted) override { return HandOutFlag(deleted_, deleted); }
  HRESULT DeleteClassRecords() override { return ReturnNotImplemented(); }
  HRESULT DropDataset() override { return ReturnNotImplemented(); }
  HRESULT DiscardCachedRows() override { return ReturnNotImplemented(); }
  HRESULT DatasetID(LONG* id) override { return ReturnNotImplemented(id); }
  HRESULT MarkDeleted() override { return ReturnNotImplemented(); }

 private:
  LONG id_;
  bool deleted_;
};

// The pointer returned holds the one reference the new object starts with; Attach takes it over
// without adding another.
InterfacePtr<IRelationshipClassAccess> Relationship(LONG id, bool deleted = false) {
  InterfacePtr<IRelationshipClassAccess> made;
  made.Attach(NewComObject<RelationshipClassDouble>(id, deleted));
  return made;
}

// An object class's list of relationship classes by role (2 origin, 3 destination, 1 both), as
// IClassRelationshipList answers; fetching the entry at `failingIndex` of any role fails.
class ClassDouble final : public ComObject<IClassRelationshipList> {
 public:
  ClassDouble() : ComObjectOn(nullptr) {}

  // Public so that a test can grow or shrink the lists after an enumerator has been made over
  // them.
  std::vector<InterfacePtr<IRelationshipClassAccess>> origin, destination;
  // Counts within the list of the role asked for, deleted classes included. The default -1 matches
  // no entry, since positions start at 0.
  LONG failingIndex = -1;

  // Role 1 is refused because an entry has to go into one list or the other; a role outside 1 to 3
  // is accepted but stores nothing.
  HRESULT Add(LONG role, IRelationshipClassAccess* relationshipClass) override {
    if (role == 1) return E_INVALIDARG;
    if (role == 2 || role == 3) (role == 2 ? origin : destination).emplace_back(relationshipClass);
    return S_OK;
  }
  // For an unknown role this answers S_OK and leaves *count as it was, so the caller's starting
  // value stands.
  HRESULT Count(LONG role, LONG* count) override {
    if (role == 1 || role == 2 || role == 3) *count = LONG(Entries(role).size());
    return S_OK;
  }
  HRESULT Item(LONG role, LONG index, IRelationshipClassAccess** relationshipClass) override {
    *relationshipClass = nullptr;
    // An unknown role gives success with a null entry, unlike a bad index of a known role, which
    // fails.
    if (role != 1 && role != 2 && role != 3) return S_OK;
    const auto entries = Entries(role);
    // The range is checked before the cast to size_t below, where a negative index would turn into
    // a huge one. An index past the end fails, which is what a walk meets when the list has
    // shrunk.
    if (index == failingIndex || index < 0 || index >= LONG(entries.size())) return E_FAIL;
    *relationshipClass = InterfacePtr<IRelationshipClassAccess>(entries[size_t(index)]).Detach();
    return S_OK;
  }
  HRESULT Remove(IRelationshipClassAccess*) override { return E_NOTIMPL; }  // the enumerators never remove

 private:
  // Role 1 skips neither loop, so it lists the origin entries first and the destination ones after
  // them: 1, 2, 3, 4, 5 with the fixture's lists. The pointers are borrowed and stay valid only
  // while the two vectors hold their entries.
  std::vector<IRelationshipClassAccess*> Entries(LONG role) const {
    std::vector<IRelationshipClassAccess*> entries;
    for (const auto& entry : origin)
      if (role != 3) entries.push_back(entry.Get());
    for (const auto& entry : destination)
      if (role != 2) entries.push_back(entry.Get());
    return entries;
  }
};

InterfacePtr<IClassRelationshipList> NewClass() {
  InterfacePtr<IClassRelationshipList> made;
  made.Attach(NewComObject<ClassDouble>());
  return made;
}
// The cast is unchecked: pass only a pointer that came from NewClass.
ClassDouble& Of(const InterfacePtr<IClassRelationshipList>& objectClass) {
  return *static_cast<ClassDouble*>(objectClass.Get());
}

// The IDs the enumerator hands out until it answers anything but S_OK; that answer last, as -1
// for S_FALSE or the code itself.
std::vector<LONG> Walk(IRelationshipClassEnumerator* enumerator) {
  std::vector<LONG> ids;
  for (;;) {
    InterfacePtr<IRelationshipClassAccess> next;
    const HRESULT hr = enumerator->Next(next.Reset());
    if (hr != S_OK) {
      // Every answer other than S_OK must leave the out pointer null.
      EXPECT_FALSE(next);
      ids.push_back(hr == S_FALSE ? -1 : LONG(hr));
      return ids;
    }
    LONG id = 0;
    EXPECT_EQ(next->RelClassID(&id), S_OK);
    ids.push_back(id);
  }
}

// Creation is expected to succeed even for a null object or one that has no list; that failure
// appears only at Next.
InterfacePtr<IRelationshipClassEnumerator> Filtered(IUnknown* objectClass, LONG role) {
  InterfacePtr<IRelationshipClassEnumerator> made;
  EXPECT_EQ(FilteredDatasetEnumerator::Create(objectClass, role, made.Reset()), S_OK);
  return made;
}

// The relationship classes of an object class in any role, as the object class builds them: the
// origin ones, then the destination ones.
InterfacePtr<IRelationshipClassEnumerator> AnyRole(IUnknown* objectClass) {
  InterfacePtr<IRelationshipClassEnumerator> made;
  // Both filtered enumerators are temporaries released at the end of this statement, so the chain
  // has to hold references of its own.
  EXPECT_EQ(DatasetArrayEnumerator::Create(Filtered(objectClass, 2).Get(), Filtered(objectClass, 3).Get(),
                                           made.Reset()),
            S_OK);
  return made;
}

class RelationshipClassEnumeratorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The deleted classes stand in the middle of one list and at the head of the other, so passing
    // over is tried both between live entries and before the first one.
    auto& lists = Of(class_);
    lists.origin = {Relationship(1), Relationship(2, true), Relationship(3)};
    lists.destination = {Relationship(4, true), Relationship(5)};
  }
  InterfacePtr<IClassRelationshipList> class_ = NewClass();
};

TEST_F(RelationshipClassEnumeratorsTest, RolesComeInOrderWithoutDeletedClassesAgainAfterReset) {
  // Role 3 meets the deleted 4 first and must go on to 5; role 7 is no known role and ends at
  // once.
  const struct {
    LONG role;
    std::vector<LONG> ids;
  } cases[] = {{2, {1, 3, -1}}, {3, {5, -1}}, {1, {1, 3, 5, -1}}, {7, {-1}}};
  for (const auto& c : cases) {
    auto enumerator = Filtered(class_.Get(), c.role);
    EXPECT_EQ(Walk(enumerator.Get()), c.ids) << "role " << c.role;
    EXPECT_EQ(Walk(enumerator.Get()), std::vector<LONG>{-1}) << "S_FALSE again, role " << c.role;
    EXPECT_EQ(enumerator->Reset(), S_OK);
    EXPECT_EQ(Walk(enumerator.Get()), c.ids) << "after Reset, role " << c.role;
  }
  // The same IDs as role 1, reached another way: two filtered walks joined, not one list the class
  // has merged itself.
  auto anyRole = AnyRole(class_.Get());
  EXPECT_EQ(Walk(anyRole.Get()), (std::vector<LONG>{1, 3, 5, -1}));
  EXPECT_EQ(anyRole->Reset(), S_OK);
  EXPECT_EQ(Walk(anyRole.Get()), (std::vector<LONG>{1, 3, 5, -1}));
}

TEST_F(RelationshipClassEnumeratorsTest, CountIsReadOnceWhenMade) {
  auto enumerator = Filtered(class_.Get(), 2);
  // The enumerator counted three entries (1, the deleted 2, and 3), so index 3, where 6 now
  // stands, is never asked for.
  Of(class_).origin.push_back(Relationship(6));
  EXPECT_EQ(Walk(enumerator.Get()), (std::vector<LONG>{1, 3, -1}));
  EXPECT_EQ(enumerator->Reset(), S_OK);
  EXPECT_EQ(Walk(enumerator.Get()), (std::vector<LONG>{1, 3, -1})) << "Reset does not read the list again";
  // Drops 3 and 6, leaving 1 and the deleted 2. The walk hands out 1, passes over 2, and its fetch
  // at index 2 fails, which comes out as S_FALSE.
  Of(class_).origin.erase(Of(class_).origin.begin() + 2, Of(class_).origin.end());
  EXPECT_EQ(enumerator->Reset(), S_OK);
  EXPECT_EQ(Walk(enumerator.Get()), (std::vector<LONG>{1, -1})) << "a fetch past the shrunk list ends the walk";
}

TEST_F(RelationshipClassEnumeratorsTest, AFailingFetchAnswersFalseAndUsesUpItsPosition) {
  // Index 0 is class 1. The first Next fails there and reports S_FALSE; the second walk starts at
  // index 1, passes over the deleted 2 and hands out 3.
  Of(class_).failingIndex = 0;
  auto enumerator = Filtered(class_.Get(), 2);
  EXPECT_EQ(Walk(enumerator.Get()), (std::vector<LONG>{-1}));
  EXPECT_EQ(Walk(enumerator.Get()), (std::vector<LONG>{3, -1})) << "the walk goes on after the failed position";
}

TEST_F(RelationshipClassEnumeratorsTest, WithoutAListNextFails) {
  auto uid = sqlite_test::Create<IUnknown>(CLSID_UID);  // an object that is no class
  // Neither object offers the list, and both faces then answer E_FAIL, not the S_FALSE of an empty
  // list.
  for (IUnknown* objectClass : {static_cast<IUnknown*>(nullptr), uid.Get()}) {
    auto enumerator = Filtered(objectClass, 2);
    EXPECT_EQ(Walk(enumerator.Get()), std::vector<LONG>{LONG(E_FAIL)});
    auto datasets = sqlite_test::As<IEnumDataset>(enumerator);
    InterfacePtr<IDataset> dataset;
    EXPECT_EQ(datasets->Next(dataset.Reset()), E_FAIL);
  }
}

TEST_F(RelationshipClassEnumeratorsTest, NullOutPointersAndCreations) {
  auto enumerator = Filtered(class_.Get(), 1);
  EXPECT_EQ(enumerator->Next(nullptr), E_POINTER);
  EXPECT_EQ(sqlite_test::As<IEnumDataset>(enumerator)->Next(nullptr), E_POINTER);
  // The refused calls on both faces left the position at the start, so 1 still comes first.
  EXPECT_EQ(Walk(enumerator.Get()), (std::vector<LONG>{1, 3, 5, -1})) << "nothing used up";
  EXPECT_EQ(AnyRole(class_.Get())->Next(nullptr), E_POINTER);
  EXPECT_EQ(FilteredDatasetEnumerator::Create(class_.Get(), 1, nullptr), E_POINTER);
  EXPECT_EQ(DatasetArrayEnumerator::Create(nullptr, nullptr, nullptr), E_POINTER);
}

// A relationship-class enumerator whose answers the test scripts: the IDs it hands out, then
// `endAnswer` (S_FALSE or a failure) on every further Next; Reset answers `resetAnswer` and counts.
class ScriptedEnumerator final : public ComObject<IRelationshipClassEnumerator> {
 public:
  ScriptedEnumerator(std::vector<LONG> ids, HRESULT endAnswer) : ComObjectOn(nullptr), ids_(std::move(ids)), end_(endAnswer) {}

  HRESULT resetAnswer = S_OK;
  int resets = 0;

  HRESULT Next(IRelationshipClassAccess** relationshipClass) override {
    *relationshipClass = nullptr;
    // The position stays put at the end, so the end answer repeats until a successful Reset.
    if (position_ >= ids_.size()) return end_;
    *relationshipClass = Relationship(ids_[position_++]).Detach();
    return S_OK;
  }
  HRESULT Reset() override {
    // Counted before the answer is decided, so failed resets count too; only a successful one
    // rewinds the position.
    ++resets;
    if (SUCCEEDED(resetAnswer)) position_ = 0;
    return resetAnswer;
  }

 private:
  std::vector<LONG> ids_;
  HRESULT end_;
  size_t position_ = 0;
};

// Either argument may be null. The caller keeps its own typed pointers, through which it can
// change the reset answer and read the reset count.
InterfacePtr<IRelationshipClassEnumerator> Chain(ScriptedEnumerator* first, ScriptedEnumerator* second) {
  InterfacePtr<IRelationshipClassEnumerator> made;
  EXPECT_EQ(DatasetArrayEnumerator::Create(first, second, made.Reset()), S_OK);
  return made;
}

TEST(DatasetArrayEnumerator, HandsOutBothInTurnPassingOverEmptyFailingAndNullOnes) {
  struct Case {
    std::vector<LONG> first;
    HRESULT firstEnd;
    std::vector<LONG> second;
    bool secondNull;
    std::vector<LONG> walk;
  };
  // In the third case the first enumerator ends with E_UNEXPECTED; the chain treats that like a
  // normal end and goes on to 3, so the failure never reaches the caller.
  const Case cases[] = {
      {{1, 2}, S_FALSE, {3}, false, {1, 2, 3, -1}},
      {{}, S_FALSE, {3, 4}, false, {3, 4, -1}},
      {{1}, E_UNEXPECTED, {3}, false, {1, 3, -1}},
      {{1}, S_FALSE, {}, true, {1, -1}},
      {{}, S_FALSE, {}, false, {-1}},
  };
  for (const Case& c : cases) {
    InterfacePtr<ScriptedEnumerator> first, second;
    first.Attach(NewComObject<ScriptedEnumerator>(c.first, c.firstEnd));
    if (!c.secondNull) second.Attach(NewComObject<ScriptedEnumerator>(c.second, S_FALSE));
    auto chain = Chain(first.Get(), second.Get());
    EXPECT_EQ(Walk(chain.Get()), c.walk);
    EXPECT_EQ(Walk(chain.Get()), std::vector<LONG>{-1}) << "S_FALSE on every later call";
    EXPECT_EQ(chain->Reset(), S_OK);
    EXPECT_EQ(Walk(chain.Get()), c.walk) << "after Reset";
  }
}

TEST(DatasetArrayEnumerator, ResetResetsTheEnumeratorsReadSoFarAndStopsAtAFailure) {
  InterfacePtr<ScriptedEnumerator> first, second;
  first.Attach(NewComObject<ScriptedEnumerator>(std::vector<LONG>{1}, S_FALSE));
  second.Attach(NewComObject<ScriptedEnumerator>(std::vector<LONG>{2}, S_FALSE));
  auto chain = Chain(first.Get(), second.Get());
  InterfacePtr<IRelationshipClassAccess> item;
  // Takes only the first enumerator's item, so the chain has not yet moved on to the second.
  ASSERT_EQ(chain->Next(item.Reset()), S_OK);
  EXPECT_EQ(chain->Reset(), S_OK);
  EXPECT_EQ(first->resets, 1);
  EXPECT_EQ(second->resets, 0) << "the second was not read yet";

  // This walk reads into the second enumerator, so from here on a Reset has to rewind both.
  EXPECT_EQ(Walk(chain.Get()), (std::vector<LONG>{1, 2, -1}));
  first->resetAnswer = E_UNEXPECTED;
  // The first enumerator's E_UNEXPECTED comes back as E_FAIL: the chain does not pass the code on.
  EXPECT_EQ(chain->Reset(), E_FAIL);
  EXPECT_EQ(second->resets, 0) << "the walk stops at the first failure";
  first->resetAnswer = S_OK;
  // The failed Reset did not make the chain forget how far it had read: this one still reaches the
  // second enumerator, whose count goes to 1.
  EXPECT_EQ(chain->Reset(), S_OK);
  EXPECT_EQ(second->resets, 1);
  EXPECT_EQ(Walk(chain.Get()), (std::vector<LONG>{1, 2, -1}));
}

// The dataset face over relationship classes of the SQLite provider's own tables.
class RelationshipClassDatasetFaceTest : public sqlite_test::SqliteTest {};

TEST_F(RelationshipClassDatasetFaceTest, BothFacesShareOnePositionAndClassesWithoutIDatasetGiveNull) {
  auto table = CreateTable(u"Links", sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}}));
  InterfacePtr<IRelationshipClassAccess> stored;
  stored.Attach(NewComObject<ProviderRelationshipClass>(nullptr, nullptr, 8, table.Get()));
  auto objectClass = NewClass();
  // Only the first entry, with ID 8 and a table behind it, has an IDataset to give; 9 and 10 are
  // doubles without one.
  Of(objectClass).origin = {stored, Relationship(9), Relationship(10)};

  auto enumerator = Filtered(objectClass.Get(), 2);
  auto datasets = sqlite_test::As<IEnumDataset>(enumerator);
  InterfacePtr<IDataset> dataset;
  ASSERT_EQ(datasets->Next(dataset.Reset()), S_OK);
  ASSERT_TRUE(dataset);
  BSTR name = nullptr;
  EXPECT_EQ(dataset->Name(&name), S_OK);
  EXPECT_EQ(Take(name), u"Links");
  // Position 9 is used up although nothing is handed out, so a null dataset with S_OK does not
  // mean the end; only S_FALSE does.
  EXPECT_EQ(datasets->Next(dataset.Reset()), S_OK) << "a class without IDataset";
  EXPECT_FALSE(dataset);
  EXPECT_EQ(Walk(enumerator.Get()), (std::vector<LONG>{10, -1})) << "the other face goes on from there";
  EXPECT_EQ(datasets->Next(dataset.Reset()), S_FALSE);
  EXPECT_FALSE(dataset);
  // Rewinding through the dataset face rewinds the other one as well, so the walk below starts
  // again at 8.
  EXPECT_EQ(datasets->Reset(), S_OK);
  EXPECT_EQ(Walk(enumerator.Get()), (std::vector<LONG>{8, 9, 10, -1}));
}

}  // namespace
}  // namespace datasets_test
