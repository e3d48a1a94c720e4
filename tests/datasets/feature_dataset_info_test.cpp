// The detached description of a feature dataset: its defaults and refusals, the private copy of
// the spatial reference it holds, and copies both ways (Duplicate, CopyFrom appending after the
// target's own members, all or nothing) with the identity comparison.
#include "datasets/feature_dataset_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datasets/schema_lock_info_enum.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/hand_out.h"

namespace sqlite_test {
namespace {

// The defaulted comparison checks ID and name together, so comparing two vectors of members also
// checks their order.
struct Member {
  LONG id;
  std::u16string name;
  bool operator==(const Member&) const = default;
};

// Everything an info answers, the spatial reference by its XY tolerance (-1 when none).
struct Values {
  // Field order matters: the tests fill this struct by position, as in kFilled, where 7 is the
  // dataset ID and 3 the SRID.
  LONG datasetId, srid;
  double tolerance;
  std::u16string name;
  std::vector<Member> classes, networks;
  bool operator==(const Values&) const = default;
};

// The count and item getters come in as member function pointers, so one loop serves both classes
// and networks. Starting n at -1 means a count call that fails without writing runs no iterations
// instead of using an indeterminate bound.
std::vector<Member> MembersOf(IFeatureDatasetInfo* info, HRESULT (IFeatureDatasetInfo::*count)(LONG*),
                              HRESULT (IFeatureDatasetInfo::*at)(LONG, LONG*, BSTR*)) {
  LONG n = -1;
  EXPECT_EQ((info->*count)(&n), S_OK);
  std::vector<Member> members;
  for (LONG i = 0; i < n; ++i) {
    LONG id = -1;
    BSTR name = nullptr;
    EXPECT_EQ((info->*at)(i, &id, &name), S_OK);
    members.push_back({id, Take(name)});
  }
  return members;
}

// Takes a snapshot through the public getters only, so it works on any info, including duplicates
// and copy targets, and two infos can be compared by value.
Values Read(IFeatureDatasetInfo* info) {
  Values values{};
  EXPECT_EQ(info->DatasetID(&values.datasetId), S_OK);
  InterfacePtr<ISpatialReference> reference;
  const HRESULT hr = info->SpatialReference(&values.srid, reference.Reset());
  // The return code and the pointer have to agree: S_OK comes with a reference, S_FALSE with none.
  EXPECT_EQ(hr, reference ? S_OK : S_FALSE);
  // Set before the conditional read so that -1 stays when no reference is held. The tolerance
  // stands for the reference because each info holds its own object, which makes pointers useless
  // for comparing content.
  values.tolerance = -1;
  if (reference) reference->XYTolerance(&values.tolerance);
  BSTR name = nullptr;
  EXPECT_EQ(info->Name(&name), S_OK);
  values.name = Take(name);
  values.classes = MembersOf(info, &IFeatureDatasetInfo::ClassCount, &IFeatureDatasetInfo::ClassAt);
  values.networks = MembersOf(info, &IFeatureDatasetInfo::NetworkCount, &IFeatureDatasetInfo::NetworkAt);
  return values;
}

// EXPECT is used because gtest's ASSERT macros return without a value and so cannot be used in a
// helper that returns one.
InterfacePtr<IFeatureDatasetInfoSetup> NewInfo() {
  InterfacePtr<IFeatureDatasetInfoSetup> info;
  EXPECT_EQ(FeatureDatasetInfo::Create(info.Reset()), S_OK);
  return info;
}

InterfacePtr<ISpatialReference> NewReference(double tolerance) {
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  EXPECT_EQ(reference->SetXYTolerance(tolerance), S_OK);
  return reference;
}

// An info of the dataset PARCELS (ID 7, SRID 3, tolerance 0.5) with two classes and one network.
InterfacePtr<IFeatureDatasetInfoSetup> FilledInfo() {
  auto info = NewInfo();
  EXPECT_EQ(info->SetDatasetID(7), S_OK);
  EXPECT_EQ(info->SetSpatialReference(3, NewReference(0.5).Get()), S_OK);
  EXPECT_EQ(info->SetName(BString(u"PARCELS")), S_OK);
  EXPECT_EQ(info->AddClass(11, BString(u"LOTS")), S_OK);
  // An empty name is accepted, unlike the null name that DefaultsAndRefusals expects to be
  // refused.
  EXPECT_EQ(info->AddClass(12, BString(u"")), S_OK);
  EXPECT_EQ(info->AddNetwork(2, BString(u"WATER")), S_OK);
  return info;
}

// Must stay in step with FilledInfo, since the copy test compares against these literals.
const Values kFilled{7, 3, 0.5, u"PARCELS", {{11, u"LOTS"}, {12, u""}}, {{2, u"WATER"}}};

TEST(FeatureDatasetInfo, DefaultsAndRefusals) {
  auto setup = NewInfo();
  auto info = As<IFeatureDatasetInfo>(setup);
  // The first two -1 values are the info's own defaults for dataset ID and SRID; the third is put
  // there by Read because there is no reference.
  EXPECT_EQ(Read(info.Get()), (Values{-1, -1, -1, u"", {}, {}}));

  // Starts at 5, and the name starts non-null, so the checks below prove that a failing ClassAt
  // resets both outputs.
  LONG id = 5, count;
  OLECHAR sentinel[] = u"stale";
  BSTR name = sentinel;
  EXPECT_EQ(info->ClassAt(0, &id, &name), DISP_E_BADINDEX);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(info->NetworkAt(-1, &id, &name), DISP_E_BADINDEX);

  LONG srid;
  ISpatialReference* reference;
  EXPECT_EQ(info->DatasetID(nullptr), E_POINTER);
  EXPECT_EQ(info->SpatialReference(nullptr, &reference), E_POINTER);
  EXPECT_EQ(info->SpatialReference(&srid, nullptr), E_POINTER);
  EXPECT_EQ(info->Name(nullptr), E_POINTER);
  EXPECT_EQ(info->ClassCount(nullptr), E_POINTER);
  EXPECT_EQ(info->NetworkCount(nullptr), E_POINTER);
  // The info is still empty, so index 0 is out of range too. Expecting E_POINTER here fixes the
  // order: output pointers are checked before the index.
  EXPECT_EQ(info->ClassAt(0, nullptr, &name), E_POINTER);
  EXPECT_EQ(info->NetworkAt(0, &id, nullptr), E_POINTER);

  const struct {
    // The rows break one rule at a time, then both: a negative ID with a good name, a good ID with
    // a null name, and a negative ID with a null name.
    LONG id;
    const char16_t* name;
  } refused[] = {{-1, u"A"}, {0, nullptr}, {-5, nullptr}};
  for (const auto& r : refused) {
    EXPECT_EQ(setup->AddClass(r.id, r.name ? BString(r.name) : BString()), E_INVALIDARG);
    EXPECT_EQ(setup->AddNetwork(r.id, r.name ? BString(r.name) : BString()), E_INVALIDARG);
  }
  EXPECT_EQ(setup->AddClass(0, BString(u"ZERO")), S_OK) << "ID 0 is accepted";
  EXPECT_EQ(info->ClassCount(&count), S_OK);
  // A count of 1 also shows that none of the three refused classes was stored before its error was
  // returned.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(info->NetworkCount(&count), S_OK);
  EXPECT_EQ(count, 0);
}

TEST(FeatureDatasetInfo, HoldsItsOwnCopyOfTheSpatialReference) {
  auto setup = FilledInfo();
  auto info = As<IFeatureDatasetInfo>(setup);
  auto given = NewReference(0.25);
  ASSERT_EQ(setup->SetSpatialReference(9, given.Get()), S_OK);
  // Changed only after the info was given the object; a shared reference would now report 4.0
  // instead of 0.25.
  given->SetXYTolerance(4.0);
  LONG srid;
  InterfacePtr<ISpatialReference> held;
  ASSERT_EQ(info->SpatialReference(&srid, held.Reset()), S_OK);
  EXPECT_NE(held.Get(), given.Get());
  double tolerance;
  held->XYTolerance(&tolerance);
  EXPECT_EQ(tolerance, 0.25) << "the caller's later change does not reach the copy";
  EXPECT_EQ(srid, 9);

  // Null clears; objects that cannot be copied into a spatial reference are dropped silently.
  InterfacePtr<IUnknown> notDuplicable;
  notDuplicable.Attach(static_cast<IEnumSchemaLockInfo*>(SchemaLockInfoEnum::Create().release()));
  auto anotherInfo = FilledInfo();
  const struct {
    const char* what;
    IUnknown* object;
    HRESULT answer;
  } cases[] = {{"null", nullptr, S_FALSE},
               {"no IDuplicable", notDuplicable.Get(), S_OK},
               {"a copy that is no spatial reference", anotherInfo.Get(), S_OK}};
  for (const auto& c : cases) {
    // Each round first puts a reference back, so finding none afterwards proves that the second
    // call removed it rather than that the previous round left it empty.
    ASSERT_EQ(setup->SetSpatialReference(9, given.Get()), S_OK);
    EXPECT_EQ(setup->SetSpatialReference(4, c.object), c.answer) << c.what;
    EXPECT_EQ(info->SpatialReference(&srid, held.Reset()), S_FALSE) << c.what;
    // The SRID goes with the reference: the 4 passed along is not kept, even where the call
    // answers S_OK.
    EXPECT_EQ(srid, -1) << c.what;
    EXPECT_FALSE(held) << c.what;
  }
}

// An IFeatureDatasetInfo of another module whose network read fails.
class FailingInfo final : public ComObject<IFeatureDatasetInfo> {
 public:
  FailingInfo() : ComObjectOn(nullptr) {}
  // The dataset ID, name and class reads succeed with values unlike the target's, so a copy that
  // wrote as it read would leave visible traces before NetworkAt fails.
  HRESULT DatasetID(LONG* id) override { return HandOutValue(LONG(99), id); }
  HRESULT SpatialReference(LONG* srid, ISpatialReference** reference) override {
    *srid = -1;
    *reference = nullptr;
    return S_FALSE;
  }
  HRESULT Name(BSTR* name) override { return HandOutText(u"OTHER", name); }
  HRESULT ClassCount(LONG* count) override { return HandOutValue(LONG(1), count); }
  HRESULT ClassAt(LONG, LONG* id, BSTR* name) override {
    *id = 1;
    return HandOutText(u"C", name);
  }
  HRESULT NetworkCount(LONG* count) override { return HandOutValue(LONG(1), count); }
  HRESULT NetworkAt(LONG, LONG*, BSTR*) override { return E_UNEXPECTED; }
};

TEST(FeatureDatasetInfo, CopiedBothWaysAndComparedByIdentity) {
  auto original = FilledInfo();
  auto duplicable = As<IDuplicable>(original);
  InterfacePtr<IUnknown> copied;
  ASSERT_EQ(duplicable->Duplicate(copied.Reset()), S_OK);
  auto copy = As<IFeatureDatasetInfo>(copied);
  EXPECT_EQ(Read(copy.Get()), kFilled);
  LONG srid;
  InterfacePtr<ISpatialReference> mine, theirs;
  As<IFeatureDatasetInfo>(original)->SpatialReference(&srid, mine.Reset());
  copy->SpatialReference(&srid, theirs.Reset());
  EXPECT_NE(mine.Get(), theirs.Get()) << "each holds its own copy";

  // Starts as VARIANT_TRUE so that the VARIANT_FALSE below must have been written by the call.
  VARIANT_BOOL same = VARIANT_TRUE;
  EXPECT_EQ(duplicable->SameInstance(copied.Get(), &same), S_FALSE);
  EXPECT_EQ(same, VARIANT_FALSE);
  EXPECT_EQ(duplicable->SameInstance(duplicable.Get(), &same), S_OK);
  EXPECT_EQ(same, VARIANT_TRUE);
  EXPECT_EQ(duplicable->SameInstance(nullptr, &same), E_POINTER);
  EXPECT_EQ(duplicable->SameInstance(copied.Get(), nullptr), E_POINTER);
  EXPECT_EQ(duplicable->ContentEquals(copied.Get(), &same), E_NOTIMPL);
  EXPECT_EQ(duplicable->Duplicate(nullptr), E_POINTER);

  // Copying into an info with members of its own appends after them; the scalars are overwritten.
  auto target = NewInfo();
  target->SetDatasetID(1);
  target->SetSpatialReference(8, NewReference(2.0).Get());
  target->AddClass(1, BString(u"OWN1"));
  target->AddClass(2, BString(u"OWN2"));
  auto targetCopy = As<IDuplicable>(target);
  ASSERT_EQ(targetCopy->CopyFrom(original.Get()), S_OK);
  Values expected = kFilled;
  // The target's own classes go in front, giving IDs 1, 2, 11, 12. The rest of kFilled stands:
  // SRID 8 and tolerance 2.0 give way to 3 and 0.5, and WATER is the only network.
  expected.classes.insert(expected.classes.begin(), {{1, u"OWN1"}, {2, u"OWN2"}});
  EXPECT_EQ(Read(As<IFeatureDatasetInfo>(target).Get()), expected);

  // Refused or failing copies leave the target as it was.
  EXPECT_EQ(targetCopy->CopyFrom(nullptr), E_POINTER);
  EXPECT_EQ(targetCopy->CopyFrom(NewReference(1.0).Get()), E_NOINTERFACE);
  // Succeeds without appending the members to themselves; the final Read would otherwise show
  // eight classes instead of four.
  EXPECT_EQ(targetCopy->CopyFrom(target.Get()), S_OK) << "itself";
  InterfacePtr<IFeatureDatasetInfo> failing;
  failing.Attach(new FailingInfo());
  EXPECT_EQ(targetCopy->CopyFrom(failing.Get()), E_UNEXPECTED);
  // One comparison after all four calls covers each of them, the self-copy included.
  EXPECT_EQ(Read(As<IFeatureDatasetInfo>(target).Get()), expected);

  // A source without a spatial reference leaves none.
  auto plain = NewInfo();
  plain->SetSpatialReference(5, NewReference(1.0).Get());
  auto empty = NewInfo();
  ASSERT_EQ(As<IDuplicable>(plain)->CopyFrom(empty.Get()), S_OK);
  // The SRID set to 5 is back at -1 along with the dropped reference.
  EXPECT_EQ(Read(As<IFeatureDatasetInfo>(plain).Get()), (Values{-1, -1, -1, u"", {}, {}}));
}

}  // namespace
}  // namespace sqlite_test
