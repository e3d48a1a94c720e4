// MetadataSynchronizer: discovery of the synchronisers in the category, their per-user switches in
// the registry and the fan-out of items past synchronisers that fail, do not know the item or cannot
// be made. Each case constructs the class directly, as a new process would (the singleton's list is
// read once per process), over synchroniser classes the test registers as another module would.
#include "metadata/metadata_synchronizer.h"

#include <gtest/gtest.h>

#include <optional>

#include "metadata_fixture.h"
#include "ole/guid.h"
#include "registry/registry.h"
#include "synchronizer_probe.h"
#include "wendle/reg_key.h"
#include "wendle/uid.h"

namespace metadata_synchronizer_test {

using metadata_test::SynchronizerProbe;
using metadata_test::SyncJournal;

// In class-ID text order, which is the order of the category's walk.
constexpr CLSID kFirst = MakeGuid("1a5e0c11-0000-4000-8000-00000000a001");
// The leading digits 1 to 4 set the order, so with all four registered kFirst has index 0 and
// kFourth index 3.
constexpr CLSID kSecond = MakeGuid("2a5e0c11-0000-4000-8000-00000000a002");
constexpr CLSID kThird = MakeGuid("3a5e0c11-0000-4000-8000-00000000a003");
constexpr CLSID kFourth = MakeGuid("4a5e0c11-0000-4000-8000-00000000a004");

// The registry value that holds a class's switch is named by its class ID as text.
std::u16string SwitchName(REFCLSID classId) { return ole::GuidToText(classId); }

class MetadataSynchronizerTest : public ::testing::Test {
 protected:
  // The switches live in the user's registry and the journal outlives a single test, so both are
  // emptied first; leftovers from an interrupted run would otherwise change the results.
  void SetUp() override {
    ClearSwitches();
    SyncJournal().clear();
  }
  void TearDown() override { ClearSwitches(); }

  static void ClearSwitches() {
    CRegKey key;
    // If the key cannot be opened, as when it does not exist, there is nothing to delete. A
    // missing value is no error either, as the result of DeleteValue is ignored.
    if (key.Open(HKEY_CURRENT_USER, kSynchronizerSwitchesKey, KEY_ALL_ACCESS) != ERROR_SUCCESS) return;
    for (REFCLSID id : {kFirst, kSecond, kThird, kFourth}) key.DeleteValue(SwitchName(id).c_str());
  }
  // A failed assertion here leaves only this helper; the calling test records the failure and
  // carries on.
  static void WriteSwitch(REFCLSID classId, DWORD value) {
    CRegKey key;
    // Create also opens an existing key, so this works whether or not an earlier test has deleted
    // it.
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kSynchronizerSwitchesKey), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue(SwitchName(classId).c_str(), value), ERROR_SUCCESS);
  }
  // Gives nullopt when the key or the value is missing or cannot be read as a DWORD, which keeps
  // "not stored" apart from a stored 0.
  static std::optional<DWORD> StoredSwitch(REFCLSID classId) {
    CRegKey key;
    DWORD value = 0;
    if (key.Open(HKEY_CURRENT_USER, kSynchronizerSwitchesKey, KEY_READ) != ERROR_SUCCESS ||
        key.QueryDWORDValue(SwitchName(classId).c_str(), value) != ERROR_SUCCESS)
      return std::nullopt;
    return value;
  }
  // A new synchroniser as a new process would make it.
  static InterfacePtr<ISynchronizerList> NewSynchronizer() {
    InterfacePtr<ISynchronizerList> list;
    list.Attach(NewComObject<MetadataSynchronizer>(nullptr));
    return list;
  }
  static bool Enabled(ISynchronizerList* list, LONG index) {
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the check below also catches a call
    // that succeeds without writing its result.
    VARIANT_BOOL on = 7;
    EXPECT_EQ(list->GetEnabled(index, &on), S_OK);
    EXPECT_TRUE(on == VARIANT_TRUE || on == VARIANT_FALSE);
    return on == VARIANT_TRUE;
  }
  // Sends one item through the object's other interface, with no document and an empty value; the
  // tests look only at the item's name. The result is that of the whole fan-out, not of a single
  // synchroniser.
  static HRESULT Send(ISynchronizerList* list, const char16_t* item) {
    auto agent = InterfacePtr<IMetadataSyncAgent>::ConstructQuery(list);
    VARIANT value;
    VariantInit(&value);
    return agent->SynchronizeItem(nullptr, BString(item), value);
  }
};

TEST_F(MetadataSynchronizerTest, AnEmptyCategoryGivesNoSynchronizersAndItemsStillSucceed) {
  auto list = NewSynchronizer();
  LONG count = -1;
  ASSERT_EQ(list->SynchronizerCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Send(list.Get(), u"DatasetName"), S_OK);
  InterfacePtr<IMetadataSyncAgent> none;
  EXPECT_EQ(list->GetSynchronizer(0, none.Reset()), E_INVALIDARG);
  EXPECT_EQ(list->SynchronizerCount(nullptr), E_POINTER);
}

TEST_F(MetadataSynchronizerTest, SwitchesAreReadOnceAndMissingOnesWrittenAsOn) {
  // The probes come before the list, which can only find classes that are already registered when
  // it reads the category.
  SynchronizerProbe first(kFirst, "first"), second(kSecond, "second"), third(kThird, "third"),
      fourth(kFourth, "fourth");
  // The four classes cover four stored states: 0, another number, a value of the wrong type and,
  // for kFourth, no value.
  WriteSwitch(kFirst, 0);
  WriteSwitch(kSecond, 2);
  {
    // A value of another type cannot be read as a switch: it is replaced by 1.
    CRegKey key;
    // Opening is enough here, because WriteSwitch has just made sure that the key exists.
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSynchronizerSwitchesKey), ERROR_SUCCESS);
    // The text is "0" on purpose: if it were parsed as a number the switch would be off, yet it is
    // expected to be on.
    ASSERT_EQ(key.SetStringValue(SwitchName(kThird).c_str(), u"0"), ERROR_SUCCESS);
  }
  auto list = NewSynchronizer();
  LONG count = 0;
  ASSERT_EQ(list->SynchronizerCount(&count), S_OK);
  ASSERT_EQ(count, 4);
  EXPECT_FALSE(Enabled(list.Get(), 0));
  EXPECT_TRUE(Enabled(list.Get(), 1)) << "any value but 0 is on";
  EXPECT_TRUE(Enabled(list.Get(), 2));
  EXPECT_TRUE(Enabled(list.Get(), 3));
  EXPECT_EQ(StoredSwitch(kFirst), 0u);
  EXPECT_EQ(StoredSwitch(kSecond), 2u) << "a readable value is left as it is";
  EXPECT_EQ(StoredSwitch(kThird), 1u);
  EXPECT_EQ(StoredSwitch(kFourth), 1u);
  // Counting the classes and reading their switches must not create any synchroniser.
  EXPECT_EQ(first.made() + second.made() + third.made() + fourth.made(), 0) << "nothing made before first use";

  // Changes after construction are not seen by this object.
  WriteSwitch(kFourth, 0);
  EXPECT_TRUE(Enabled(list.Get(), 3));
}

TEST_F(MetadataSynchronizerTest, OnlyVariantTrueSwitchesOnAndTheRegistryFollows) {
  SynchronizerProbe first(kFirst, "first"), second(kSecond, "second");
  // 2 already counts as on, so the 1 found afterwards shows that SetEnabled writes even when the
  // state stays the same.
  WriteSwitch(kFirst, 2);
  auto list = NewSynchronizer();
  EXPECT_EQ(list->SetEnabled(0, VARIANT_TRUE), S_OK);
  EXPECT_EQ(StoredSwitch(kFirst), 1u) << "rewritten as 1";
  // VARIANT_TRUE is -1 and the comparison is exact, so passing 1 switches off and stores 0.
  EXPECT_EQ(list->SetEnabled(1, 1), S_OK);
  EXPECT_FALSE(Enabled(list.Get(), 1)) << "1 is not VARIANT_TRUE";
  EXPECT_EQ(StoredSwitch(kSecond), 0u);
  EXPECT_EQ(Send(list.Get(), u"Language"), S_OK);
  EXPECT_EQ(SyncJournal(), (std::vector<std::string>{"first Language"}));

  // Two classes are registered, so the valid indexes are 0 and 1, and 2 is the first one past the
  // end.
  EXPECT_EQ(list->SetEnabled(2, VARIANT_TRUE), E_INVALIDARG);
  EXPECT_EQ(list->SetEnabled(-1, VARIANT_TRUE), E_INVALIDARG);
  VARIANT_BOOL on = 0;
  EXPECT_EQ(list->GetEnabled(2, &on), E_INVALIDARG);
  EXPECT_EQ(list->GetEnabled(0, nullptr), E_POINTER);

  // Without the key the switch changes in memory only.
  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, kSynchronizerSwitchesKey), ERROR_SUCCESS);
  // E_FAIL reports the registry write alone: the switch, off since the call with 1, is on in
  // memory afterwards, and the key is not created again.
  EXPECT_EQ(list->SetEnabled(1, VARIANT_TRUE), E_FAIL);
  EXPECT_TRUE(Enabled(list.Get(), 1));
  EXPECT_EQ(StoredSwitch(kSecond), std::nullopt);
}

TEST_F(MetadataSynchronizerTest, ItemsReachEverySynchronizerSwitchedOnPastFailuresAndUnknownClasses) {
  // One probe for each way an item can fare: an error, a class that cannot be made, S_FALSE for an
  // item it ignores, and a synchroniser that is switched off.
  SynchronizerProbe failing(kFirst, "failing", E_FAIL), unloaded(kSecond, "unloaded", S_OK, false),
      ignoring(kThird, "ignoring", S_FALSE), off(kFourth, "off");
  WriteSwitch(kFourth, 0);
  auto list = NewSynchronizer();
  LONG count = 0;
  list->SynchronizerCount(&count);
  ASSERT_EQ(count, 4) << "a listed class is counted even when no module provides it";

  // The answer is S_OK although the first probe returns E_FAIL and the second cannot be made:
  // single failures neither stop the fan-out nor reach the caller.
  EXPECT_EQ(Send(list.Get(), u"DatasetName"), S_OK);
  EXPECT_EQ(Send(list.Get(), u"NoSuchItem"), S_OK);
  // Entries come item by item and, within an item, in list order. "unloaded" and "off" leave none,
  // as neither was called.
  EXPECT_EQ(SyncJournal(), (std::vector<std::string>{"failing DatasetName", "ignoring DatasetName",
                                                     "failing NoSuchItem", "ignoring NoSuchItem"}));
  EXPECT_EQ(failing.made(), 1) << "made once, then kept";
  EXPECT_EQ(off.made(), 0);

  InterfacePtr<IMetadataSyncAgent> agent;
  // An index in range succeeds even without an object, so callers must check the pointer as well
  // as the result.
  EXPECT_EQ(list->GetSynchronizer(1, agent.Reset()), S_OK);
  EXPECT_FALSE(agent) << "null for a class that cannot be made";
  ASSERT_EQ(list->GetSynchronizer(3, agent.Reset()), S_OK);
  ASSERT_TRUE(agent) << "made on request, switched off or not";
  BString name;
  ASSERT_EQ(agent->GetName(&name), S_OK);
  EXPECT_EQ(std::u16string(name), u"off");
  EXPECT_EQ(list->GetSynchronizer(4, agent.Reset()), E_INVALIDARG);
  EXPECT_EQ(list->GetSynchronizer(0, nullptr), E_POINTER);
  agent = nullptr;
  list = nullptr;  // releases the synchronisers it made before the probes go
}

TEST_F(MetadataSynchronizerTest, HasNoNameAndGivesItsOwnClassIdentifier) {
  auto agent = InterfacePtr<IMetadataSyncAgent>::ConstructQuery(NewSynchronizer());
  // Starts from a non-null string to show that GetName sets the result to null. The call
  // overwrites the pointer without freeing it, so `before` keeps the string for release.
  BSTR name = SysAllocString(u"stale");
  BSTR before = name;
  EXPECT_EQ(agent->GetName(&name), S_OK);
  EXPECT_EQ(name, nullptr);
  SysFreeString(before);
  EXPECT_EQ(agent->GetName(nullptr), E_POINTER);

  InterfacePtr<IUID> identifier;
  ASSERT_EQ(agent->GetClassIdentifier(identifier.Reset()), S_OK);
  GUID guid{};
  ASSERT_EQ(identifier->Guid(&guid), S_OK);
  EXPECT_EQ(guid, CLSID_MetadataSynchronizer);
  EXPECT_EQ(agent->GetClassIdentifier(nullptr), E_POINTER);
}

TEST_F(MetadataSynchronizerTest, TheClassIdGivesOneSharedObject) {
  InterfacePtr<ISynchronizerList> first, second;
  ASSERT_EQ(first.CreateInstance(CLSID_MetadataSynchronizer, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  ASSERT_EQ(second.CreateInstance(CLSID_MetadataSynchronizer, nullptr, CLSCTX_ALL), S_OK);
  // 0 means both pointers have the same COM identity, so creating by class ID shares one object,
  // unlike NewSynchronizer, which builds a separate one on each call.
  EXPECT_EQ(first.CompareIdentity(second), 0);
}

}  // namespace metadata_synchronizer_test
